// The one way the core reports a fault to a person, as a value: the command line explains it,
// the window shows a box, tests record it. A front end may also pass its own words (strText).
#pragma once

#include "base/Fault.h"

#include <functional>
#include <string>

namespace quavel {

struct CMessage {
    CFault fault;
    std::string strText;  // a front end's own words; empty for the core's faults
    EMessageIcon eIcon = EMessageIcon::Exclamation;
    bool bSystemModal = false;
};

using MessageHandler = std::function<void(const CMessage&)>;

// Reports a fault through the handler in force on this thread.
void ReportFault(const CFault& fault);

// A front end's own words through the same channel.
void QuavelMessageBox(const std::string& text, EMessageIcon icon = EMessageIcon::Exclamation,
                      bool systemModal = false);

// Replaces the process-wide handler (default: a line on standard error). Returns the old one.
MessageHandler SetMessageHandler(MessageHandler handler);

// Routes this thread's messages to another handler while the scope lives: a batch worker
// attributes its messages to its own file, a test records them.
class CMessageScope {
public:
    explicit CMessageScope(MessageHandler handler);
    ~CMessageScope();
    CMessageScope(const CMessageScope&) = delete;
    CMessageScope& operator=(const CMessageScope&) = delete;

private:
    MessageHandler m_pfnHandler;
    const MessageHandler* m_pPrevious;
    bool m_bHadPrevious;
};

// "%1", "%2" in a text replaced by the arguments (a path may hold any character, so no printf).
std::string FormatText(const std::string& pattern, const std::string& arg1,
                       const std::string& arg2 = {});

}  // namespace quavel
