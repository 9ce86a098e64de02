#pragma once

#include "app/projects/ProjectNodeItem.h"

#include <QObject>

class CustomComboBox;

// The "where" of the new document and new folder dialogs: the location combo
// filled for the kind of the selected item (a folder: above, inside, below;
// a file: above, below; a project: nothing, the item goes inside), starting
// at the remembered choice for that kind and remembering each change.
class NewItemLocationChoice : public QObject
{
    Q_OBJECT

public:
    // nodeType: the selected item's; the combo stays owned by its dialog.
    NewItemLocationChoice(CustomComboBox *comboBox, int nodeType, QObject *parent = nullptr);

    // False for a project: the combo has no entries and is not shown.
    bool offersChoice() const;
    ProjectNodeItem::NewItemLocation location() const;

private:
    void onCurrentIndexChanged(int index);

    CustomComboBox *m_comboBox;
    int m_nodeType;
};
