// The dialog's keyboard and title: Enter in the panel, the mode named in the title, the rate
// typed or picked from the common ones.
#include "ui/QuavelDlg.h"

#include "output/SampleFormat.h"
#include "filtered/Pipeline.h"
#include "res/Strings.h"
#include "ui/MorePanel.h"
#include "ui/UpDownSpinBox.h"

#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>

namespace quavel::ui {
namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

}  // namespace

// Said where the person looks: beside the field, and on the panel's status line.
void CQuavelDlg::ShowRateRefused(int nValue)
{
    const CRateRange range = RateRange();
    const QLocale locale = m_editTargetRate->locale();
    const QString why = Text(text::kRateRefused)
                            .arg(locale.toString(nValue), locale.toString(range.nMin), locale.toString(range.nMax),
                                 Text(IsFiltered() ? text::kModeFiltered : text::kModeExact));
    m_pPanel->SetStatus(why);
    QToolTip::showText(m_editTargetRate->mapToGlobal(QPoint(0, m_editTargetRate->height())), why, m_editTargetRate);
}

// The common rates, one click away in High quality (the exact conversion steps from the file's
// own rate instead).
void CQuavelDlg::BuildRatePresets()
{
    m_btnRatePresets = new QPushButton(Text(text::kRatePresetsButton), m_pPanel);
    m_btnRatePresets->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_btnRatePresets->setObjectName(QStringLiteral("ratePresets"));
    m_btnRatePresets->setAccessibleName(Text(text::kRatePresets));
    m_btnRatePresets->setAutoDefault(false);
    auto* menu = new QMenu(m_btnRatePresets);
    for (int rate : {8000, 11025, 16000, 22050, 32000, 44100}) {
        QAction* action = menu->addAction(m_editTargetRate->locale().toString(rate) + QStringLiteral(" Hz"));
        connect(action, &QAction::triggered, this, [this, rate] { OnRatePreset(rate); });
    }
    m_btnRatePresets->setMenu(menu);
    if (auto* form = m_pPanel->findChild<QFormLayout*>())
        form->insertRow(1, Text(text::kRatePresets), m_btnRatePresets);
    setTabOrder(m_pPanel->ModeBox(), m_btnRatePresets);
    m_btnRatePresets->setEnabled(IsFiltered());
}

void CQuavelDlg::OnRatePreset(int nRate)
{
    if (!Loaded())
        return;
    if (!RateRange().Allows(nRate)) {
        ShowRateRefused(nRate);
        return;
    }
    m_nTargetRate = nRate;
    ShowTargetRate();
    ShowOutputReadout();
    RequestWaveform();
}

// The choices the title names while High quality is on, so that they are seen with the panel
// closed too: the sample format always, the others where they differ from the defaults.
void CQuavelDlg::ShowModeInTitle()
{
    if (m_btnRatePresets)
        m_btnRatePresets->setEnabled(IsFiltered());
    if (!IsFiltered()) {
        setWindowTitle(Text(text::kAppName));
        return;
    }
    const CFilteredOptions o = m_pPanel->FilteredOptions(m_nTargetRate);
    const CFilteredOptions defaults;
    QStringList choices;
    for (const CSampleFormatInfo& f : SampleFormats()) {
        if (f.eFormat == o.eFormat)
            choices << Text(f.pszName);
    }
    if (o.eChannel != defaults.eChannel)
        choices << Text(o.eChannel == EChannelChoice::Left ? text::kChannelLeft : text::kChannelRight);
    if (o.eDither != defaults.eDither)
        choices << Text(text::kTitleNoDither);
    if (o.bTrimSilence)
        choices << Text(text::kTitleTrimmed);
    if (o.dFadeMs > 0)
        choices << Text(text::kTitleFade).arg(o.dFadeMs);
    if (o.eLevel == ELevel::Loudness)
        choices << Text(text::kLoudnessItem).arg(o.dLoudnessLufs);
    if (o.bNormalize != defaults.bNormalize)
        choices << Text(text::kTitleNoNormalize);
    setWindowTitle(Text(text::kModeTitle).arg(Text(text::kAppName), Text(text::kModeFiltered), choices.join(QStringLiteral(", "))));
}

// Enter in a panel field applies the field (it has already taken its value) and goes no
// further: only the dialog's own controls end it with Enter. A panel button it presses.
void CQuavelDlg::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget* focus = focusWidget();
    if (enter && focus && m_pPanel->isAncestorOf(focus)) {
        if (auto* button = qobject_cast<QPushButton*>(focus); button && !button->menu())
            button->click();
        else if (button)
            button->showMenu();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CQuavelDlg::done(int nResult)
{
    StorePlace();
    QDialog::done(nResult);
}

}  // namespace quavel::ui
