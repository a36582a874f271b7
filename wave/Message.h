// The one way the core speaks to a person: our stand-in for a framework message box.
// The command line prints the text, the window shows a box, tests record what was said.
#pragma once

#include <functional>
#include <string>

namespace quavel {

enum class EMessageIcon { Exclamation, Stop };

struct CMessage {
    std::string strText;
    EMessageIcon eIcon = EMessageIcon::Exclamation;
    bool bSystemModal = false;
};

using MessageHandler = std::function<void(const CMessage&)>;

// Shows a message through the handler in force on this thread.
void QuavelMessageBox(const std::string& text, EMessageIcon icon = EMessageIcon::Exclamation,
                      bool systemModal = false);

// Replaces the process-wide handler (default: the text on standard error). Returns the old one.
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
    MessageHandler m_pfnPrevious;
    bool m_bHadPrevious;
};

// "%1", "%2" in a text replaced by the arguments (a path may hold any character, so no printf).
std::string FormatText(const std::string& pattern, const std::string& arg1,
                       const std::string& arg2 = {});

}  // namespace quavel
