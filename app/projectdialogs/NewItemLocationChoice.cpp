/*
 * Maps the rows of the location combo to NewItemLocation values and back, by storing each value as
 * an int with its row. The constructor picks the rows from the node type, which stays fixed
 * afterwards. Folders and files have separate remembered choices, so choosing "inside" for a
 * folder does not affect the next file.
 */
#include "app/projectdialogs/NewItemLocationChoice.h"

#include "app/export/UserRecentChoice.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "core/files/ProjectNodeType.h"
#include "core/model/CustomListModel.h"

NewItemLocationChoice::NewItemLocationChoice(CustomComboBox *comboBox, int nodeType, QObject *parent)
    : QObject(parent)
    , m_comboBox(comboBox)
    , m_nodeType(nodeType)
{
    m_comboBox->setUsingIcon(false);
    CustomListModel *model = m_comboBox->model();
    UserRecentChoice *recent = UserRecentChoice::get();
    if (m_nodeType == ProjectNodeType::Folder) {
        model->addItem(tr("above the selected folder"), int(ProjectNodeItem::Above), QString());
        model->addItem(tr("inside the selected folder"), int(ProjectNodeItem::Inside), QString());
        model->addItem(tr("below the selected folder"), int(ProjectNodeItem::Below), QString());
        // A remembered location without a row here gives a negative index, and the combo then
        // keeps its own current entry.
        const int row = model->indexOfItemValue(int(recent->newLocationOnFolder()));
        if (row >= 0)
            m_comboBox->setCurrentIndex(row, false);
    } else if (m_nodeType != ProjectNodeType::ProjectRoot) {
        model->addItem(tr("above the selected file"), int(ProjectNodeItem::Above), QString());
        model->addItem(tr("below the selected file"), int(ProjectNodeItem::Below), QString());
        const int row = model->indexOfItemValue(int(recent->newLocationOnFile()));
        if (row >= 0)
            m_comboBox->setCurrentIndex(row, false);
    }
    // Connected only now, so that the initial choice is not stored.
    connect(m_comboBox, &CustomComboBox::currentIndexChanged, this, &NewItemLocationChoice::onCurrentIndexChanged);
}

bool NewItemLocationChoice::offersChoice() const
{
    return m_nodeType != ProjectNodeType::ProjectRoot;
}

ProjectNodeItem::NewItemLocation NewItemLocationChoice::location() const
{
    // The combo is empty for a project, so its current item must not be read.
    if (!offersChoice())
        return ProjectNodeItem::Inside;
    return ProjectNodeItem::NewItemLocation(m_comboBox->currentItem().itemValue().toInt());
}

void NewItemLocationChoice::onCurrentIndexChanged(int index)
{
    const auto location =
        ProjectNodeItem::NewItemLocation(m_comboBox->model()->itemValueOfIndex(index).toInt());
    // Stored under the same kind that the constructor reads, so the choice comes back for the next
    // item of that kind.
    if (m_nodeType == ProjectNodeType::Folder)
        UserRecentChoice::get()->setNewLocationOnFolder(location);
    else if (m_nodeType != ProjectNodeType::ProjectRoot)
        UserRecentChoice::get()->setNewLocationOnFile(location);
}
