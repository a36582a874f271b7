/*
 * Shows a wait cursor for the whole life of the object and, once an export has run longer than the
 * delay, a window-modal progress dialog. Callback hands out a function bound to this object, so
 * the object must outlive every use of that function. Each report turns done and total into
 * thousandths, lets events through so Cancel can be pressed, and answers false once it has been.
 */
#include "ui/SaveProgress.h"

#include "res/Strings.h"

#include <QApplication>
#include <QProgressDialog>

namespace quavel::ui {
namespace {

constexpr int kSteps = 1000;

}  // namespace

CSaveProgress::CSaveProgress(QWidget* owner, QString strLabel, int nDelayMs)
    : m_pOwner(owner), m_strLabel(std::move(strLabel)), m_nDelayMs(nDelayMs)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_timer.start();
}

CSaveProgress::~CSaveProgress()
{
    m_pDialog.reset();
    QApplication::restoreOverrideCursor();
}

ExportProgress CSaveProgress::Callback()
{
    return [this](std::uint64_t done, std::uint64_t total) { return Report(done, total); };
}

bool CSaveProgress::Report(std::uint64_t done, std::uint64_t total)
{
    if (!m_pDialog) {
        if (m_timer.elapsed() < m_nDelayMs)
            return true;
        m_pDialog = std::make_unique<QProgressDialog>(m_strLabel, QString::fromUtf8(text::kCancel), 0, kSteps, m_pOwner);
        m_pDialog->setWindowTitle(QString::fromUtf8(text::kAppName));
        m_pDialog->setWindowModality(Qt::WindowModal);
        m_pDialog->setMinimumDuration(0);
        // Reaching the maximum then neither hides nor resets the dialog.
        m_pDialog->setAutoClose(false);
        m_pDialog->setAutoReset(false);
        m_pDialog->show();
        // The Cancel button has to be pressable: an arrow beside the hourglass.
        QApplication::changeOverrideCursor(Qt::BusyCursor);
    }
    // A zero total counts as finished; otherwise, for example, 3 done of 12 gives 250.
    const auto permille = total == 0 ? kSteps : static_cast<int>(done * kSteps / total);
    // A window-modal progress dialog lets the events through here: repaints and Cancel.
    m_pDialog->setValue(permille);
    QApplication::processEvents();
    return !m_pDialog->wasCanceled();
}

}  // namespace quavel::ui
