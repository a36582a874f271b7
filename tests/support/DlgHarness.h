// The main dialog as the window's tests drive it: the file choosers answer from a script, the
// messages are recorded, so nothing waits for a person.
#pragma once

#include "res/Resource.h"
#include "ui/DialogBuilder.h"
#include "ui/QuavelDlg.h"
#include "base/Message.h"
#include "res/FaultText.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QtTest>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quavel::test {

// Answers each file choice with the next scripted path; nullopt (or no script left) is Cancel.
class CScriptedChooser : public ui::IFileChooser {
public:
    std::deque<std::optional<std::string>> answers;
    std::vector<ui::CFileRequest> requests;

    bool Choose(QWidget*, const ui::CFileRequest& request, std::string& path) override
    {
        requests.push_back(request);
        if (answers.empty())
            return false;
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        path = *answer;
        return true;
    }
};

// One dialog with its scripted chooser and the messages it showed.
struct CDlgHarness {
    CScriptedChooser chooser;
    std::vector<CMessage> messages;
    ui::CQuavelDlg dlg{chooser, [this](const CMessage& m) { messages.push_back(m); }};

    QLineEdit* Edit(int id) const { return qobject_cast<QLineEdit*>(ui::DlgItem(dlg, id)); }
    QString Text(int id) const { return Edit(id)->text(); }
    QPushButton* Button(int id) const { return qobject_cast<QPushButton*>(ui::DlgItem(dlg, id)); }
    // LOAD, and the file read (away from the interface thread) and shown.
    void Load(const std::string& path)
    {
        chooser.answers.push_back(path);
        QTest::mouseClick(Button(res::IDC_LOAD), Qt::LeftButton);
        WaitForLoad();
    }
    bool WaitForLoad()
    {
        return QTest::qWaitFor([this] { return !dlg.Loading(); }, 20000);
    }
    void Save(const std::string& path)
    {
        chooser.answers.push_back(path);
        QTest::mouseClick(Button(res::IDC_SAVE), Qt::LeftButton);
    }
    QString MessageTexts() const
    {
        QStringList all;
        for (const CMessage& m : messages)
            all << QString::fromStdString(MessageText(m));
        return all.join('\n');
    }
};

}  // namespace quavel::test
