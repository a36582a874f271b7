// CAboutDlg: the about box, built from its template: the icon, the version, a notice, OK.
#pragma once

#include <QDialog>

class QIcon;

namespace quavel::ui {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const QIcon& icon, QWidget* parent = nullptr);
};

}  // namespace quavel::ui
