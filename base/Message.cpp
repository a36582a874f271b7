#include "base/Message.h"

#include <iostream>
#include <mutex>

namespace quavel {
namespace {

std::mutex g_mutex;
MessageHandler g_handler;

// The scope's own handler, by address: a thread_local that needs no destructor, which mingw's
// thread-exit handling of such objects cannot get wrong.
thread_local const MessageHandler* t_pHandler = nullptr;
thread_local bool t_bScoped = false;

// Without a front end's handler: enough to tell what happened, in no one's words. Through
// std::cerr, which keeps descriptor 2 where quavel-cli sends the C library's stderr (and the
// decoders' chatter on it) to /dev/null.
void PrintToStderr(const CMessage& msg)
{
    if (!msg.strText.empty())
        std::cerr << msg.strText << '\n';
    else
        std::cerr << "quavel: fault " << static_cast<int>(msg.fault.eFault) << ' ' << msg.fault.strPath << ' '
                  << msg.fault.strDetail << '\n';
}

void Deliver(const CMessage& msg)
{
    if (t_bScoped) {
        if (t_pHandler && *t_pHandler)
            (*t_pHandler)(msg);
        return;
    }
    MessageHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
    }
    if (handler)
        handler(msg);
    else
        PrintToStderr(msg);
}

}  // namespace

void ReportFault(const CFault& fault)
{
    Deliver(CMessage{fault, {}, fault.eIcon, fault.bSystemModal});
}

void QuavelMessageBox(const std::string& text, EMessageIcon icon, bool systemModal)
{
    Deliver(CMessage{{}, text, icon, systemModal});
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    MessageHandler old = std::move(g_handler);
    g_handler = std::move(handler);
    return old;
}

CMessageScope::CMessageScope(MessageHandler handler)
    : m_pfnHandler(std::move(handler)), m_pPrevious(t_pHandler), m_bHadPrevious(t_bScoped)
{
    t_pHandler = &m_pfnHandler;
    t_bScoped = true;
}

CMessageScope::~CMessageScope()
{
    t_pHandler = m_pPrevious;
    t_bScoped = m_bHadPrevious;
}

std::string FormatText(const std::string& pattern, const std::string& arg1, const std::string& arg2)
{
    std::string out;
    out.reserve(pattern.size() + arg1.size() + arg2.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace quavel
