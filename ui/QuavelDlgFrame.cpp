// The window's frame: the template's part keeps its size on the left and the More panel takes
// the rest of a window the person can resize. All of it sits in a scroll area, so that on a
// screen smaller than the template (a laptop at twice the scale) every control can still be
// reached; the window itself is kept inside the screen's free area.
#include "ui/QuavelDlg.h"

#include "ui/DialogBuilder.h"
#include "ui/MorePanel.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSettings>

#include <algorithm>
#include <functional>
#include <utility>

namespace quavel::ui {
namespace {

// The panel's width on first opening, and its narrowest, in dialog units: its fields stay usable, the waveform a few
// hundred columns wide.
constexpr int kPanelCx = 300, kPanelMinCx = 200;

// Holds the template's controls and the panel; tells the dialog when its size changed.
class CDialogBody final : public QWidget {
public:
    explicit CDialogBody(std::function<void()> resized) : m_fnResized(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* /*event*/) override { m_fnResized(); }

private:
    std::function<void()> m_fnResized;
};

// Arrows and page keys belong to the dialog's fields and buttons; scrolling is for the mouse and
// for the focus moving to a control out of sight.
class CDialogScroll final : public QScrollArea {
public:
    explicit CDialogScroll(QWidget* parent) : QScrollArea(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
};

}  // namespace

// Moves every control made so far into the scrolled body, each where it was, in the same tab
// order (the body is already inside the window when they move).
void CQuavelDlg::BuildFrame()
{
    const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    auto* scroll = new CDialogScroll(this);
    scroll->setObjectName(QStringLiteral("frame"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_pBody = new CDialogBody([this] { PlacePanel(); });
    scroll->setWidget(m_pBody);
    m_pScroll = scroll;
    for (QWidget* control : controls) {
        if (control->isWindow())
            continue;
        const bool bHidden = control->isHidden();
        const QRect at = control->geometry();
        control->setParent(m_pBody);
        control->setGeometry(at);
        control->setVisible(!bHidden);
    }
    m_pBody->setFixedSize(m_sizeTemplate);
    m_pScroll->setGeometry(rect());
}

void CQuavelDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (m_pScroll)
        m_pScroll->setGeometry(rect());
    // Only the person's resizing is kept, not the fitting below.
    if (!m_bFitting && m_btnMore && m_btnMore->isChecked() && isVisible())
        m_sizeOpen = size();
}

// The panel takes the body's width beyond the template's part, and its whole height.
void CQuavelDlg::PlacePanel()
{
    m_pPanel->setGeometry(m_sizeTemplate.width(), 0, std::max(0, m_pBody->width() - m_sizeTemplate.width()),
                          m_pBody->height());
}

// The room the window's inside has on its screen: the free area less the frame around it (known
// once the window is shown); empty when there is no screen.
QSize CQuavelDlg::Room() const
{
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return {};
    return screen->availableGeometry().size() - (frameGeometry().size() - size());
}

// Closed, the window is the template's size; open, it can grow, and the panel with it. Neither
// is larger than the screen: what does not fit scrolls.
void CQuavelDlg::ShowMoreOpen(bool bOpen)
{
    m_pPanel->setVisible(bOpen);
    const QScopedValueRollback fitting(m_bFitting, true);
    const QSize room = Room();
    const auto fit = [&room](QSize s) { return room.isValid() ? s.boundedTo(room) : s; };
    if (!bOpen) {
        m_pBody->setFixedSize(m_sizeTemplate);
        setFixedSize(fit(m_sizeTemplate));
    } else {
        const CDialogUnits du(font());
        const QSize panelLeast = m_pPanel->minimumSizeHint();
        const QSize least(m_sizeTemplate.width() + std::max(du.X(kPanelMinCx), panelLeast.width()),
                          std::max(m_sizeTemplate.height(), panelLeast.height()));
        m_pBody->setMinimumSize(least);
        m_pBody->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        const QSize wanted = m_sizeOpen.isValid() ? m_sizeOpen
                                                  : QSize(m_sizeTemplate.width() + du.X(kPanelCx), m_sizeTemplate.height());
        setMinimumSize(fit(least));
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(fit(wanted.expandedTo(least)));
    }
    PlacePanel();
    KeepOnScreen();
}

// The place and the open window's size kept from the last time, as far as this screen has room.
void CQuavelDlg::RestorePlace()
{
    const QSize open = m_pSettings->value(QStringLiteral("window/size")).toSize();
    if (open.isValid() && m_btnMore->isChecked()) {
        m_sizeOpen = open;
        m_sizeRestored = open;
        ShowMoreOpen(true);
    }
    const QVariant pos = m_pSettings->value(QStringLiteral("window/pos"));
    if (pos.isValid()) {
        m_ptRestored = pos.toPoint();
        move(m_ptRestored);
        KeepOnScreen();
    }
}

// What the person changed of the window's place and size, kept for the next start.
void CQuavelDlg::StorePlace()
{
    if (!m_pSettings || !isVisible())
        return;
    if (pos() != m_ptRestored)
        m_pSettings->setValue(QStringLiteral("window/pos"), pos());
    if (m_sizeOpen.isValid() && m_sizeOpen != m_sizeRestored)
        m_pSettings->setValue(QStringLiteral("window/size"), m_sizeOpen);
    m_pSettings->sync();
}

// Moved back inside the screen's free area (the panel never hangs off its right edge), as much
// as the window fits in it; its top left corner stays on the screen in any case.
void CQuavelDlg::KeepOnScreen()
{
    const QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QRect free = screen->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint to = frame.topLeft();
    to.setX(std::max(free.left(), std::min(to.x(), free.right() + 1 - frame.width())));
    to.setY(std::max(free.top(), std::min(to.y(), free.bottom() + 1 - frame.height())));
    if (to != frame.topLeft())
        move(to);
}

}  // namespace quavel::ui
