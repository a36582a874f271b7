/*
 * Builds the More panel's widgets and stacks them in one column: the source format, a form of
 * choices, the waveform, the play buttons, the size line with its warning icon, the advice and the
 * status. A mode change enables or disables the High quality choices and emits ModeChanged. Each
 * other High quality choice emits ChoicesChanged. The board, the budget and the preview check emit
 * BudgetChanged. ShowSize rebuilds the size line from the output set by SetOutput, the refusal
 * text and the board or budget, and every setter that changes one of these calls it again. Restore
 * and Store read and write the same "more/" keys.
 */
#include "ui/MorePanel.h"

#include "convert/OptionLimits.h"
#include "output/CName.h"
#include "res/Strings.h"
#include "ui/WaveformView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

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

// The loudness targets offered: broadcast's, a podcast's, the default for speech on a small
// speaker, and louder still.
constexpr double kLoudnessTargets[] = {-23, -16, kDefaultLoudnessLufs, -10};
// The board list's data beside the boards' option names: no budget, or the field's.
constexpr const char* kNoBoard = "";
constexpr const char* kOtherBudget = "other";

}  // namespace

CMorePanel::CMorePanel(QWidget* parent) : QWidget(parent)
{
    // Index 0 is the exact conversion and index 1 the filtered one; IsFiltered tests for index 1,
    // so this order must stay.
    m_comboMode = Combo({text::kModeExact, text::kModeFiltered}, this);
    m_comboMode->setAccessibleName(Text(text::kModeLabel));
    // FilteredOptions casts the current index straight to EChannelChoice, so these items must keep
    // that enum's order.
    m_comboChannel = Combo({text::kChannelMix, text::kChannelLeft, text::kChannelRight}, this);
    // FilteredOptions maps index 0 to Tpdf and any other index to None.
    m_comboDither = Combo({text::kDitherTpdf, text::kDitherNone}, this);
    m_comboFormat = new QComboBox(this);
    // Each item carries its ESampleFormat value as data, so FilteredOptions does not depend on the
    // list's order. Store and Restore still keep the index.
    for (const CSampleFormatInfo& f : SampleFormats())
        m_comboFormat->addItem(QString::fromUtf8(f.pszName), static_cast<int>(f.eFormat));
    // The "off" item has no data, and FilteredOptions and Store read that invalid QVariant as
    // loudness off. Each target after it carries its LUFS as a double, for example -16.
    m_comboLoudness = Combo({text::kLoudnessOff}, this);
    for (const double lufs : kLoudnessTargets)
        m_comboLoudness->addItem(Text(text::kLoudnessItem).arg(lufs), lufs);
    m_checkTrim = new QCheckBox(Text(text::kTrimSilence), this);
    m_spinFade = new QSpinBox(this);
    // The command line's bounds, so that a fade it takes is one the window takes too.
    const COptionLimit& fade = OptionLimit("fade");
    // If the limit has no upper bound, the highest value falls back to the lowest, so the spin box
    // then takes only that one value. Both bounds are truncated to int.
    m_spinFade->setRange(static_cast<int>(fade.dLowest), static_cast<int>(fade.highest.value_or(fade.dLowest)));
    m_checkNormalize = new QCheckBox(Text(text::kNormalize), this);
    // Starts from the default that a default-built CFilteredOptions holds.
    m_checkNormalize->setChecked(CFilteredOptions{}.bNormalize);
    // Made after the High quality choices, so that they keep their order among the panel's lists.
    m_comboBoard = new QComboBox(this);
    // The "none" entry sits at index 0, which is where Restore falls back when the stored board is
    // not in the list.
    m_comboBoard->addItem(Text(text::kBoardNone), QString::fromUtf8(kNoBoard));
    for (const CBoard& b : Boards())
        m_comboBoard->addItem(Text(text::kBoardItem).arg(QString::fromUtf8(b.pszName),
                                                         QString::fromStdString(WithThousands(BoardBudget(b)))),
                              QString::fromUtf8(b.pszOption));
    m_comboBoard->addItem(Text(text::kBoardOther), QString::fromUtf8(kOtherBudget));
    m_editBudget = new QLineEdit(this);
    m_editBudget->setPlaceholderText(Text(text::kBudgetHint));
    m_editBudget->setAccessibleName(Text(text::kBudgetChoice));
    m_editArrayName = new QLineEdit(this);
    m_editArrayName->setPlaceholderText(Text(text::kArrayNameHint));
    m_editArrayName->setAccessibleName(Text(text::kArrayNameChoice));
    m_labelArrayName = new QLabel(this);
    m_labelArrayName->setWordWrap(true);
    // Only ShowArrayName shows this label, and only when the typed name has a problem.
    m_labelArrayName->hide();
    m_checkPreview = new QCheckBox(Text(text::kSavePreview), this);

    // Must come after every choice widget exists, because the form places those pointers into its
    // rows.
    QFormLayout* choices = ChoicesLayout();

    m_viewWaveform = new CWaveformView(this);
    m_btnPlaySource = Button(text::kPlaySource, this);
    m_btnPlayResult = Button(text::kPlayResult, this);
    m_btnStop = Button(text::kStopPlaying, this);
    auto* play = new QHBoxLayout;
    play->addWidget(m_btnPlaySource);
    play->addWidget(m_btnPlayResult);
    play->addWidget(m_btnStop);
    play->addStretch();

    m_labelWarning = new QLabel(this);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    // The warning icon is drawn at the style's small icon size, so it sits level with one line of
    // text.
    m_labelWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    m_labelWarning->setAlignment(Qt::AlignTop);
    m_labelWarning->hide();
    m_labelSize = new QLabel(this);
    m_labelSize->setWordWrap(true);
    m_labelAdvice = new QLabel(this);
    m_labelAdvice->setWordWrap(true);
    m_labelAdvice->hide();
    auto* size = new QHBoxLayout;
    size->addWidget(m_labelWarning);
    // Stretch factor 1 gives the size text all the width beside the icon.
    size->addWidget(m_labelSize, 1);
    m_labelFormat = new QLabel(this);
    m_labelFormat->setWordWrap(true);
    m_labelFormat->hide();
    m_labelStatus = new QLabel(this);
    m_labelStatus->setWordWrap(true);
    // Lets the user select and copy the status text.
    m_labelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_labelFormat);
    column->addLayout(choices);
    // The waveform takes whatever height is left over.
    column->addWidget(m_viewWaveform, 1);
    column->addLayout(play);
    column->addLayout(size);
    column->addWidget(m_labelAdvice);
    column->addWidget(m_labelStatus);

    // The signals are wired before the first refresh. With no output and no refusal yet, ShowSize
    // leaves the size line empty and shows no warning.
    ConnectChoices();
    ShowModeChoices();
    ShowSize();
}

// The choices in a form, each field bound to its label.
QFormLayout* CMorePanel::ChoicesLayout()
{
    auto* choices = new QFormLayout;
    choices->addRow(Text(text::kModeLabel), m_comboMode);
    choices->addRow(Text(text::kChannelChoice), m_comboChannel);
    choices->addRow(Text(text::kDitherChoice), m_comboDither);
    choices->addRow(Text(text::kFormatChoice), m_comboFormat);
    choices->addRow(Text(text::kFadeChoice), m_spinFade);
    choices->addRow(Text(text::kLoudnessChoice), m_comboLoudness);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_checkTrim);
    checks->addWidget(m_checkNormalize);
    checks->addStretch();
    choices->addRow(checks);
    choices->addRow(Text(text::kBoardChoice), m_comboBoard);
    choices->addRow(Text(text::kBudgetChoice), m_editBudget);
    choices->addRow(Text(text::kArrayNameChoice), m_editArrayName);
    choices->addRow(m_labelArrayName);
    choices->addRow(m_checkPreview);
    // Making each label the buddy of its field lets the label's shortcut move focus to that field.
    // The qobject_cast skips a row whose label is not a QLabel.
    for (QWidget* field : std::initializer_list<QWidget*>{m_comboMode, m_comboChannel, m_comboDither, m_comboFormat,
                                                          m_spinFade, m_comboLoudness, m_comboBoard, m_editBudget,
                                                          m_editArrayName}) {
        if (auto* label = qobject_cast<QLabel*>(choices->labelForField(field)))
            label->setBuddy(field);
    }
    // Mode, budget and array name already got their accessible names in the constructor.
    m_comboBoard->setAccessibleName(Text(text::kBoardChoice));
    m_spinFade->setAccessibleName(Text(text::kFadeChoice));
    return choices;
}

void CMorePanel::ConnectChoices()
{
    // The choices are enabled or disabled first, so anything listening to ModeChanged already sees
    // the new state.
    connect(m_comboMode, &QComboBox::currentIndexChanged, this, [this] {
        ShowModeChoices();
        emit ModeChanged();
    });
    for (QComboBox* combo : {m_comboChannel, m_comboDither, m_comboFormat, m_comboLoudness})
        connect(combo, &QComboBox::currentIndexChanged, this, &CMorePanel::ChoicesChanged);
    connect(m_checkTrim, &QCheckBox::toggled, this, &CMorePanel::ChoicesChanged);
    connect(m_checkNormalize, &QCheckBox::toggled, this, &CMorePanel::ChoicesChanged);
    connect(m_spinFade, &QSpinBox::valueChanged, this, &CMorePanel::ChoicesChanged);
    // Whether the output fits depends only on the board, the budget and m_output. So the size line
    // is redrawn here without converting again.
    connect(m_comboBoard, &QComboBox::currentIndexChanged, this, [this] {
        ShowSize();
        emit BudgetChanged();
    });
    connect(m_editBudget, &QLineEdit::textChanged, this, [this] {
        ShowSize();
        emit BudgetChanged();
    });
    // Only refreshes the problem label; no signal is emitted.
    connect(m_editArrayName, &QLineEdit::textChanged, this, &CMorePanel::ShowArrayName);
    // The preview check is handled like the budget: something to keep, not something to compute
    // again.
    connect(m_checkPreview, &QCheckBox::toggled, this, &CMorePanel::BudgetChanged);
}

bool CMorePanel::IsFiltered() const
{
    // Index 1 is the filtered item added in the constructor.
    return m_comboMode->currentIndex() == 1;
}

CFilteredOptions CMorePanel::FilteredOptions(std::int32_t nTargetRate) const
{
    CFilteredOptions o;
    o.nTargetRate = nTargetRate;
    o.eChannel = static_cast<EChannelChoice>(m_comboChannel->currentIndex());
    o.eDither = m_comboDither->currentIndex() == 0 ? EDither::Tpdf : EDither::None;
    // Reads the enum from the item's data, not from its index.
    o.eFormat = static_cast<ESampleFormat>(m_comboFormat->currentData().toInt());
    o.bTrimSilence = m_checkTrim->isChecked();
    // The spin box's whole milliseconds become the double fade length.
    o.dFadeMs = m_spinFade->value();
    o.bNormalize = m_checkNormalize->isChecked();
    // If the "off" item is chosen, eLevel and dLoudnessLufs keep their default values.
    if (const QVariant lufs = m_comboLoudness->currentData(); lufs.isValid()) {
        o.eLevel = ELevel::Loudness;
        o.dLoudnessLufs = lufs.toDouble();
    }
    return o;
}

// The High quality choices mean nothing to the exact conversion: they are shown but off.
void CMorePanel::ShowModeChoices()
{
    // In exact mode the choices stay visible but disabled; switching modes keeps their values.
    const bool filtered = IsFiltered();
    for (QWidget* w : std::initializer_list<QWidget*>{m_comboChannel, m_comboDither, m_comboFormat, m_checkTrim,
                                                      m_spinFade, m_checkNormalize, m_comboLoudness})
        w->setEnabled(filtered);
}

void CMorePanel::SetOutput(std::optional<CBudgetCheck> output)
{
    m_output = std::move(output);
    ShowSize();
}

QString CMorePanel::SizeText() const
{
    return m_labelSize->text();
}

QString CMorePanel::AdviceText() const
{
    return m_labelAdvice->text();
}

void CMorePanel::SetRefusal(const QString& text)
{
    m_strRefusal = text;
    ShowSize();
}

const CBoard* CMorePanel::Board() const
{
    // The data is a board's option name, or else the text of the "none" or "other" entry.
    return FindBoard(m_comboBoard->currentData().toString().toStdString());
}

std::optional<std::uint64_t> CMorePanel::Budget() const
{
    // A board's own budget wins. A typed budget counts only when "other" is chosen and the field
    // is not empty.
    if (const CBoard* b = Board())
        return BoardBudget(*b);
    if (m_comboBoard->currentData().toString() != QString::fromUtf8(kOtherBudget) || m_editBudget->text().isEmpty())
        return std::nullopt;
    std::string error;
    // The parse error is dropped here; ShowSize parses the same text again to show it.
    return ParseBudget(m_editBudget->text().toStdString(), error, text::kBudgetChoice);
}

std::optional<CBudgetCheck> CMorePanel::BudgetCheck() const
{
    if (!m_output)
        return std::nullopt;
    CBudgetCheck c = *m_output;
    // With no budget the value is 0, and ShowSize then skips the fit check (it needs nBudget > 0).
    c.nBudget = Budget().value_or(0);
    const CBoard* b = Board();
    c.strBoard = b ? b->pszName : "";
    return c;
}

// The size, and against the board or the budget typed whether it fits; when it does not, what
// would, under it. A budget that is no number, and a file the mode refuses, are said there too.
void CMorePanel::ShowSize()
{
    // The budget field is editable only while "other" is chosen.
    const bool other = m_comboBoard->currentData().toString() == QString::fromUtf8(kOtherBudget);
    m_editBudget->setEnabled(other);
    std::string error;
    // Parsed only to collect its error text; the value is read through Budget.
    if (other && !m_editBudget->text().isEmpty())
        ParseBudget(m_editBudget->text().toStdString(), error, text::kBudgetChoice);
    QString line;
    QString advice;
    std::optional<std::string> over;
    // With no output, the refusal text takes the size line's place, and it may be empty.
    if (const std::optional<CBudgetCheck> c = BudgetCheck()) {
        line = Text(text::kOutputSizeLine).arg(QString::fromStdString(
            SizeLine(BytesForSamples(c->eFormat, c->nSamples), c->dSeconds, c->nBudget, c->strBoard)));
        // over is set only when there is a budget, and advice is built only when the output
        // exceeds it.
        if (c->nBudget > 0 && (over = OverBudgetMessage(*c)))
            advice = QString::fromStdString(BudgetAdvice(*c));
    } else {
        line = m_strRefusal;
    }
    if (!error.empty())
        line = line.isEmpty() ? QString::fromStdString(error) : line + QStringLiteral("; ") + QString::fromStdString(error);
    m_labelSize->setToolTip(over ? QString::fromStdString(*over) : QString());
    // A warning is shown when the output is over budget, when the typed budget does not parse, or
    // when a refusal stands with no output.
    ShowSizeLine(line, advice, over || !error.empty() || (!m_output && !m_strRefusal.isEmpty()));
}

void CMorePanel::ShowSizeLine(const QString& line, const QString& advice, bool bWarning)
{
    m_labelSize->setText(line);
    // Screen readers get the warning as words, since the icon and the red colour are not read
    // aloud.
    m_labelSize->setAccessibleName(bWarning ? Text(text::kSizeWarning).arg(line) : line);
    m_labelWarning->setVisible(bWarning);
    m_labelAdvice->setText(advice);
    // The advice label takes no space unless there is advice.
    m_labelAdvice->setVisible(!advice.isEmpty());
    // A red dark enough to read on a light window and light enough on a dark one.
    const QString colour = bWarning ? QStringLiteral("color: #d32f2f;") : QString();
    m_labelSize->setStyleSheet(colour);
    m_labelAdvice->setStyleSheet(colour);
}

QString CMorePanel::ArrayName() const
{
    // Spaces around the name do not count.
    return m_editArrayName->text().trimmed();
}

QString CMorePanel::ArrayNameProblem() const
{
    const QString name = ArrayName();
    // An empty name is no problem, since the header's file name supplies the array name.
    if (name.isEmpty())
        return {};
    const std::string problem = CNameProblem(name.toStdString());
    // Empty when the C-name check finds nothing; otherwise the name and the check's reason in one
    // message.
    return problem.empty() ? QString() : Text(text::kArrayNameProblem).arg(name, QString::fromStdString(problem));
}

void CMorePanel::ShowArrayName()
{
    const QString problem = ArrayNameProblem();
    m_labelArrayName->setText(problem);
    m_labelArrayName->setVisible(!problem.isEmpty());
}

bool CMorePanel::SavesPreview() const
{
    return m_checkPreview->isChecked();
}

void CMorePanel::SetSourceFormat(const QString& text)
{
    // An empty text hides the label and clears it, so SourceFormat then returns empty.
    m_labelFormat->setText(text.isEmpty() ? QString() : Text(text::kSourceFormat).arg(text));
    m_labelFormat->setVisible(!text.isEmpty());
}

QString CMorePanel::SourceFormat() const
{
    return m_labelFormat->text();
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
        // The reason shows as a tooltip only while the buttons are disabled.
        b->setToolTip(bPossible ? QString() : reason);
    }
}

void CMorePanel::Restore(const QSettings& settings)
{
    // While restoring, the mode emits no ModeChanged; the ShowModeChoices call at the end applies
    // it. The other High quality choices are not blocked and may emit ChoicesChanged as they are
    // set.
    const QSignalBlocker blockMode(m_comboMode);
    auto index = [&settings](const char* key, QComboBox* combo) {
        // A missing key keeps the current index. A stored index outside the list, for example one
        // saved when the list was longer, is ignored.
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
    // Kept as the target itself, so that a list offered otherwise still finds it; off: none.
    const QVariant lufs = settings.value(QStringLiteral("more/loudness"));
    // A missing key means off (index 0). A stored target no longer in the list gives -1, which
    // std::max also turns into off.
    const int loudness = lufs.isValid() ? m_comboLoudness->findData(lufs.toDouble()) : 0;
    m_comboLoudness->setCurrentIndex(std::max(loudness, 0));
    // Blocking the board, budget and preview means no BudgetChanged fires while they are restored;
    // ShowSize then redraws the size line once at the end.
    const QSignalBlocker blockBoard(m_comboBoard);
    const QSignalBlocker blockBudget(m_editBudget);
    // The board is found by its option name, so an unknown name gives -1 and falls back to "none".
    const int board = m_comboBoard->findData(settings.value(QStringLiteral("more/board"), QString()).toString());
    m_comboBoard->setCurrentIndex(std::max(board, 0));
    m_editBudget->setText(settings.value(QStringLiteral("more/budget"), QString()).toString());
    const QSignalBlocker blockPreview(m_checkPreview);
    m_checkPreview->setChecked(settings.value(QStringLiteral("more/preview"), false).toBool());
    ShowModeChoices();
    ShowSize();
}

void CMorePanel::Store(QSettings& settings) const
{
    // Most combo boxes are stored by index. Loudness and board are stored by their data, which
    // Restore looks up.
    settings.setValue(QStringLiteral("more/mode"), m_comboMode->currentIndex());
    settings.setValue(QStringLiteral("more/channel"), m_comboChannel->currentIndex());
    settings.setValue(QStringLiteral("more/dither"), m_comboDither->currentIndex());
    settings.setValue(QStringLiteral("more/format"), m_comboFormat->currentIndex());
    settings.setValue(QStringLiteral("more/trim"), m_checkTrim->isChecked());
    settings.setValue(QStringLiteral("more/normalize"), m_checkNormalize->isChecked());
    settings.setValue(QStringLiteral("more/fadeMs"), m_spinFade->value());
    // Off removes the key, so Restore finds no value and selects index 0.
    if (const QVariant lufs = m_comboLoudness->currentData(); lufs.isValid())
        settings.setValue(QStringLiteral("more/loudness"), lufs.toDouble());
    else
        settings.remove(QStringLiteral("more/loudness"));
    // The board's data is stored even for "none" or "other". Restore finds it again with findData.
    settings.setValue(QStringLiteral("more/board"), m_comboBoard->currentData().toString());
    settings.setValue(QStringLiteral("more/budget"), m_editBudget->text());
    settings.setValue(QStringLiteral("more/preview"), m_checkPreview->isChecked());
}

}  // namespace quavel::ui
