#include "ui/AboutDlg.h"

#include "res/DialogTemplates.h"
#include "res/Resource.h"
#include "res/Strings.h"
#include "ui/DialogBuilder.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace quavel::ui {
namespace {

// The template's line says "Version 1.0"; the build's full version goes in the free space left
// of OK, so that the box and `quavel-cli --version` name the same one.
constexpr int kBuildX = 42, kBuildY = 44, kBuildCx = 66, kBuildCy = 8;

}  // namespace

CAboutDlg::CAboutDlg(const QIcon& icon, QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(icon);
    const CControlMap controls = BuildDialog(*this, res::AboutBoxTemplate(), icon);
    if (auto* ok = qobject_cast<QPushButton*>(controls.at(res::IDOK)))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* build = new QLabel(QString::fromUtf8(text::kAboutBuild).arg(QStringLiteral(QUAVEL_VERSION)), this);
    build->setObjectName(QStringLiteral("build"));
    build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    build->setGeometry(CDialogUnits(font()).Rect(kBuildX, kBuildY, kBuildCx, kBuildCy));
}

}  // namespace quavel::ui
