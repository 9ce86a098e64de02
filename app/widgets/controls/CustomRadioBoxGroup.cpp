/*
 * Connects the clicked() signal of its boxes to a handler that is told which box sent it, and
 * unchecks the rest.
 */
#include "app/widgets/controls/CustomRadioBoxGroup.h"

#include "app/widgets/controls/CustomRadioBox.h"

CustomRadioBoxGroup::CustomRadioBoxGroup(QObject *parent)
    : QObject(parent)
{
}

void CustomRadioBoxGroup::add(CustomRadioBox *radioBox)
{
    // Tested before connecting, or a box added twice would call the handler twice per click.
    if (!radioBox || m_radioBoxes.contains(radioBox))
        return;
    connect(radioBox, &CustomRadioBox::clicked, this, [this, radioBox]() { onRadioBoxClicked(radioBox); });
    // A member destroyed before the group leaves it.
    connect(radioBox, &QObject::destroyed, this, [this, radioBox]() { m_radioBoxes.removeAll(radioBox); });
    m_radioBoxes.append(radioBox);
}

QList<CustomRadioBox *> CustomRadioBoxGroup::radioBoxes() const
{
    return m_radioBoxes;
}

void CustomRadioBoxGroup::onRadioBoxClicked(CustomRadioBox *clicked)
{
    // setChecked() emits no clicked(), so this loop does not call itself again.
    for (CustomRadioBox *box : qAsConst(m_radioBoxes)) {
        if (box != clicked)
            box->setChecked(false);
    }
}
