/*
 * Qt versions of the desktop services: a file chooser built from a CFileRequest, message boxes,
 * and conversion between QString and paths in the file system's 8-bit encoding. Choose lists
 * strFilter first and then each extra type, keeps the default suffix in step with the type chosen,
 * and hands the result back through ToPath, so callers deal only in std::string paths.
 */
#include "ui/Services.h"

#include "res/FaultText.h"
#include "res/Strings.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QMessageBox>

#include <algorithm>

namespace quavel::ui {

namespace {

// Two thirds of the screen, at least 800 by 500 where the screen has it, and the name column
// half the list, so that names are read whole rather than elided.
void FitToScreen(QFileDialog& dlg, const QWidget* owner)
{
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize free = screen->availableGeometry().size();
    // For example, a 1920 by 1080 area gives 1280 by 720, a 1000 by 600 area gives 800 by 500, and
    // one 700 wide stays 700 wide.
    dlg.resize(std::min(free.width(), std::max(800, free.width() * 2 / 3)),
               std::min(free.height(), std::max(500, free.height() * 2 / 3)));
    if (auto* list = dlg.findChild<QTreeView*>())
        list->header()->resizeSection(0, dlg.width() / 2);
}

}  // namespace

bool CQtFileChooser::Choose(QWidget* owner, const CFileRequest& request, std::string& path)
{
    QFileDialog dlg(owner);
    QStringList filters{request.strFilter};
    for (const auto& [filter, suffix] : request.extraTypes)
        filters << filter;
    dlg.setNameFilters(filters);
    dlg.setDefaultSuffix(request.strDefaultSuffix);
    // A name typed without a suffix gets the one of the type chosen.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, &request](const QString& chosen) {
        // The base suffix is set first, so a type not found among the extra types, the main
        // filter, falls back to strDefaultSuffix.
        dlg.setDefaultSuffix(request.strDefaultSuffix);
        for (const auto& [filter, suffix] : request.extraTypes) {
            if (filter == chosen)
                dlg.setDefaultSuffix(suffix);
        }
    });
    if (!request.strInitialPath.isEmpty())
        dlg.selectFile(request.strInitialPath);
    if (request.eMode == CFileRequest::Save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
    }
    FitToScreen(dlg, owner);
    // A cancel, or an accept with no file selected, leaves path as it was.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    path = ToPath(dlg.selectedFiles().constFirst());
    return true;
}

void ShowMessageBox(QWidget* owner, const CMessage& message)
{
    // A modal window in front, such as the save progress dialog, owns the box so that it shows
    // above that window rather than behind it.
    QWidget* front = QApplication::activeModalWidget();
    QMessageBox box(message.eIcon == EMessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
                    QString::fromUtf8(text::kAppName), QString::fromStdString(MessageText(message)),
                    QMessageBox::Ok, front ? front : owner);
    box.exec();
}

bool AskYesNo(QWidget* owner, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(text::kAppName), text, QMessageBox::Yes | QMessageBox::No,
                    owner);
    // With No as the default, pressing Enter alone does not answer yes.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString FromPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string ToPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

}  // namespace quavel::ui
