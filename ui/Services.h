// What the dialogs ask of the desktop, behind small interfaces so that a test can stand in for
// the file choosers and the message box and run without anyone at the screen.
#pragma once

#include "base/Message.h"

#include <QString>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace quavel::ui {

struct CFileRequest {
    enum EMode { Open, Save };
    CFileRequest(EMode mode, QString filter, QString suffix)
        : eMode(mode), strFilter(std::move(filter)), strDefaultSuffix(std::move(suffix))
    {
    }

    EMode eMode = Open;
    QString strFilter;         // "Wav files (*.wav)"
    QString strDefaultSuffix;  // appended to a name typed without one
    QString strInitialPath;    // the name proposed, in its folder; empty: none
    // More types beside strFilter, each with the suffix a name typed without one gets.
    std::vector<std::pair<QString, QString>> extraTypes;
};

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // true with the chosen path (in the file system's encoding, whole); false on cancel.
    virtual bool Choose(QWidget* owner, const CFileRequest& request, std::string& path) = 0;
};

// The desktop's own choosers: an existing file to open; a file to save, with the default
// suffix and a question before an existing file is replaced.
class CQtFileChooser : public IFileChooser {
public:
    bool Choose(QWidget* owner, const CFileRequest& request, std::string& path) override;
};

using MessageFn = std::function<void(const CMessage&)>;

// A modal box: OK, the exclamation icon unless the message names stop, the application's name
// as its title; owned by the window in front (a progress dialog while saving), else by owner.
void ShowMessageBox(QWidget* owner, const CMessage& message);

// A question with Yes and No, No the default: true for Yes.
bool AskYesNo(QWidget* owner, const QString& text);

QString FromPath(const std::string& path);
std::string ToPath(const QString& path);

}  // namespace quavel::ui
