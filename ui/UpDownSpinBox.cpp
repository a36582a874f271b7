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
    QString typed = std::exchange(m_strTyped, QString());
    typed.remove(locale().groupSeparator());
    bool ok = false;
    const int n = locale().toInt(typed.trimmed(), &ok);
    if (ok)
        emit typedNumber(n);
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
