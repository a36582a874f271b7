#include "ui/AboutDlg.h"

#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "ui/DialogBuilder.h"

#include <QIcon>
#include <QPushButton>

namespace quavel::ui {

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(icon);
    const CControlMap controls = BuildDialog(*this, res::AboutBoxTemplate(), icon);
    if (auto* ok = qobject_cast<QPushButton*>(controls.at(res::IDOK)))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quavel::ui
