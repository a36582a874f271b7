#include "app/QuavelApp.h"

#include "res/DialogTemplates.h"
#include "res/Strings.h"
#include "ui/DialogBuilder.h"
#include "ui/QuavelDlg.h"
#include "ui/Services.h"
#include "base/Message.h"

#include <QSettings>
#include <QTimer>

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::app {

CQuavelApp::CQuavelApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // The organisation's name, as the original registry key had it.
    setOrganizationName(QString::fromUtf8(text::kRegistryKey));
    setApplicationName(QString::fromUtf8(text::kAppName));
    setApplicationVersion(QStringLiteral(QUAVEL_VERSION));
    setDesktopFileName(QStringLiteral("quavel"));
    setWindowIcon(ui::QuavelIcon());
    // Message boxes and file choosers in the dialog's face, so that their Japanese renders alike.
    const res::CDialogTemplate& tmpl = res::QuavelDialogTemplate();
    setFont(ui::DialogFont(tmpl.pszFont, tmpl.nPointSize));
}

int CQuavelApp::InitInstance()
{
    // A message from outside the dialog's life still reaches the person as a box.
    SetMessageHandler([](const CMessage& msg) { ui::ShowMessageBox(nullptr, msg); });
    ui::CQtFileChooser chooser;
    ui::CQuavelDlg dlg(chooser, [&dlg](const CMessage& msg) { ui::ShowMessageBox(&dlg, msg); });
    // The panel, its choices and the last folder: ~/.config/quavel/quavel.conf.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("quavel"), QStringLiteral("quavel"));
    dlg.SetSettings(&settings);
    if (const std::optional<QString> file = StartupFile(arguments())) {
        // Once the window is up, so that a message about the file has it as its owner.
        QTimer::singleShot(0, &dlg, [&dlg, path = ui::ToPath(*file)] { dlg.LoadFile(path); });
    }
    dlg.exec();
    return 0;
}

std::optional<QString> CQuavelApp::StartupFile(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--"))
            return i + 1 < arguments.size() ? std::optional<QString>(arguments[i + 1]) : std::nullopt;
        if (!arguments[i].startsWith(QLatin1Char('-')))
            return arguments[i];
    }
    return std::nullopt;
}

}  // namespace quavel::app
