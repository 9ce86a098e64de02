#pragma once

#include <QList>
#include <QObject>

class CustomRadioBox;

// Makes its radio boxes exclusive: when one is clicked, every other member is
// unchecked. The boxes are not owned.
class CustomRadioBoxGroup : public QObject
{
    Q_OBJECT

public:
    explicit CustomRadioBoxGroup(QObject *parent = nullptr);

    // A box that is already a member is ignored.
    void add(CustomRadioBox *radioBox);
    QList<CustomRadioBox *> radioBoxes() const;

private:
    void onRadioBoxClicked(CustomRadioBox *clicked);

    QList<CustomRadioBox *> m_radioBoxes;
};
