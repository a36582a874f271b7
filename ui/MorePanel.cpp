#include "ui/MorePanel.h"

#include "res/Strings.h"
#include "ui/WaveformView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quavel::ui {
namespace {

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A panel button never takes over Enter from the dialog's OK.
QPushButton* Button(const char* text, QWidget* parent)
{
    auto* button = new QPushButton(Text(text), parent);
    button->setAutoDefault(false);
    button->setAccessibleName(Text(text));
    return button;
}

QComboBox* Combo(std::initializer_list<const char*> items, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    for (const char* item : items)
        combo->addItem(Text(item));
    return combo;
}

constexpr int kMaxFadeMs = 10000;

}  // namespace

CMorePanel::CMorePanel(QWidget* parent) : QWidget(parent)
{
    m_comboMode = Combo({text::kModeExact, text::kModeHq}, this);
    m_comboMode->setAccessibleName(Text(text::kModeLabel));
    m_comboChannel = Combo({text::kChannelMix, text::kChannelLeft, text::kChannelRight}, this);
    m_comboDither = Combo({text::kDitherTpdf, text::kDitherNone}, this);
    m_comboFormat = new QComboBox(this);
    for (ESampleFormat f : {ESampleFormat::U8, ESampleFormat::S8, ESampleFormat::S16, ESampleFormat::Ulaw, ESampleFormat::Ima4})
        m_comboFormat->addItem(QString::fromUtf8(SampleFormatName(f)), static_cast<int>(f));
    m_checkTrim = new QCheckBox(Text(text::kTrimSilence), this);
    m_spinFade = new QSpinBox(this);
    m_spinFade->setRange(0, kMaxFadeMs);
    m_checkNormalize = new QCheckBox(Text(text::kNormalize), this);
    m_checkNormalize->setChecked(CHqOptions{}.bNormalize);

    auto* choices = new QFormLayout;
    choices->addRow(Text(text::kModeLabel), m_comboMode);
    choices->addRow(Text(text::kChannelChoice), m_comboChannel);
    choices->addRow(Text(text::kDitherChoice), m_comboDither);
    choices->addRow(Text(text::kFormatChoice), m_comboFormat);
    choices->addRow(Text(text::kFadeChoice), m_spinFade);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_checkTrim);
    checks->addWidget(m_checkNormalize);
    checks->addStretch();
    choices->addRow(checks);
    for (QComboBox* combo : {m_comboMode, m_comboChannel, m_comboDither, m_comboFormat}) {
        if (auto* label = qobject_cast<QLabel*>(choices->labelForField(combo)))
            label->setBuddy(combo);
    }
    m_spinFade->setAccessibleName(Text(text::kFadeChoice));

    m_viewWaveform = new CWaveformView(this);
    m_btnPlaySource = Button(text::kPlaySource, this);
    m_btnPlayResult = Button(text::kPlayResult, this);
    m_btnStop = Button(text::kStopPlaying, this);
    auto* play = new QHBoxLayout;
    play->addWidget(m_btnPlaySource);
    play->addWidget(m_btnPlayResult);
    play->addWidget(m_btnStop);
    play->addStretch();

    m_labelSize = new QLabel(this);
    m_labelStatus = new QLabel(this);
    m_labelStatus->setWordWrap(true);
    m_labelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* column = new QVBoxLayout(this);
    column->addLayout(choices);
    column->addWidget(m_viewWaveform, 1);
    column->addLayout(play);
    column->addWidget(m_labelSize);
    column->addWidget(m_labelStatus);

    connect(m_comboMode, &QComboBox::currentIndexChanged, this, [this] {
        ShowModeChoices();
        emit ModeChanged();
    });
    for (QComboBox* combo : {m_comboChannel, m_comboDither, m_comboFormat})
        connect(combo, &QComboBox::currentIndexChanged, this, &CMorePanel::ChoicesChanged);
    connect(m_checkTrim, &QCheckBox::toggled, this, &CMorePanel::ChoicesChanged);
    connect(m_checkNormalize, &QCheckBox::toggled, this, &CMorePanel::ChoicesChanged);
    connect(m_spinFade, &QSpinBox::valueChanged, this, &CMorePanel::ChoicesChanged);
    ShowModeChoices();
}

bool CMorePanel::IsHq() const
{
    return m_comboMode->currentIndex() == 1;
}

CHqOptions CMorePanel::HqOptions(std::int32_t nTargetRate) const
{
    CHqOptions o;
    o.nTargetRate = nTargetRate;
    o.eChannel = static_cast<EChannelChoice>(m_comboChannel->currentIndex());
    o.eDither = m_comboDither->currentIndex() == 0 ? EDither::Tpdf : EDither::None;
    o.eFormat = static_cast<ESampleFormat>(m_comboFormat->currentData().toInt());
    o.bTrimSilence = m_checkTrim->isChecked();
    o.dFadeMs = m_spinFade->value();
    o.bNormalize = m_checkNormalize->isChecked();
    return o;
}

// The High quality choices mean nothing to the exact conversion: they are shown but off.
void CMorePanel::ShowModeChoices()
{
    const bool hq = IsHq();
    for (QWidget* w : std::initializer_list<QWidget*>{m_comboChannel, m_comboDither, m_comboFormat, m_checkTrim,
                                                      m_spinFade, m_checkNormalize})
        w->setEnabled(hq);
}

void CMorePanel::SetSize(const QString& text)
{
    m_labelSize->setText(text);
}

void CMorePanel::SetStatus(const QString& text)
{
    m_labelStatus->setText(text);
}

QString CMorePanel::Status() const
{
    return m_labelStatus->text();
}

void CMorePanel::SetPlayable(bool bPossible, const QString& reason)
{
    for (QPushButton* b : {m_btnPlaySource, m_btnPlayResult, m_btnStop}) {
        b->setEnabled(bPossible);
        b->setToolTip(bPossible ? QString() : reason);
    }
}

void CMorePanel::Restore(const QSettings& settings)
{
    const QSignalBlocker blockMode(m_comboMode);
    auto index = [&settings](const char* key, QComboBox* combo) {
        const int i = settings.value(QString::fromUtf8(key), combo->currentIndex()).toInt();
        if (i >= 0 && i < combo->count())
            combo->setCurrentIndex(i);
    };
    index("more/mode", m_comboMode);
    index("more/channel", m_comboChannel);
    index("more/dither", m_comboDither);
    index("more/format", m_comboFormat);
    m_checkTrim->setChecked(settings.value(QStringLiteral("more/trim"), m_checkTrim->isChecked()).toBool());
    m_checkNormalize->setChecked(
        settings.value(QStringLiteral("more/normalize"), m_checkNormalize->isChecked()).toBool());
    m_spinFade->setValue(settings.value(QStringLiteral("more/fadeMs"), m_spinFade->value()).toInt());
    ShowModeChoices();
}

void CMorePanel::Store(QSettings& settings) const
{
    settings.setValue(QStringLiteral("more/mode"), m_comboMode->currentIndex());
    settings.setValue(QStringLiteral("more/channel"), m_comboChannel->currentIndex());
    settings.setValue(QStringLiteral("more/dither"), m_comboDither->currentIndex());
    settings.setValue(QStringLiteral("more/format"), m_comboFormat->currentIndex());
    settings.setValue(QStringLiteral("more/trim"), m_checkTrim->isChecked());
    settings.setValue(QStringLiteral("more/normalize"), m_checkNormalize->isChecked());
    settings.setValue(QStringLiteral("more/fadeMs"), m_spinFade->value());
}

}  // namespace quavel::ui
