#pragma once

#include "app/editing/OpenFileItem.h"

#include <QAbstractListModel>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>

class ProjectFile;
class ProjectsTreeModel;

// The documents open in the central workspace's tabs, in tab order (at most
// MAX_ITEMS; opening one more closes the oldest). Each document is mirrored
// into its row of the application database's project_files table, so the
// open documents, the one being edited and each one's cursor, selection and
// scroll survive a restart; every such change asks for a backup. The welcome
// tab is a row like the others but is never stored.
//
// Rows are only appended and removed; countChanged() follows every insertion
// or removal.
class OpenFilesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum OpenFileItemRole {
        ItemTextRole = 257,
        ItemValueRole,
        ItemIconFileRole,
        EditingRole,
        CursorPositionRole,
        SelectionStartRole,
        SelectionEndRole,
        ScrollContentYRole
    };
    static const int MAX_ITEMS = 15;
    // The delay of a document's database write after it was opened.
    static const int STORE_DELAY_MS = 50;
    // How long a document's file may stay away before its tab is decided
    // on: a checkout deletes a file and writes it again at once.
    static const int GONE_FILE_WAIT_MS = 500;

    // What becomes of a tab whose file another program deleted, or moved
    // where no notice follows it: closed, kept open, or taken along to the
    // file's new path.
    struct GoneFile
    {
        enum Fate { Close, Keep, MoveTo };
        Fate fate = Close;
        QString newPath;
    };
    using GoneFileCheck = std::function<GoneFile(const QString &path)>;
    // Asked before tabs close, with the documents' paths: whether they may.
    using ClosingCheck = std::function<bool(const QStringList &paths)>;

    OpenFilesModel(ProjectsTreeModel *projectsTreeModel, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return m_items.size(); }
    // Opens a document (or the welcome tab); the row of an item with that
    // value when it is open already.
    int addItem(const QString &text, const QString &value, const QString &iconFile);
    int addItem(const OpenFileItem &item);
    // The item of a stored row, appended without a database write.
    int addProjectFile(const ProjectFile &projectFile);
    int updateItem(int row, const QString &text, const QString &value, const QString &iconFile);
    void setItemText(int row, const QString &text);

    int indexOfItemValue(const QString &value) const;
    QString itemValueOfIndex(int row) const;
    QString itemIconFileOfIndex(int row) const;
    int cursorPositionOfIndex(int row) const;
    int selectionStartOfIndex(int row) const;
    int selectionEndOfIndex(int row) const;
    int scrollContentYOfIndex(int row) const;
    OpenFileItem getItemByIndex(int row) const;
    int editingIndex() const;

    // Closing tabs: the closing check decides first, for all of them at
    // once; false when it kept them open (nothing closed).
    bool removeByIndex(int row);
    bool removeOthersExceptIndex(int row);
    bool removeOthersExceptItemValue(const QString &value);
    bool clearItems();
    // The documents of the projects (being closed).
    bool removeFilesByProjectPaths(const QStringList &projectPaths);
    bool removeFilesByProjectPath(const QString &projectPath) { return removeFilesByProjectPaths({projectPath}); }
    // Closes the tab of a document whose file is gone (deleted in the
    // projects tree, or by another program with nothing left unsaved):
    // without the closing check.
    void removeByItemValue(const QString &value);
    void markAsEditing(int row);
    void saveFileStatus(const QString &filePath, int cursorPosition, int selectionStart, int selectionEnd,
                        int scrollContentY);
    // Decides the fate of a tab whose file another program deleted, once
    // the file had GONE_FILE_WAIT_MS to come back (the workspace, which
    // knows the editors' text, sets it; it is asked whether the file is back
    // or not). Without one the default holds: a file that is back keeps its
    // tab, a gone one closes it.
    void setGoneFileCheck(const GoneFileCheck &check) { m_goneFileCheck = check; }
    // The wait before a deleted file's tab is decided on; tests change it.
    void setGoneFileWait(int milliseconds) { m_goneFileWaitMs = milliseconds; }
    // Every way tabs close but a gone file's asks it first (the workspace,
    // which holds the editors, writes their text and asks the writer about
    // any that cannot be written). Without one, tabs close.
    void setClosingCheck(const ClosingCheck &check) { m_closingCheck = check; }

signals:
    void countChanged();
    // The document of a row was renamed or moved (the row's path changes
    // right after): its editor goes with it.
    void itemMoved(int row, const QString &oldPath, const QString &newPath);

private slots:
    void onFileRenamed(const QString &oldPath, const QString &newPath);
    void onFilesDeleted(const QStringList &filePaths);
    void onFilesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder);
    void onFilesMovedBefore(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    void onFilesMovedAfter(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath);
    void onFileRenamedExternally(const QString &fromFilePath, const QString &toFilePath);
    void onFileDeletedExternally(const QString &filePath);

private:
    bool isRow(int row) const { return row >= 0 && row < m_items.size(); }
    bool mayClose(const QStringList &paths) const;
    void removeRow(int row);
    void storeOpenedLater(const QString &name, const QString &fullPath);
    void storeClosed(const QString &fullPath);
    void setItemPath(int row, const QString &path, bool renameTab);
    void decideGoneFile(const QString &path);

    ProjectsTreeModel *m_projectsTreeModel;
    QList<OpenFileItem> m_items;
    GoneFileCheck m_goneFileCheck;
    int m_goneFileWaitMs = GONE_FILE_WAIT_MS;
    // Documents whose file is gone, waiting for it to come back.
    QSet<QString> m_awaitedFiles;
    ClosingCheck m_closingCheck;
};
