#include "ui/DialogBuilder.h"

#include "res/Resource.h"
#include "ui/UpDownSpinBox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quavel::ui {
namespace {

using res::CDialogItem;
using res::EItemKind;

constexpr const char* kFallbackFamily = "IPAGothic";

bool Resolves(const QFont& font, const QString& family)
{
    return QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0;
}

// MulDiv as the platform rounds it: to the nearest, halves away from zero.
int MulDiv(int a, int b, int c)
{
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// A read-only field looks like the platform's: the window's colour, not the editable white.
void ShowAsReadOnly(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    w->setPalette(pal);
}

QWidget* MakeEdit(QWidget* parent, const CDialogItem& item, const CDialogItem* next)
{
    if (next && next->eKind == EItemKind::UpDown && (next->nStyle & res::kAutoBuddy)) {
        // The up-down sits inside the buddy's right edge, so together they fill the edit's place.
        return new CUpDownSpinBox(parent);
    }
    auto* edit = new QLineEdit(QString::fromUtf8(item.pszText), parent);
    edit->setFrame(item.nStyle & res::kBorder);
    if (item.nStyle & res::kReadOnly) {
        edit->setReadOnly(true);
        ShowAsReadOnly(edit);
    }
    return edit;
}

QWidget* MakeLabel(QWidget* parent, const CDialogItem& item, QRect& rect)
{
    auto* label = new QLabel(QString::fromUtf8(item.pszText), parent);
    label->setAlignment((item.nStyle & res::kCenter ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    if (item.nStyle & res::kBorder)
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    else
        // A face wider than the template's ("MicroSec" in a fixed-pitch Latin) would lose the end
        // of the text; an unframed label has room to its right.
        rect.setWidth(std::max(rect.width(), label->sizeHint().width()));
    return label;
}

// The platform's group box: its frame runs through the middle of its title, and the title
// stands on the frame near the left; a style that puts the title above the frame would push
// the frame below where the template puts it.
QWidget* MakeGroupBox(QWidget* parent, const CDialogItem& item)
{
    auto* group = new QGroupBox(QString::fromUtf8(item.pszText), parent);
    const int half = QFontMetrics(parent->font()).height() / 2;
    group->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                        "QGroupBox::title { subcontrol-origin: margin; left: %2px; padding: 0 2px; }")
                             .arg(half)
                             .arg(half));
    return group;
}

QWidget* MakeComboBox(QWidget* parent)
{
    // The template's height is that of the open list; closed, the box is as tall as its font.
    return new QComboBox(parent);
}

QWidget* MakeIcon(QWidget* parent, const QRect& rect, const QIcon& icon)
{
    auto* label = new QLabel(parent);
    const int side = std::min(rect.width(), rect.height());
    label->setPixmap(icon.pixmap(side, side));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

QString ItemName(int nId)
{
    return QStringLiteral("item%1").arg(nId);
}

QWidget* DlgItem(const QWidget& dlg, int nId)
{
    return dlg.findChild<QWidget*>(ItemName(nId));
}

void LoadShippedFonts()
{
    static const bool bLoaded = [] {
        const QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
            QFontDatabase::addApplicationFont(file.filePath());
        return true;
    }();
    (void)bLoaded;
}

QFont DialogFont(const char* pszFamily, int nPointSize)
{
    QFont font(QString::fromUtf8(pszFamily), nPointSize);
    if (Resolves(font, font.family()))
        return font;
    QFont fallback(QString::fromUtf8(kFallbackFamily), nPointSize);
    if (Resolves(fallback, fallback.family()))
        return fallback;
    LoadShippedFonts();
    // A new font: the one above keeps the face it resolved to before the files were added.
    QFont shipped(QString::fromUtf8(kFallbackFamily), nPointSize);
    if (Resolves(shipped, shipped.family()))
        return shipped;
    QFont any;
    any.setPointSize(nPointSize);
    return any;
}

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    const int width52 = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_nBaseX = std::max(1, (width52 / 26 + 1) / 2);
    m_nBaseY = std::max(1, fm.height());
}

int CDialogUnits::X(int du) const
{
    return MulDiv(du, m_nBaseX, 4);
}

int CDialogUnits::Y(int du) const
{
    return MulDiv(du, m_nBaseY, 8);
}

QRect CDialogUnits::Rect(int x, int y, int cx, int cy) const
{
    return QRect(X(x), Y(y), X(cx), Y(cy));
}

CControlMap BuildDialog(QDialog& dlg, const res::CDialogTemplate& tmpl, const QIcon& icon)
{
    const QFont font = DialogFont(tmpl.pszFont, tmpl.nPointSize);
    dlg.setFont(font);
    dlg.setWindowTitle(QString::fromUtf8(tmpl.pszCaption));
    const CDialogUnits du(font);
    dlg.setFixedSize(du.X(tmpl.cx), du.Y(tmpl.cy));

    CControlMap controls;
    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < tmpl.items.size(); ++i) {
        const CDialogItem& item = tmpl.items[i];
        const CDialogItem* next = i + 1 < tmpl.items.size() ? &tmpl.items[i + 1] : nullptr;
        QRect rect = du.Rect(item.x, item.y, item.cx, item.cy);
        QWidget* w = nullptr;
        switch (item.eKind) {
        case EItemKind::PushButton: {
            auto* button = new QPushButton(QString::fromUtf8(item.pszText), &dlg);
            button->setDefault(item.nStyle & res::kDefaultButton);
            w = button;
            break;
        }
        case EItemKind::GroupBox:
            w = MakeGroupBox(&dlg, item);
            break;
        case EItemKind::Edit:
            w = MakeEdit(&dlg, item, next);
            break;
        case EItemKind::Label:
            w = MakeLabel(&dlg, item, rect);
            break;
        case EItemKind::UpDown:
            // Already part of its buddy.
            if (previous && (item.nStyle & res::kAutoBuddy) && item.nId != res::IDC_STATIC)
                controls[item.nId] = previous;
            continue;
        case EItemKind::DropDownList:
            w = MakeComboBox(&dlg);
            rect.setHeight(std::min(rect.height(), w->sizeHint().height()));
            break;
        case EItemKind::Icon:
            w = MakeIcon(&dlg, rect, icon);
            break;
        }
        w->setGeometry(rect);
        if (item.nStyle & res::kDisabled)
            w->setEnabled(false);
        if (item.nId != res::IDC_STATIC) {
            w->setObjectName(ItemName(item.nId));
            controls[item.nId] = w;
        }
        previous = w;
    }
    return controls;
}

}  // namespace quavel::ui
