// Turns a dialog template of res/ into widgets on a QDialog: the font, the dialog units, one
// widget per row. The edit with an up-down buddy becomes one CUpDownSpinBox known by both ids.
#pragma once

#include "res/DialogTemplates.h"

#include <QFont>
#include <QRect>

#include <map>

class QDialog;
class QIcon;
class QWidget;

namespace quavel::ui {

// The template's face when the system has it, else IPA Gothic, whose metrics are close, from the
// system or from the fonts shipped beside the program; else whatever the application uses.
// Checked against the family that really resolved, because fontconfig hands out a substitute
// for any name without saying so.
QFont DialogFont(const char* pszFamily, int nPointSize);

// Adds the font files of the folder fonts/ beside the program to the application's fonts, once:
// a Windows without MS UI Gothic has no IPA Gothic either unless the program brings it.
void LoadShippedFonts();

// Dialog units to pixels from the font's own metrics: horizontally a quarter of the average
// width of the 52 letters A-Z a-z, vertically an eighth of the font's height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    int X(int du) const;
    int Y(int du) const;
    QRect Rect(int x, int y, int cx, int cy) const;
    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }

private:
    int m_nBaseX;
    int m_nBaseY;
};

using CControlMap = std::map<int, QWidget*>;

// A control by its id, as the builder names it ("item1001"). The up-down has no widget of its
// own: it is found under its buddy's id.
QWidget* DlgItem(const QWidget& dlg, int nId);
QString ItemName(int nId);

// Builds the controls in template (tab) order, sizes the dialog and sets its caption and font.
// icon is what an icon row shows. Returns the controls that have an id.
CControlMap BuildDialog(QDialog& dlg, const res::CDialogTemplate& tmpl, const QIcon& icon);

}  // namespace quavel::ui
