// The rate field and its up-down control as one widget. Like the platform's up-down control it
// reports each step (an arrow button, an arrow key, Page Up/Down) to its owner, who decides the
// new position; the widget itself never moves on a step. The position shown may lie outside the
// range the owner gives (8000 above a slower source), which a plain QSpinBox would clamp.
#pragma once

#include <QSpinBox>

#include <optional>

namespace quavel::ui {

class CUpDownSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit CUpDownSpinBox(QWidget* parent = nullptr);

    // The range and the position together, since either alone could clamp the other.
    void SetRangeAndPos(int nMin, int nMax, int nPos);
    int Pos() const { return value(); }
    // Which arrows can move the position; the owner knows, the widget only shows it.
    void SetStepsEnabled(bool bUp, bool bDown);

    void stepBy(int steps) override;

signals:
    void deltaPos(int iDelta);
    // A number typed and confirmed (Enter, leaving the field), even one the field's range turned
    // away before its owner saw it, so that the owner can say why it was refused.
    void typedNumber(int nValue);

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;

private:
    void OnEditingFinished();
    std::optional<int> Number(QString text) const;

    StepEnabled m_stepEnabled = StepUpEnabled | StepDownEnabled;
    QString m_strTyped;  // typed since the last confirmation
};

}  // namespace quavel::ui
