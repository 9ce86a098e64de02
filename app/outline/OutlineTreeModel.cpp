/*
 * Keeps a document's headings as a tree of items, together with the paths of the selected and the
 * expanded headings, which survive a rebuild where indexes may not. updateOutlineHeadings fits the
 * rows to the new headings, reads the stored paths from the database and then signals the view's
 * side. Each row carries its section start as a role, and m_headingsBySectionStart leads from
 * there to the heading object. Moves, copies and deletes find their headings that way and leave as
 * signals on the bus, without touching the rows. Paths turn back into rows through a table built
 * on demand, and changes to the expanded list can be batched into one database write.
 */
#include "app/outline/OutlineTreeModel.h"

#include "app/shell/SignalBus.h"
#include "core/db/AppConfigDatabase.h"
#include "utils/QtLog.h"

#include <QDataStream>
#include <QIcon>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSize>

const QString OutlineTreeModel::MIME_TYPE = QStringLiteral("application/vnd.text.list");

namespace {

QJsonArray outlineModelPathToJson(const QStringList &path)
{
    QJsonArray array;
    for (const QString &text : path)
        array.append(text);
    return array;
}

QStringList outlineModelPathFromJson(const QJsonValue &value)
{
    QStringList path;
    if (!value.isArray())
        return path;
    // An element that is not a string becomes an empty text instead of being skipped, so that the
    // levels after it keep their depth: ["A", 5, "B"] gives "A", "", "B".
    for (const QJsonValue &element : value.toArray())
        path << (element.isString() ? element.toString() : QString());
    return path;
}

QJsonValue outlineModelParseJson(const QString &json)
{
    // Text that does not parse, or whose top value is not an array, gives a null value. The
    // callers read that as an empty path or an empty list.
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue();
}

} // namespace

// The invisible root item is fetched once and kept. QStandardItemModel::clear() makes a new root,
// so calling it on this model would leave m_rootItem dangling.
OutlineTreeModel::OutlineTreeModel(QObject *parent)
    : QStandardItemModel(parent)
    , m_rootItem(invisibleRootItem())
    , m_appConfigDb(AppConfigDatabase::instance())
{
    // Any change to the rows or to a heading text makes the path table stale;
    // new positions of the same headings leave it as it is.
    auto stale = [this] { m_itemsByPathValid = false; };
    connect(this, &QAbstractItemModel::rowsInserted, this, stale);
    connect(this, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(this, &QAbstractItemModel::rowsMoved, this, stale);
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QVector<int> &roles) {
                // By Qt's convention an empty role list means that anything may have changed, so
                // it counts as a change of text.
                if (roles.isEmpty() || roles.contains(HeadingTextRole) || roles.contains(Qt::DisplayRole))
                    m_itemsByPathValid = false;
            });
    connect(this, &QAbstractItemModel::layoutChanged, this, stale);
    connect(this, &QAbstractItemModel::modelReset, this, stale);
}

OutlineTreeModel::~OutlineTreeModel() = default;

void OutlineTreeModel::updateOutlineHeadings(const QString &filePath, OutlineHeadingListPtr outlineHeadings,
                                             bool outlineRefactoring)
{
    m_filePath = filePath;
    m_outlineHeadings = std::move(outlineHeadings);
    rebuildOutlineTreeItems();
    // Has to come before the signal, whose receiver asks for the expanded and the selected rows at
    // once.
    reloadSelectedAndExpandedPaths();
    emit outlineTreeItemsRebuilt(filePath, outlineRefactoring);
}

void OutlineTreeModel::rebuildOutlineTreeItems()
{
    // The entries of the last tree are reused for the new one.
    m_spareHeadingEntries.swap(m_headingsBySectionStart);
    static const OutlineHeadingList noHeadings;
    // Without a heading list the tree is fitted to an empty one, which removes all rows.
    updateChildItems(m_rootItem, m_outlineHeadings ? *m_outlineHeadings : noHeadings);
    // Entries the new tree did not need must go: the next rebuild swaps the two maps, and the live
    // one has to start out empty.
    m_spareHeadingEntries.clear();
    QtLog::debug() << "OutlineTreeModel::rebuildOutlineTreeItems - finished.";
}

void OutlineTreeModel::updateChildItems(QStandardItem *parent, const OutlineHeadingList &headings)
{
    // The rows that begin and end the list with the texts they had stay and
    // take the new positions; between them the rows are updated in place when
    // their number stayed, else replaced by new ones.
    const int oldCount = parent->rowCount();
    const int newCount = static_cast<int>(headings.size());
    auto sameText = [&](int row, int heading) {
        return parent->child(row)->data(HeadingTextRole).toString() == headings[size_t(heading)]->text();
    };
    int head = 0;
    while (head < oldCount && head < newCount && sameText(head, head))
        ++head;
    // The tail may use only rows the head has left over, so that no row counts twice. With old
    // rows A, A and the new row A, the head is 1, the tail 0, and one old row is left to remove.
    int tail = 0;
    while (tail < oldCount - head && tail < newCount - head && sameText(oldCount - 1 - tail, newCount - 1 - tail))
        ++tail;
    // Old A, B, C, D and new A, X, C, D give head 1, tail 2 and one middle row on each side, so
    // B's row becomes X in place. With new A, C, D the middles are 1 and 0, and B's row is
    // removed.
    const int oldMiddle = oldCount - head - tail;
    const int newMiddle = newCount - head - tail;
    const bool replaceMiddle = oldMiddle != newMiddle;
    if (replaceMiddle) {
        if (oldMiddle > 0)
            parent->removeRows(head, oldMiddle);
        // One row at a time: inserting several would leave the model unset
        // on the items below the inserted ones, so that they had no index.
        for (int row = head; row < head + newMiddle; ++row)
            parent->insertRow(row, buildOutlineTreeItem(headings[size_t(row)]));
    }

    // Changed rows are announced in runs, with the roles that changed.
    int runStart = -1;
    QVector<int> runRoles;
    // The end is the row after the run, hence the minus one. Without an open run nothing is sent.
    auto endRun = [&](int end) {
        if (runStart < 0)
            return;
        emit dataChanged(parent->child(runStart)->index(), parent->child(end - 1)->index(), runRoles);
        runStart = -1;
        runRoles.clear();
    };
    for (int row = 0; row < newCount; ++row) {
        // These rows were filled and mapped by buildOutlineTreeItem, children included. They also
        // close an open run, since the insertion has announced them already.
        if (replaceMiddle && row >= head && row < head + newMiddle) {
            endRun(row);
            continue;
        }
        const std::shared_ptr<OutlineHeading> &heading = headings[size_t(row)];
        QStandardItem *item = parent->child(row);
        const QVector<int> roles = updateItem(item, *heading);
        // Needed for unchanged rows too: the map was emptied for this rebuild, and a row without
        // an entry could no longer be moved or deleted.
        mapHeading(heading);
        if (roles.isEmpty()) {
            endRun(row);
        } else {
            if (runStart < 0)
                runStart = row;
            // A run is announced with the roles of all its rows together, so a row may be reported
            // for a role that changed only in its neighbour.
            for (int role : roles) {
                if (!runRoles.contains(role))
                    runRoles << role;
            }
        }
        // The children's level has runs of its own; the run open at this level simply continues
        // after the call.
        updateChildItems(item, *heading->children());
    }
    endRun(newCount);
}

QVector<int> OutlineTreeModel::updateItem(QStandardItem *item, const OutlineHeading &heading)
{
    QVector<int> roles;
    const QString text = heading.text();
    const bool textChanged = item->data(HeadingTextRole).toString() != text;
    if (textChanged)
        roles << Qt::DisplayRole << Qt::ToolTipRole << HeadingTextRole;
    const std::pair<int, int> values[] = {
        {HeadingLevelRole, heading.level()},
        {HeadingTextStartRole, heading.textStart()},
        {HeadingTextEndRole, heading.textEnd()},
        {SectionStartRole, heading.sectionStart()},
    };
    for (const auto &value : values) {
        if (item->data(value.first).toInt() != value.second)
            roles << value.first;
    }
    if (roles.isEmpty())
        return roles;
    // The caller announces the change once for a run of rows.
    const QSignalBlocker blocker(this);
    if (textChanged) {
        // The text is kept both as the item's own text and under HeadingTextRole. The path table
        // and data() read the latter, so the two have to change together.
        item->setText(text);
        item->setData(text, HeadingTextRole);
        // With the signals blocked, the constructor's dataChanged handler does not run for these
        // calls, so the table is marked stale directly.
        m_itemsByPathValid = false;
    }
    for (const auto &value : values) {
        if (roles.contains(value.first))
            item->setData(value.second, value.first);
    }
    return roles;
}

// Builds the row with its whole subtree before any of it belongs to the model, so the caller's
// insertion brings in everything at once. The caller must insert the returned item, which hands
// over its ownership.
QStandardItem *OutlineTreeModel::buildOutlineTreeItem(std::shared_ptr<OutlineHeading> heading)
{
    auto *item = new QStandardItem(heading->text());
    item->setData(heading->text(), HeadingTextRole);
    item->setData(heading->level(), HeadingLevelRole);
    item->setData(heading->textStart(), HeadingTextStartRole);
    item->setData(heading->textEnd(), HeadingTextEndRole);
    item->setData(heading->sectionStart(), SectionStartRole);
    mapHeading(heading);
    for (const auto &child : *heading->children())
        item->appendRow(buildOutlineTreeItem(child));
    return item;
}

void OutlineTreeModel::mapHeading(const std::shared_ptr<OutlineHeading> &heading)
{
    // Headings mostly come in document order, so at the end of the map.
    const auto hint = m_headingsBySectionStart.end();
    // Once the old entries are used up, or at the first rebuild, new ones are allocated.
    if (m_spareHeadingEntries.empty()) {
        m_headingsBySectionStart.insert_or_assign(hint, heading->sectionStart(), heading);
        return;
    }
    // The key of an entry can be changed only while the entry is out of the map. Taking it out and
    // putting it into the other map reuses its memory.
    auto entry = m_spareHeadingEntries.extract(m_spareHeadingEntries.begin());
    entry.key() = heading->sectionStart();
    entry.mapped() = heading;
    // A second heading at the same place takes the entry, as an assignment
    // would.
    m_headingsBySectionStart.insert(hint, std::move(entry))->second = heading;
}

void OutlineTreeModel::reloadSelectedAndExpandedPaths()
{
    const ProjectFile row = m_appConfigDb->projectFileDao.findByFullPath(m_filePath);
    if (!row.isValid())
        return;
    setSelectedHeadingPathFromJson(row.selectedHeadingPathJson());
    setExpandedHeadingPathsFromJson(row.expandedHeadingPathsJson());
}

void OutlineTreeModel::setSelectedHeadingPathFromJson(const QString &json)
{
    m_selectedHeadingPath = outlineModelPathFromJson(outlineModelParseJson(json));
}

void OutlineTreeModel::setExpandedHeadingPathsFromJson(const QString &json)
{
    // A rebuild reads the stored list again; the same text gives the same
    // list, which is already here.
    if (!json.isEmpty() && json == m_expandedPathsJson && m_pendingDrops.isEmpty())
        return;
    m_expandedHeadingPaths.clear();
    m_expandedPathSet.clear();
    m_pendingDrops.clear();
    const QJsonValue value = outlineModelParseJson(json);
    for (const QJsonValue &element : value.toArray())
        m_expandedHeadingPaths << outlineModelPathFromJson(element);
    // The list keeps the order in which paths are stored, the set answers quickly whether a path
    // is there. Both must hold the same paths, so code that changes one changes the other.
    m_expandedPathSet = QSet<QStringList>(m_expandedHeadingPaths.cbegin(), m_expandedHeadingPaths.cend());
    m_expandedPathsJson = json;
}

QString OutlineTreeModel::getSelectedHeadingPathJson() const
{
    return QString::fromUtf8(QJsonDocument(outlineModelPathToJson(m_selectedHeadingPath)).toJson(QJsonDocument::Compact));
}

QString OutlineTreeModel::getExpandedHeadingPathsJson() const
{
    QJsonArray outer;
    for (const QStringList &path : m_expandedHeadingPaths)
        outer.append(outlineModelPathToJson(path));
    return QString::fromUtf8(QJsonDocument(outer).toJson(QJsonDocument::Compact));
}

void OutlineTreeModel::saveSelectedHeadingPathJsonInCacheDb()
{
    saveHeadingPathJson(true);
}

void OutlineTreeModel::saveExpandedHeadingPathsJsonInCacheDb()
{
    saveHeadingPathJson(false);
}

void OutlineTreeModel::saveHeadingPathJson(bool selected)
{
    // Paths dropped in a batch are still in the list at this point and would be written out again
    // if they were not removed first.
    if (!selected) {
        applyPendingDrops();
        m_expandedPathsDirty = false;
    }
    const QString json = selected ? getSelectedHeadingPathJson() : getExpandedHeadingPathsJson();
    if (!selected)
        m_expandedPathsJson = json;
    // The row is read anew and just one of its two path texts replaced, so that the other stays as
    // stored. A file without a row gets a new one.
    ProjectFile row = m_appConfigDb->projectFileDao.findByFullPath(m_filePath);
    if (!row.isValid())
        row = ProjectFile(m_filePath);
    if (selected)
        row.setSelectedHeadingPathJson(json);
    else
        row.setExpandedHeadingPathsJson(json);
    m_appConfigDb->projectFileDao.addOrUpdate(row);
}

QStringList OutlineTreeModel::toHeadingPath(const QModelIndex &index) const
{
    // Runs from the item up to the top level, whose items have a null parent, and puts each text
    // in front: "Setup" under "Guide" gives "Guide", "Setup". An invalid index gives an empty
    // path, and siblings with equal texts share one.
    QStringList path;
    for (const QStandardItem *item = itemFromIndex(index); item; item = item->parent())
        path.prepend(item->data(HeadingTextRole).toString());
    return path;
}

QModelIndex OutlineTreeModel::toModelIndex(const QStringList &headingPath)
{
    // With no rows at all no path is looked up, so an empty tree drops none of the stored expanded
    // paths.
    if (headingPath.isEmpty() || m_rootItem->rowCount() == 0)
        return QModelIndex();
    ensureItemsByPath();
    QStandardItem *current = m_itemsByPath.value(qMakePair(static_cast<QStandardItem *>(nullptr), headingPath.first()));
    // A path whose top level matches no heading changes nothing else.
    if (!current)
        return QModelIndex();
    for (int level = 1; level < headingPath.size(); ++level) {
        current = m_itemsByPath.value(qMakePair(current, headingPath.at(level)));
        if (!current) {
            // The top heading exists but a level below it does not, so the path leaves the
            // expanded list. With "Guide" present but "Setup" gone, "Guide", "Setup" is dropped;
            // were "Guide" itself missing, the path would stay. The selected path comes through
            // here too, and is affected just where the expanded list also holds it.
            dropExpandedPath(headingPath);
            return QModelIndex();
        }
    }
    return current->index();
}

void OutlineTreeModel::ensureItemsByPath()
{
    if (m_itemsByPathValid)
        return;
    // The keys hold bare item pointers, so a table older than the last insertion or removal of
    // rows must not be used.
    m_itemsByPath.clear();
    // At the top level the last heading of a text stands for it, below it
    // the first child of a text; only those are walked further.
    QStandardItem *const top = nullptr;
    for (int row = 0; row < m_rootItem->rowCount(); ++row) {
        QStandardItem *item = m_rootItem->child(row);
        m_itemsByPath.insert(qMakePair(top, item->data(HeadingTextRole).toString()), item);
    }
    // A second pass, because the item that stands for a text is known only after the first. With
    // the rows "Notes", "Guide", "Notes" the first "Notes" fails the comparison, and its children
    // stay out of the table.
    for (int row = 0; row < m_rootItem->rowCount(); ++row) {
        QStandardItem *item = m_rootItem->child(row);
        if (item->hasChildren() && m_itemsByPath.value(qMakePair(top, item->data(HeadingTextRole).toString())) == item)
            addResolvableChildren(item);
    }
    m_itemsByPathValid = true;
}

void OutlineTreeModel::addResolvableChildren(QStandardItem *item)
{
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        const auto key = qMakePair(item, child->data(HeadingTextRole).toString());
        if (m_itemsByPath.contains(key))
            continue;
        m_itemsByPath.insert(key, child);
        if (child->hasChildren())
            addResolvableChildren(child);
    }
}

void OutlineTreeModel::dropExpandedPath(const QStringList &path)
{
    // Taking a path out walks the whole list, so within a batch it is only noted, and
    // applyPendingDrops removes all noted paths in one walk. Until then list and set still contain
    // it. Outside a batch the change is made and saved at once.
    if (m_batchDepth > 0) {
        if (m_expandedPathSet.contains(path))
            m_pendingDrops.insert(path);
        expandedPathsChanged();
        return;
    }
    m_expandedHeadingPaths.removeAll(path);
    m_expandedPathSet.remove(path);
    expandedPathsChanged();
    saveExpandedHeadingPathsJsonInCacheDb();
}

void OutlineTreeModel::applyPendingDrops()
{
    if (m_pendingDrops.isEmpty())
        return;
    QList<QStringList> kept;
    kept.reserve(m_expandedHeadingPaths.size());
    for (const QStringList &path : qAsConst(m_expandedHeadingPaths)) {
        if (!m_pendingDrops.contains(path))
            kept << path;
    }
    m_expandedHeadingPaths.swap(kept);
    for (const QStringList &path : qAsConst(m_pendingDrops))
        m_expandedPathSet.remove(path);
    m_pendingDrops.clear();
}

void OutlineTreeModel::expandedPathsChanged()
{
    // An empty text never counts as equal in setExpandedHeadingPathsFromJson, so the next reload
    // parses the stored list instead of keeping the one in memory.
    m_expandedPathsJson.clear();
    m_expandedPathsDirty = true;
}

void OutlineTreeModel::beginExpandedPathsBatch()
{
    ++m_batchDepth;
}

void OutlineTreeModel::endExpandedPathsBatch()
{
    // An end without a begin is ignored and cannot take the depth below zero. In nested batches
    // only the outermost end goes on: depth 2 becomes 1 and returns, depth 1 becomes 0 and saves.
    // getExpandedIndexes, for one, runs its own batch inside that of the page's rebuild.
    if (m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    applyPendingDrops();
    if (m_expandedPathsDirty)
        saveExpandedHeadingPathsJsonInCacheDb();
}

QModelIndex OutlineTreeModel::selectedIndex()
{
    // Resolved at every call, because the path outlives a rebuild while an index may not. It is
    // invalid when the heading is gone, and the lookup can drop a path from the expanded list, so
    // this is no plain getter.
    const QModelIndex index = toModelIndex(m_selectedHeadingPath);
    if (QtLog::debugEnabled())
        QtLog::debug() << "OutlineTreeModel::selectedIndex - path="
                       << m_selectedHeadingPath.join(QStringLiteral(" / ")) << ", valid=" << index.isValid();
    return index;
}

void OutlineTreeModel::setSelectedIndex(const QModelIndex &index)
{
    // Stores and saves the path without signalling anything; a view that should show the selection
    // has to set it itself. An invalid index stores an empty path.
    m_selectedHeadingPath = toHeadingPath(index);
    saveSelectedHeadingPathJsonInCacheDb();
}

void OutlineTreeModel::addExpandedIndex(const QModelIndex &index)
{
    const QStringList path = toHeadingPath(index);
    // With the list A, B, dropping A and adding it again in one batch gives B, A, the same order
    // as without a batch.
    if (m_pendingDrops.contains(path)) {
        // Dropped earlier in this batch: gone from the list before it comes
        // back at its end.
        applyPendingDrops();
    } else if (m_expandedPathSet.contains(path)) {
        if (QtLog::debugEnabled())
            QtLog::debug() << "OutlineTreeModel::addExpandedIndex - already exists";
        return;
    }
    m_expandedHeadingPaths << path;
    m_expandedPathSet.insert(path);
    expandedPathsChanged();
    if (m_batchDepth == 0)
        saveExpandedHeadingPathsJsonInCacheDb();
    if (QtLog::debugEnabled())
        QtLog::debug() << "OutlineTreeModel::addExpandedIndex - paths=" << getExpandedHeadingPathsJson();
}

void OutlineTreeModel::removeExpandedIndex(const QModelIndex &index)
{
    dropExpandedPath(toHeadingPath(index));
}

QList<QModelIndex> OutlineTreeModel::getExpandedIndexes()
{
    // Resolving may drop paths from the list, so walk a copy; the list is
    // saved once at the end.
    beginExpandedPathsBatch();
    const QList<QStringList> paths = m_expandedHeadingPaths;
    QList<QModelIndex> indexes;
    indexes.reserve(paths.size());
    // The result has one entry for each stored path, invalid where the path led nowhere, so
    // callers must check each index.
    for (const QStringList &path : paths)
        indexes << toModelIndex(path);
    endExpandedPathsBatch();
    return indexes;
}

QModelIndex OutlineTreeModel::findModelIndex(int headingTextStart) const
{
    return findModelIndex(m_rootItem, headingTextStart);
}

QModelIndex OutlineTreeModel::findModelIndex(QStandardItem *item, int headingTextStart) const
{
    // Compares each row before its children and so finds the first match in document order. The
    // position has to be the exact start of the heading text; one in the middle of a heading finds
    // nothing.
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (child->data(HeadingTextStartRole).toInt() == headingTextStart)
            return child->index();
        const QModelIndex found = findModelIndex(child, headingTextStart);
        if (found.isValid())
            return found;
    }
    return QModelIndex();
}

std::shared_ptr<OutlineHeading> OutlineTreeModel::getHeading(const QModelIndex &index) const
{
    // An invalid index has no data and would read as section start 0, where a heading at the very
    // top of the document may begin.
    if (!index.isValid())
        return nullptr;
    const auto found = m_headingsBySectionStart.find(getSectionStart(index));
    return found == m_headingsBySectionStart.end() ? nullptr : found->second;
}

int OutlineTreeModel::getSectionStart(const QModelIndex &index) const
{
    return index.data(SectionStartRole).toInt();
}

QString OutlineTreeModel::getHeadingText(const QModelIndex &index) const
{
    return index.data(HeadingTextRole).toString();
}

int OutlineTreeModel::getSectionEnd(const QModelIndex &index) const
{
    // A section ends where the next one on its own level, or else on the nearest level above that
    // has one, begins. Say A at 0 has the single child B at 10 and is followed by C at 40: B has
    // no next sibling, A has C, so B ends at 40. For C the climb runs out and -1 says that no
    // section follows.
    for (QModelIndex current = index; current.isValid(); current = current.parent()) {
        const QModelIndex next = current.sibling(current.row() + 1, 0);
        if (next.isValid())
            return getSectionStart(next);
    }
    return -1;
}

QString OutlineTreeModel::toFullIndexPath(const QModelIndex &index) const
{
    // The third child of the first top-level row gives "0-2".
    QStringList rows;
    for (QModelIndex current = index; current.isValid(); current = current.parent())
        rows.prepend(QString::number(current.row()));
    return rows.join(QLatin1Char('-'));
}

void OutlineTreeModel::requestPair(const char *operation, const QModelIndex &selected, const QModelIndex &target,
                                   PairRequest request) const
{
    const int selectedStart = getSectionStart(selected);
    const int targetStart = getSectionStart(target);
    QtLog::debug() << "OutlineTreeModel::" << operation << " - selectedSectionStart=" << selectedStart
                   << ", targetSectionStart=" << targetStart;
    const auto source = m_headingsBySectionStart.find(selectedStart);
    const auto destination = m_headingsBySectionStart.find(targetStart);
    // Both headings must still be mapped, otherwise nothing is sent.
    if (source == m_headingsBySectionStart.end() || destination == m_headingsBySectionStart.end())
        return;
    // The request is a pointer to one of the bus's signals, which lets the four move and copy
    // operations share this lookup.
    emit(SignalBus::get()->*request)(source->second, destination->second);
}

void OutlineTreeModel::moveSectionBefore(const QModelIndex &selected, const QModelIndex &target)
{
    requestPair("moveSectionBefore", selected, target, &SignalBus::outlineMovingSectionBefore);
}

void OutlineTreeModel::moveSectionAfter(const QModelIndex &selected, const QModelIndex &target)
{
    requestPair("moveSectionAfter", selected, target, &SignalBus::outlineMovingSectionAfter);
}

void OutlineTreeModel::moveSectionInto(const QModelIndex &selected, const QModelIndex &target)
{
    requestPair("moveSectionInto", selected, target, &SignalBus::outlineMovingSectionInto);
}

void OutlineTreeModel::copySectionInto(const QModelIndex &selected, const QModelIndex &target)
{
    requestPair("copySectionInto", selected, target, &SignalBus::outlineCopyingSectionInto);
}

void OutlineTreeModel::deleteSection(const QModelIndex &selected)
{
    // Sends the request without asking the user; the question is put by OutlineDeleteDialog, which
    // emits the same signal.
    const int selectedStart = getSectionStart(selected);
    QtLog::debug() << "OutlineTreeModel::deleteSection - selectedSectionStart=" << selectedStart;
    const auto found = m_headingsBySectionStart.find(selectedStart);
    if (found != m_headingsBySectionStart.end())
        emit SignalBus::get()->outlineDeletingSection(found->second);
}

bool OutlineTreeModel::isSelfOrAncestor(const QModelIndex &item, QModelIndex index)
{
    // Climbs from the index to the top level, starting with the index itself. An invalid index,
    // standing for the root, gives false.
    for (; index.isValid(); index = index.parent()) {
        if (index == item)
            return true;
    }
    return false;
}

bool OutlineTreeModel::canMoveInsideTarget(const QModelIndex &selected, const QModelIndex &target) const
{
    if (target == selected)
        return false;
    // A section moved inside lands at least one level below the target. Below level 5 there is
    // still level 6, below level 6 Markdown has no heading.
    if (target.data(HeadingLevelRole).toInt() > 5)
        return false;
    return !isSelfOrAncestor(selected, target);
}

bool OutlineTreeModel::canMoveBeforeOrAfterTarget(const QModelIndex &selected, const QModelIndex &parent,
                                                  int row) const
{
    // The row is the one the section would be put before, and going before itself would change
    // nothing. A drop below the last child has a row past the end; its index is invalid and passes
    // this test.
    if (index(row, 0, parent) == selected)
        return false;
    // The new parent must be neither the section itself nor one of its subsections.
    return !isSelfOrAncestor(selected, parent);
}

QVariant OutlineTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QStandardItemModel::data(index, role);
    switch (role) {
    case Qt::SizeHintRole:
        return QSize(10, 20);
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The view's text and tool tip come from HeadingTextRole, the same value the paths are
        // made of.
        return QStandardItemModel::data(index, HeadingTextRole).toString();
    case Qt::DecorationRole:
        return QIcon(QStringLiteral(":/icons/empty.svg"));
    default:
        return QStandardItemModel::data(index, role);
    }
}

QStringList OutlineTreeModel::mimeTypes() const
{
    return {MIME_TYPE};
}

QMimeData *OutlineTreeModel::mimeData(const QModelIndexList &indexes) const
{
    auto *mimeData = new QMimeData();
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    for (const QModelIndex &index : indexes) {
        if (index.isValid())
            stream << getHeadingText(index);
    }
    // The format is what marks the drag as one of the outline. The texts inside are not read at
    // the drop, which takes the dragged row from the selection model's current index.
    mimeData->setData(MIME_TYPE, encoded);
    return mimeData;
}

bool OutlineTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int column,
                                       const QModelIndex &parent) const
{
    if (!data || !data->hasFormat(MIME_TYPE) || column > 0)
        return false;
    if (!m_selectionModel) {
        QtLog::critical() << "OutlineTreeModel::canDropMimeData - "
                          << "'m_selectionModel' hasn't been initialised!";
        return false;
    }
    // A drop without a parent row passes here with the indicator hidden and is then turned down by
    // dropMimeData.
    if (!parent.isValid()) {
        emit updateDropIndicator(false);
        return true;
    }
    const QModelIndex dragged = m_selectionModel->currentIndex();
    QtLog::debug() << "OutlineTreeModel::canDropMimeData - row=" << row << ", column=" << column
                   << ", parent=" << getHeadingText(parent);
    // In Qt's convention a row of -1 means a drop on the parent itself, so the section goes inside
    // it; from 0 on it names the child to drop before.
    if (row < 0) {
        const bool canMove = canMoveInsideTarget(dragged, parent);
        QtLog::debug() << "- attempt to move: canMove=" << canMove;
        emit updateDropIndicator(canMove);
    } else {
        const bool canReorder = canMoveBeforeOrAfterTarget(dragged, parent, row);
        QtLog::debug() << "- attempt to reorder: canReorder=" << canReorder;
        emit updateDropIndicator(canReorder);
    }
    // True even where the move is not allowed: here the indicator alone shows the answer.
    // dropMimeData therefore has to test again before it sends a request.
    return true;
}

bool OutlineTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                    const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    if (action == Qt::IgnoreAction)
        return true;
    if (!parent.isValid())
        return false;
    const QModelIndex dragged = m_selectionModel->currentIndex();
    QtLog::debug() << "OutlineTreeModel::dropMimeData " << QString(30, QLatin1Char('-'));
    QtLog::debug() << "OutlineTreeModel::dropMimeData - row=" << row << ", column=" << column
                   << ", parent=" << getHeadingText(parent);
    if (row < 0) {
        if (!canMoveInsideTarget(dragged, parent))
            return false;
        moveSectionInto(dragged, parent);
        return true;
    }
    if (!canMoveBeforeOrAfterTarget(dragged, parent, row))
        return false;
    // With three children, row 1 becomes "before row 1", while row 3, below the last one, has no
    // row to go before and becomes "after row 2".
    const int count = rowCount(parent);
    if (row < count)
        moveSectionBefore(dragged, index(row, 0, parent));
    else if (count > 0)
        moveSectionAfter(dragged, index(count - 1, 0, parent));
    return true;
}

Qt::DropActions OutlineTreeModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions OutlineTreeModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::ItemFlags OutlineTreeModel::flags(const QModelIndex &index) const
{
    // The root takes drops too, so that the view also asks canDropMimeData where there is no row
    // under the mouse.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Uses the flags of QAbstractItemModel and passes over those of the items, which are editable
    // by default; headings can thus not be edited in place.
    return QAbstractItemModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QHash<int, QByteArray> OutlineTreeModel::roleNames() const
{
    QHash<int, QByteArray> names = QStandardItemModel::roleNames();
    names[HeadingTextRole] = "headingText";
    names[HeadingLevelRole] = "headingLevel";
    names[HeadingTextStartRole] = "headingStart";
    names[HeadingTextEndRole] = "headingEnd";
    names[SectionStartRole] = "sectionStart";
    return names;
}
