#include "app/QuavelApp.h"

#include "res/DialogTemplates.h"
#include "res/Strings.h"
#include "ui/DialogBuilder.h"
#include "ui/QuavelDlg.h"
#include "ui/Services.h"
#include "wave/Message.h"

#ifndef QUAVEL_VERSION
#define QUAVEL_VERSION "0.0.0.0"
#endif

namespace quavel::app {

CQuavelApp::CQuavelApp(int& argc, char** argv) : QApplication(argc, argv)
{
    // The organisation names where settings would go; the program stores none.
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
    dlg.exec();
    return 0;
}

}  // namespace quavel::app
