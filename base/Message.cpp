#include "base/Message.h"

#include <iostream>
#include <mutex>

namespace quavel {
namespace {

std::mutex g_mutex;
MessageHandler g_handler;

thread_local MessageHandler t_handler;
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
        if (t_handler)
            t_handler(msg);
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
    : m_pfnPrevious(std::move(t_handler)), m_bHadPrevious(t_bScoped)
{
    t_handler = std::move(handler);
    t_bScoped = true;
}

CMessageScope::~CMessageScope()
{
    t_handler = std::move(m_pfnPrevious);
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
