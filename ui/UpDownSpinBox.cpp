#include "ui/UpDownSpinBox.h"

#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace quavel::ui {

CUpDownSpinBox::CUpDownSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setWrapping(false);
    setSingleStep(1);
    setGroupSeparatorShown(true);
    setKeyboardTracking(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The C locale (LANG unset) leaves out group separators unless told otherwise.
    QLocale loc = locale();
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    setLocale(loc);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { m_strTyped = text; });
    connect(this, &QAbstractSpinBox::editingFinished, this, &CUpDownSpinBox::OnEditingFinished);
}

void CUpDownSpinBox::OnEditingFinished()
{
    if (const std::optional<int> n = Number(std::exchange(m_strTyped, QString())))
        emit typedNumber(*n);
}

std::optional<int> CUpDownSpinBox::Number(QString text) const
{
    text.remove(locale().groupSeparator());
    bool ok = false;
    const int n = locale().toInt(text.trimmed(), &ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// A number above the top may be typed to the end, to be refused with a reason when confirmed,
// rather than losing its last keystroke without a word.
QValidator::State CUpDownSpinBox::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state == QValidator::Invalid && Number(input).value_or(0) > maximum())
        return QValidator::Intermediate;
    return state;
}

void CUpDownSpinBox::SetRangeAndPos(int nMin, int nMax, int nPos)
{
    const QSignalBlocker quiet(this);
    setRange(std::min(nMin, nPos), std::max(nMax, nPos));
    setValue(nPos);
}

void CUpDownSpinBox::SetStepsEnabled(bool bUp, bool bDown)
{
    m_stepEnabled = StepEnabled{};
    if (bUp)
        m_stepEnabled |= StepUpEnabled;
    if (bDown)
        m_stepEnabled |= StepDownEnabled;
    update();
}

void CUpDownSpinBox::stepBy(int steps)
{
    // A number typed and not yet confirmed counts first, as the platform's control reads its
    // buddy's text before it steps.
    interpretText();
    emit deltaPos(steps);
}

QAbstractSpinBox::StepEnabled CUpDownSpinBox::stepEnabled() const
{
    return isReadOnly() ? StepNone : m_stepEnabled;
}

}  // namespace quavel::ui
