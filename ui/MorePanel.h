// The "More" panel beside the dialog: the mode and the High quality choices, the waveform, the
// play buttons, the output's size and a status line. It only gathers choices and shows results;
// the dialog decides what they do.
#pragma once

#include "output/Budget.h"
#include "convert/Conversion.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QSpinBox;

namespace quavel::ui {

class CWaveformView;

class CMorePanel : public QWidget {
    Q_OBJECT
public:
    explicit CMorePanel(QWidget* parent = nullptr);

    bool IsFiltered() const;
    // The High quality choices, at the rate the dialog holds.
    CFilteredOptions FilteredOptions(std::int32_t nTargetRate) const;

    CWaveformView* View() const { return m_viewWaveform; }
    QPushButton* PlaySourceButton() const { return m_btnPlaySource; }
    QPushButton* PlayResultButton() const { return m_btnPlayResult; }
    QPushButton* StopButton() const { return m_btnStop; }
    QComboBox* ModeBox() const { return m_comboMode; }
    QComboBox* BoardBox() const { return m_comboBoard; }
    QComboBox* LoudnessBox() const { return m_comboLoudness; }
    QLineEdit* BudgetField() const { return m_editBudget; }
    QLineEdit* ArrayNameField() const { return m_editArrayName; }
    QCheckBox* PreviewCheck() const { return m_checkPreview; }

    // The C header's array name typed (empty: the header's file name gives it), and why it would
    // not build as the core's C-name check says, or empty.
    QString ArrayName() const;
    QString ArrayNameProblem() const;
    bool SavesPreview() const;
    // The board chosen, or null; the budget in force, the board's or the one typed, or none.
    const CBoard* Board() const;
    std::optional<std::uint64_t> Budget() const;
    // The output shown, checked against the budget in force; none before its waveform is in.
    std::optional<CBudgetCheck> BudgetCheck() const;

    // The facts of the output shown (its budget and board are the panel's), or none: the size
    // line says the size and whether it fits the board or budget chosen.
    void SetOutput(std::optional<CBudgetCheck> output);
    QString SizeText() const;
    // What would fit when the output does not, shown under the size.
    QString AdviceText() const;
    // Why the mode writes nothing for this file, said where the size would be; empty: none.
    void SetRefusal(const QString& text);
    // The source's coding ("WAV, 16-bit PCM"); empty: none shown.
    void SetSourceFormat(const QString& text);
    QString SourceFormat() const;
    void SetStatus(const QString& text);
    QString Status() const;
    // Playing possible or not: the buttons, with the reason as their tooltip when not.
    void SetPlayable(bool bPossible, const QString& reason);

    void Restore(const QSettings& settings);
    void Store(QSettings& settings) const;

signals:
    void ModeChanged();
    void ChoicesChanged();
    // The board or budget changed: nothing to compute again, only to keep.
    void BudgetChanged();

private:
    QFormLayout* ChoicesLayout();
    void ConnectChoices();
    void ShowModeChoices();
    void ShowSize();
    void ShowSizeLine(const QString& line, const QString& advice, bool bWarning);
    void ShowArrayName();

    QComboBox* m_comboMode = nullptr;
    QComboBox* m_comboChannel = nullptr;
    QComboBox* m_comboDither = nullptr;
    QComboBox* m_comboFormat = nullptr;
    QComboBox* m_comboLoudness = nullptr;  // off, or a target in LUFS as its data
    QCheckBox* m_checkTrim = nullptr;
    QSpinBox* m_spinFade = nullptr;
    QCheckBox* m_checkNormalize = nullptr;
    CWaveformView* m_viewWaveform = nullptr;
    QPushButton* m_btnPlaySource = nullptr;
    QPushButton* m_btnPlayResult = nullptr;
    QPushButton* m_btnStop = nullptr;
    QComboBox* m_comboBoard = nullptr;
    QLineEdit* m_editBudget = nullptr;
    QLineEdit* m_editArrayName = nullptr;
    QLabel* m_labelArrayName = nullptr;
    QCheckBox* m_checkPreview = nullptr;
    std::optional<CBudgetCheck> m_output;
    QString m_strRefusal;
    QLabel* m_labelWarning = nullptr;
    QLabel* m_labelSize = nullptr;
    QLabel* m_labelAdvice = nullptr;
    QLabel* m_labelStatus = nullptr;
    QLabel* m_labelFormat = nullptr;
};

}  // namespace quavel::ui
