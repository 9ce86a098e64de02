/*
 * Holds the open documents as rows of a list model and mirrors their state into the project file
 * records of the database. Opening adds a row at once and writes its record after a delay; closing
 * updates the record first and then drops the row. Closing by row, by project or in bulk asks
 * mayClose() before anything changes, while removeByItemValue() does not ask. Renames and moves
 * end in setItemPath(), which gives a row its new key in place. A file deleted externally gets a
 * waiting time before decideGoneFile() moves, keeps or closes its tab.
 */
#include "app/editing/OpenFilesModel.h"

#include "app/projects/ProjectNodeItem.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectFile.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "utils/QtLog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

OpenFilesModel::OpenFilesModel(ProjectsTreeModel *projectsTreeModel, QObject *parent)
    : QAbstractListModel(parent)
    , m_projectsTreeModel(projectsTreeModel)
{
    BackgroundTask *task = BackgroundTask::get();
    connect(task, &BackgroundTask::fileRenamed, this, &OpenFilesModel::onFileRenamed);
    connect(task, &BackgroundTask::filesDeleted, this, &OpenFilesModel::onFilesDeleted);
    connect(task, &BackgroundTask::filesMovedInto, this, &OpenFilesModel::onFilesMovedInto);
    connect(task, &BackgroundTask::filesMovedBefore, this, &OpenFilesModel::onFilesMovedBefore);
    connect(task, &BackgroundTask::filesMovedAfter, this, &OpenFilesModel::onFilesMovedAfter);
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::fileRenamedExternally, this, &OpenFilesModel::onFileRenamedExternally);
    connect(bus, &SignalBus::fileDeletedExternally, this, &OpenFilesModel::onFileDeletedExternally);
    // The moves the files themselves proved, once the changes settled.
    if (m_projectsTreeModel)
        connect(m_projectsTreeModel, &ProjectsTreeModel::rowsReconciled, this,
                [this](const QString &, const QMap<QString, QString> &moves) {
                    // A reconciliation without proven moves leaves the tabs alone. The target
                    // folder can be empty because the slot works from the map alone.
                    if (!moves.isEmpty())
                        onFilesMovedInto(moves, QString());
                });
}

int OpenFilesModel::rowCount(const QModelIndex &) const
{
    return m_items.size();
}

QVariant OpenFilesModel::data(const QModelIndex &index, int role) const
{
    if (!isRow(index.row()))
        return QVariant();
    const OpenFileItem &item = m_items.at(index.row());
    switch (role) {
    case ItemValueRole:
        return item.itemValue();
    case ItemIconFileRole:
        return item.itemIconFile();
    case EditingRole:
        return item.editing();
    case CursorPositionRole:
        return item.cursorPosition();
    case SelectionStartRole:
        return item.selectionStart();
    case SelectionEndRole:
        return item.selectionEnd();
    case ScrollContentYRole:
        return item.scrollContentY();
    // Any role not listed above lands here, ItemTextRole among them.
    default:
        return item.itemText();
    }
}

QHash<int, QByteArray> OpenFilesModel::roleNames() const
{
    // Delegates refer to the roles by these names, so changing one breaks the views that use it.
    return {{ItemTextRole, "itemText"},
            {ItemValueRole, "itemValue"},
            {ItemIconFileRole, "itemIconFile"},
            {EditingRole, "editing"},
            {CursorPositionRole, "cursorPosition"},
            {SelectionStartRole, "selectionStart"},
            {SelectionEndRole, "selectionEnd"},
            {ScrollContentYRole, "scrollContentY"}};
}

void OpenFilesModel::storeOpenedLater(const QString &name, const QString &fullPath)
{
    // Filled now and shared with the timer's lambda, so the time last opened is that of the
    // request, not of the delayed write.
    auto record = std::make_shared<ProjectFile>(QString());
    record->setName(name);
    record->setFullPath(fullPath);
    record->setOpened(true);
    record->setRecent(true);
    record->setLastOpened(QDateTime::currentDateTime());
    // With this as context the timer is dropped if the model is destroyed first. The row need not
    // exist yet when this is scheduled: addItem() appends it afterwards, well before the event
    // loop runs the lambda.
    QTimer::singleShot(STORE_DELAY_MS, this, [this, record]() {
        // Closed again before this write: stored as closed, not reopened at
        // the next start.
        record->setOpened(indexOfItemValue(record->fullPath()) >= 0);
        AppConfigDatabase::instance()->projectFileDao.addOrUpdate(*record);
        emit SignalBus::get()->backupRequested();
    });
}

void OpenFilesModel::storeClosed(const QString &fullPath)
{
    const ProjectFileDao &dao = AppConfigDatabase::instance()->projectFileDao;
    ProjectFile stored = dao.findByFullPath(fullPath);
    // A path without a record is left alone, so closing does not create one.
    if (!stored.isValid())
        return;
    stored.setOpened(false);
    // Cleared together with the opened flag, so a closed document is not still recorded as the one
    // being edited.
    stored.setEditing(false);
    dao.update(stored);
}

int OpenFilesModel::addItem(const QString &text, const QString &value, const QString &iconFile)
{
    // Opening a path that already has a row gives that row back and leaves its text, icon and
    // record as they are.
    const int existing = indexOfItemValue(value);
    if (existing >= 0)
        return existing;
    // The welcome tab stands for no file, so it gets a row but no record. It is also the one case
    // where the given icon is used; a document's icon is worked out in addProjectFile().
    if (value == OpenFileItem::WELCOME_PAGE)
        return addItem(OpenFileItem(text, value, iconFile));

    QElapsedTimer timer;
    timer.start();
    storeOpenedLater(text, value);
    QtLog::debug() << "OpenFilesModel::addItem - spent " << timer.elapsed() << " milliseconds to prepare file item";
    ProjectFile record(value);
    record.setName(text);
    const int row = addProjectFile(record);
    QtLog::debug() << "OpenFilesModel::addItem - spent " << timer.elapsed() << " milliseconds to add file item to UI";
    return row;
}

int OpenFilesModel::addItem(const OpenFileItem &item)
{
    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(item);
    endInsertRows();
    // The oldest goes, unless its text could not be written and the writer
    // keeps it.
    if (m_items.size() > MAX_ITEMS)
        removeByIndex(0);
    emit countChanged();
    // Read after the trim, because dropping row 0 moves the new row up by one: added at index
    // MAX_ITEMS, it ends at MAX_ITEMS - 1. If the close was refused, the list stays one over the
    // limit.
    return m_items.size() - 1;
}

int OpenFilesModel::addProjectFile(const ProjectFile &projectFile)
{
    // Appends without looking for a row with the same path; addItem() makes that check before it
    // calls here.
    const QString path = projectFile.fullPath();
    const int nodeType = ProjectNodeType::getTypeByFileName(path);
    // Without a tree model both flags are false and the icon follows from the file name's type
    // alone.
    const bool draft = m_projectsTreeModel && m_projectsTreeModel->isDraft(path);
    const bool unlisted = m_projectsTreeModel && m_projectsTreeModel->isUnlisted(path);
    OpenFileItem item(projectFile.name(), path,
                      ProjectNodeItem::getIconPathByNodeType(nodeType, false, draft, unlisted));
    // The editing flag and positions are copied before the insertion, so views see the complete
    // item from the start.
    item.setEditing(projectFile.editing());
    item.setCursorPosition(projectFile.cursorPosition());
    item.setSelectionStart(projectFile.selectionStart());
    item.setSelectionEnd(projectFile.selectionEnd());
    item.setScrollContentY(projectFile.scrollContentY());
    return addItem(item);
}

int OpenFilesModel::updateItem(int row, const QString &text, const QString &value, const QString &iconFile)
{
    if (!isRow(row))
        return -1;
    // Text, key and icon are replaced; the editing flag and the cursor, selection and scroll
    // positions stay with the row.
    OpenFileItem &item = m_items[row];
    item.setItemText(text);
    item.setItemValue(value);
    item.setItemIconFile(iconFile);
    if (value != OpenFileItem::WELCOME_PAGE)
        storeOpenedLater(text, value);
    // Sent without a role list, which tells views that any role may have changed.
    emit dataChanged(index(row), index(row));
    return row;
}

void OpenFilesModel::setItemText(int row, const QString &text)
{
    if (!isRow(row))
        return;
    // Changes the shown row; nothing is written to the database.
    m_items[row].setItemText(text);
    emit dataChanged(index(row), index(row));
}

int OpenFilesModel::indexOfItemValue(const QString &value) const
{
    // Exact comparison from the front, so the first match wins. Callers that remove or insert rows
    // must search again, since indexes shift.
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).itemValue() == value)
            return row;
    }
    return -1;
}

QString OpenFilesModel::itemValueOfIndex(int row) const
{
    return isRow(row) ? m_items.at(row).itemValue() : QString();
}

QString OpenFilesModel::itemIconFileOfIndex(int row) const
{
    return isRow(row) ? m_items.at(row).itemIconFile() : QString();
}

int OpenFilesModel::cursorPositionOfIndex(int row) const
{
    // A row outside the list gives 0, which is also an item's default, so the result does not show
    // whether the row exists.
    return isRow(row) ? m_items.at(row).cursorPosition() : 0;
}

int OpenFilesModel::selectionStartOfIndex(int row) const
{
    return isRow(row) ? m_items.at(row).selectionStart() : 0;
}

int OpenFilesModel::selectionEndOfIndex(int row) const
{
    return isRow(row) ? m_items.at(row).selectionEnd() : 0;
}

int OpenFilesModel::scrollContentYOfIndex(int row) const
{
    return isRow(row) ? m_items.at(row).scrollContentY() : 0;
}

OpenFileItem OpenFilesModel::getItemByIndex(int row) const
{
    // The default item has empty text and value, so isValid() is false for a missing row.
    return isRow(row) ? m_items.at(row) : OpenFileItem();
}

int OpenFilesModel::editingIndex() const
{
    // markAsEditing() leaves one row flagged, so the first one found is the answer; -1 means that
    // no row is flagged.
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row).editing())
            return row;
    }
    return -1;
}

bool OpenFilesModel::mayClose(const QStringList &paths) const
{
    // The welcome tab has no text to lose and is left out: closing it together with a.md asks
    // about a.md alone.
    QStringList documents;
    for (const QString &path : paths) {
        if (path != OpenFileItem::WELCOME_PAGE)
            documents << path;
    }
    // The order matters: with no documents, or with no check installed, closing is allowed without
    // a call. Otherwise the check gets the documents together and answers once for the whole list.
    return documents.isEmpty() || !m_closingCheck || m_closingCheck(documents);
}

bool OpenFilesModel::removeByIndex(int row)
{
    if (!isRow(row))
        return false;
    // Taken as a copy, since the row itself may be gone after the check.
    const QString value = m_items.at(row).itemValue();
    if (!mayClose({value}))
        return false;
    // The check may have let events through: the row is found again.
    row = indexOfItemValue(value);
    if (isRow(row))
        removeRow(row);
    // Also true when the row vanished during the check, as the document is closed either way.
    // False means a bad row or a refusal.
    return true;
}

void OpenFilesModel::removeRow(int row)
{
    // Asks nobody and expects a valid row; callers settle both first. The path is copied because
    // the item is destroyed below.
    const QString path = m_items.at(row).itemValue();
    if (path != OpenFileItem::WELCOME_PAGE) {
        // A delayed write from storeOpenedLater() may still be pending. It looks for the row when
        // it runs, finds none and stores the document as closed too.
        storeClosed(path);
        emit SignalBus::get()->backupRequested();
    }
    // Must come before the item is taken out, so that views can still match their rows to the old
    // list.
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void OpenFilesModel::removeByItemValue(const QString &value)
{
    // Searched again after each removal because the rows shift; it ends when no row has the path,
    // and a path that is not open does nothing.
    for (int row = indexOfItemValue(value); row >= 0; row = indexOfItemValue(value))
        removeRow(row);
}

bool OpenFilesModel::removeOthersExceptIndex(int row)
{
    if (!isRow(row))
        return false;
    // The kept document is remembered by path, because its row number may no longer fit after the
    // check.
    const QString keptValue = m_items.at(row).itemValue();
    QStringList others;
    for (const OpenFileItem &item : qAsConst(m_items)) {
        if (item.itemValue() != keptValue)
            others << item.itemValue();
    }
    if (!mayClose(others))
        return false;
    // The check may have let events through: the row is found again.
    row = indexOfItemValue(keptValue);
    // The document to keep was closed during the check, so the others are left open.
    if (!isRow(row))
        return false;
    const OpenFileItem kept = m_items.at(row);
    if (kept.isWelcomePage()) {
        // The welcome tab has no row to keep: close the others' rows one by one.
        for (const OpenFileItem &item : qAsConst(m_items)) {
            if (!item.isWelcomePage())
                storeClosed(item.itemValue());
        }
    } else {
        // One call covers the other records, in place of a lookup and an update for each.
        AppConfigDatabase::instance()->projectFileDao.setOnlyOneOpenedByFullPath(kept.itemValue());
    }
    emit SignalBus::get()->backupRequested();
    // Rows are removed as contiguous ranges, so the kept row splits the work in two. With five
    // rows and row 2 kept, rows 0 and 1 go first, the kept row becomes row 0, and then rows 1 and
    // 2 go.
    if (row > 0) {
        beginRemoveRows(QModelIndex(), 0, row - 1);
        m_items.erase(m_items.begin(), m_items.begin() + row);
        endRemoveRows();
    }
    if (m_items.size() > 1) {
        beginRemoveRows(QModelIndex(), 1, m_items.size() - 1);
        m_items.erase(m_items.begin() + 1, m_items.end());
        endRemoveRows();
    }
    emit countChanged();
    return true;
}

bool OpenFilesModel::removeOthersExceptItemValue(const QString &value)
{
    const int row = indexOfItemValue(value);
    // A path that is not open gives false without asking the check.
    return row >= 0 && removeOthersExceptIndex(row);
}

bool OpenFilesModel::clearItems()
{
    if (m_items.isEmpty())
        return true;
    QStringList paths;
    for (const OpenFileItem &item : qAsConst(m_items))
        paths << item.itemValue();
    // Asked before any record is written, so a refusal leaves rows and database as they were.
    if (!mayClose(paths))
        return false;
    // The check may have let events through that emptied the list; the range 0 to -1 below would
    // then be invalid.
    if (m_items.isEmpty())
        return true;
    for (const OpenFileItem &item : qAsConst(m_items)) {
        if (!item.isWelcomePage())
            storeClosed(item.itemValue());
    }
    emit SignalBus::get()->backupRequested();
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    m_items.clear();
    endRemoveRows();
    emit countChanged();
    return true;
}

bool OpenFilesModel::removeFilesByProjectPaths(const QStringList &projectPaths)
{
    QStringList inside;
    for (const OpenFileItem &item : qAsConst(m_items)) {
        for (const QString &projectPath : projectPaths) {
            if (FileUtils::isParent(projectPath, item.itemValue())) {
                inside << item.itemValue();
                // One match is enough: a document below two of the given folders, such as a
                // project and one nested in it, is listed once.
                break;
            }
        }
    }
    // Nothing open there counts as success, and the check is not asked.
    if (inside.isEmpty())
        return true;
    // One question for the whole set, so either the listed documents close or none does.
    if (!mayClose(inside))
        return false;
    // Removed by path rather than by row: each removal shifts the rows, and some may have gone
    // during the check.
    for (const QString &path : qAsConst(inside))
        removeByItemValue(path);
    return true;
}

void OpenFilesModel::markAsEditing(int row)
{
    if (!isRow(row))
        return;
    // One pass sets the flag on the given row and clears it on the rest, which is what
    // editingIndex() relies on.
    for (int each = 0; each < m_items.size(); ++each)
        m_items[each].setEditing(each == row);
    AppConfigDatabase::instance()->projectFileDao.setOnlyOneEditingByFullPath(m_items.at(row).itemValue());
    emit SignalBus::get()->backupRequested();
}

void OpenFilesModel::saveFileStatus(const QString &filePath, int cursorPosition, int selectionStart,
                                    int selectionEnd, int scrollContentY)
{
    const int row = indexOfItemValue(filePath);
    // A document closed in the meantime has no row, and its status is dropped.
    if (row < 0)
        return;
    // Returns before row and record are touched, so no record is created for a file that has gone.
    if (!QFileInfo::exists(filePath)) {
        QtLog::debug() << "OpenFilesModel::saveFileStatus - no need to save "
                       << "because file doesn't exist any more: filePath=" << filePath;
        return;
    }
    OpenFileItem &item = m_items[row];
    item.setCursorPosition(cursorPosition);
    item.setSelectionStart(selectionStart);
    item.setSelectionEnd(selectionEnd);
    item.setScrollContentY(scrollContentY);

    const ProjectFileDao &dao = AppConfigDatabase::instance()->projectFileDao;
    ProjectFile stored = dao.findByFullPath(filePath);
    // Noted before the record is filled in, so that the new name and path cannot sway the choice
    // between update and insert below.
    const bool existing = stored.isValid();
    // The record can be missing while the delayed write of storeOpenedLater() is still pending.
    if (!existing) {
        stored = ProjectFile(QString());
        // The last path segment as it is: read as an address, a '#' or '?' in
        // the name would cut it short.
        stored.setName(QFileInfo(filePath).fileName());
        stored.setFullPath(filePath);
    }
    stored.setCursorPosition(cursorPosition);
    stored.setSelectionStart(selectionStart);
    stored.setSelectionEnd(selectionEnd);
    stored.setScrollContentY(scrollContentY);
    if (existing)
        dao.update(stored);
    else
        dao.insert(stored);
    emit SignalBus::get()->backupRequested();
}

// ---- Renamed, moved and deleted files ----

void OpenFilesModel::setItemPath(int row, const QString &path, bool renameTab)
{
    OpenFileItem &item = m_items[row];
    // Kept because itemMoved reports both paths. The row must be a valid one; the callers have
    // just found it.
    const QString oldPath = item.itemValue();
    item.setItemValue(path);
    // Emitted after the row has its new key, so a listener that looks up the new path finds it. An
    // unchanged path is not reported as a move.
    if (oldPath != path)
        emit itemMoved(row, oldPath, path);
    // True when the file itself was renamed or moved. For a document inside a moved folder the
    // file name is the same, so its tab text is left alone.
    if (renameTab)
        item.setItemText(QFileInfo(path).fileName());
    emit dataChanged(index(row), index(row));
    emit SignalBus::get()->updatingWindowTitle();
}

void OpenFilesModel::onFileRenamed(const QString &oldPath, const QString &newPath)
{
    // Base for carrying documents below a renamed folder: with /n/old renamed to /n/new,
    // /n/old/sub/a.md is relative sub/a.md and becomes /n/new/sub/a.md.
    const QDir oldDir(oldPath);
    for (int row = 0; row < m_items.size(); ++row) {
        const QString path = m_items.at(row).itemValue();
        // An exact match means the path is a document, which has nothing below it, so the search
        // ends. A folder's rename goes through the rest of the rows.
        if (path == oldPath) {
            setItemPath(row, newPath, true);
            return;
        }
        // Inside a renamed folder: the same place below its new name.
        if (FileUtils::isParent(oldPath, path))
            setItemPath(row, QDir(newPath).filePath(oldDir.relativeFilePath(path)), false);
    }
}

void OpenFilesModel::onFileRenamedExternally(const QString &fromFilePath, const QString &toFilePath)
{
    // One name gone and one come is only a guess at a rename (an editor's
    // backup, a checkout that drops one note and adds another read the
    // same): the tab goes only where the file is shown to have gone, and
    // meanwhile waits for its file as for one deleted.
    Q_UNUSED(toFilePath)
    onFileDeletedExternally(fromFilePath);
}

void OpenFilesModel::onFilesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &)
{
    for (int row = 0; row < m_items.size(); ++row) {
        const QString path = m_items.at(row).itemValue();
        // A path's own entry goes before that of a folder above it, and the tab text is taken anew
        // because the name may have changed with the move.
        if (filePathsMap.contains(path)) {
            setItemPath(row, filePathsMap.value(path), true);
            continue;
        }
        for (auto moved = filePathsMap.constBegin(); moved != filePathsMap.constEnd(); ++moved) {
            if (FileUtils::isParent(moved.key(), path)) {
                // With /a mapped to /b/a, the document /a/x/n.md becomes /b/a/x/n.md.
                setItemPath(row, QDir(moved.value()).filePath(QDir(moved.key()).relativeFilePath(path)), false);
                // The path read above is out of date once the row has moved; a further match would
                // work from the old place.
                break;
            }
        }
    }
}

void OpenFilesModel::onFilesMovedBefore(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath)
{
    // The place among siblings means nothing to the tabs; the map already holds the new paths.
    onFilesMovedInto(filePathsMap, QFileInfo(targetFilePath).absolutePath());
}

void OpenFilesModel::onFilesMovedAfter(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath)
{
    onFilesMovedInto(filePathsMap, QFileInfo(targetFilePath).absolutePath());
}

void OpenFilesModel::onFilesDeleted(const QStringList &filePaths)
{
    // Collected first and removed afterwards, because removing rows inside the loop would change
    // the list being walked.
    QStringList closing;
    for (const QString &deleted : filePaths) {
        // Added whether or not it is open. A path without a row, or one listed twice through its
        // folder, is harmless, since removeByItemValue() then finds nothing.
        closing << deleted;
        for (const OpenFileItem &item : qAsConst(m_items)) {
            if (FileUtils::isParent(deleted, item.itemValue()))
                closing << item.itemValue();
        }
    }
    // Closed without asking mayClose(): the files have already been deleted.
    for (const QString &path : qAsConst(closing))
        removeByItemValue(path);
}

void OpenFilesModel::onFileDeletedExternally(const QString &filePath)
{
    // Another program deleted the file or the folder holding it, moved it
    // where no notice follows it, or deleted it to write it again at once
    // (as a checkout does). Each open document there is decided on once its
    // file has had a moment to come back, by its path: rows may go meanwhile.
    for (const OpenFileItem &item : qAsConst(m_items)) {
        const QString path = item.itemValue();
        if (item.isWelcomePage() || (path != filePath && !FileUtils::isParent(filePath, path))
            || m_awaitedFiles.contains(path))
            continue;
        // A second notice for the same path during the wait, for instance for its folder, neither
        // starts another timer nor extends the first.
        m_awaitedFiles.insert(path);
        QTimer::singleShot(m_goneFileWaitMs, this, [this, path]() {
            // Taken out before the decision, so that a later deletion of the same file starts a
            // new wait.
            m_awaitedFiles.remove(path);
            decideGoneFile(path);
        });
    }
}

void OpenFilesModel::decideGoneFile(const QString &path)
{
    // The tab was closed or given another path during the wait, so nothing is left to decide.
    if (indexOfItemValue(path) < 0)
        return;
    GoneFile answer;
    // An installed check decides alone. Without one, a file that is back on disk keeps its tab,
    // and otherwise the answer stays as it was built.
    if (m_goneFileCheck)
        answer = m_goneFileCheck(path);
    else if (QFileInfo::exists(path))
        answer.fate = GoneFile::Keep;
    // The check runs outside this class and may change the rows, so the earlier search is not
    // relied on.
    const int now = indexOfItemValue(path);
    if (now < 0)
        return;
    switch (answer.fate) {
    case GoneFile::MoveTo:
        QtLog::info() << "OpenFilesModel::onFileDeletedExternally - moved from " << path << " to " << answer.newPath;
        // The document itself moved, so the tab takes the new file's name.
        setItemPath(now, answer.newPath, true);
        break;
    case GoneFile::Keep:
        QtLog::info() << "OpenFilesModel::onFileDeletedExternally - kept open: " << path;
        break;
    case GoneFile::Close:
        removeByItemValue(path);
        break;
    }
}
