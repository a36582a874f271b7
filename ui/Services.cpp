#include "ui/Services.h"

#include "res/FaultText.h"
#include "res/Strings.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

namespace quavel::ui {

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
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    path = ToPath(dlg.selectedFiles().constFirst());
    return true;
}

void ShowMessageBox(QWidget* owner, const CMessage& message)
{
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
