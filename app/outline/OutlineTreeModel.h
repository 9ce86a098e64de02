#pragma once

#include "core/markdown/OutlineHeading.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStandardItemModel>
#include <QStringList>
#include <map>
#include <memory>

class AppConfigDatabase;
class QItemSelectionModel;
class SignalBus;

// The outline of the document shown in the editor: one item per heading,
// nested as the headings are. It keeps, per document, the selected and the
// expanded headings as heading paths (the heading texts from the top level
// down) in the document's row of the application database, judges drops of
// one heading onto or between others, and turns every structural edit into a
// request on the signal hub. It never rewrites the document nor reorders its
// own rows: the next heading tree it is given replaces the items. Rows that
// stand for the same headings as before stay and are updated in place (a
// pause in typing mostly moves the headings); only the rows between them
// that differ are removed and inserted.
//
// Heading paths are looked up through a table of every path that resolves,
// built anew only after rows or heading texts changed, and the expanded
// paths are mirrored in a set, so that restoring thousands of expansions
// stays linear. Between beginExpandedPathsBatch() and
// endExpandedPathsBatch() the changes to the expanded list are written to
// the database once, at the end.
class OutlineTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    enum Roles {
        HeadingTextRole = Qt::UserRole + 4,
        HeadingLevelRole,
        HeadingTextStartRole,
        HeadingTextEndRole,
        SectionStartRole,
    };

    static const QString MIME_TYPE;

    explicit OutlineTreeModel(QObject *parent = nullptr);
    ~OutlineTreeModel() override;

    QItemSelectionModel *selectionModel() const { return m_selectionModel; }
    void setSelectionModel(QItemSelectionModel *selectionModel) { m_selectionModel = selectionModel; }
    QString filePath() const { return m_filePath; }

    void updateOutlineHeadings(const QString &filePath, OutlineHeadingListPtr outlineHeadings,
                               bool outlineRefactoring);
    void rebuildOutlineTreeItems();
    QStandardItem *buildOutlineTreeItem(std::shared_ptr<OutlineHeading> heading);
    void reloadSelectedAndExpandedPaths();

    void setSelectedHeadingPathFromJson(const QString &json);
    void setExpandedHeadingPathsFromJson(const QString &json);
    QString getSelectedHeadingPathJson() const;
    QString getExpandedHeadingPathsJson() const;
    QStringList selectedHeadingPath() const { return m_selectedHeadingPath; }
    QList<QStringList> expandedHeadingPaths() const { return m_expandedHeadingPaths; }
    void saveSelectedHeadingPathJsonInCacheDb();
    void saveExpandedHeadingPathsJsonInCacheDb();

    QStringList toHeadingPath(const QModelIndex &index) const;
    QModelIndex toModelIndex(const QStringList &headingPath);
    QModelIndex selectedIndex();
    void setSelectedIndex(const QModelIndex &index);
    void addExpandedIndex(const QModelIndex &index);
    void removeExpandedIndex(const QModelIndex &index);
    QList<QModelIndex> getExpandedIndexes();
    // Changes to the expanded list made until the matching end are saved
    // once, at the end (batches nest).
    void beginExpandedPathsBatch();
    void endExpandedPathsBatch();

    QModelIndex findModelIndex(int headingTextStart) const;
    QModelIndex findModelIndex(QStandardItem *item, int headingTextStart) const;
    std::shared_ptr<OutlineHeading> getHeading(const QModelIndex &index) const;
    int getSectionStart(const QModelIndex &index) const;
    QString getHeadingText(const QModelIndex &index) const;
    int getSectionEnd(const QModelIndex &index) const;
    QString toFullIndexPath(const QModelIndex &index) const;

    void moveSectionBefore(const QModelIndex &selected, const QModelIndex &target);
    void moveSectionAfter(const QModelIndex &selected, const QModelIndex &target);
    void moveSectionInto(const QModelIndex &selected, const QModelIndex &target);
    void copySectionInto(const QModelIndex &selected, const QModelIndex &target);
    void deleteSection(const QModelIndex &selected);

    bool canMoveInsideTarget(const QModelIndex &selected, const QModelIndex &target) const;
    bool canMoveBeforeOrAfterTarget(const QModelIndex &selected, const QModelIndex &parent, int row) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void outlineTreeItemsRebuilt(const QString &filePath, bool outlineRefactoring);
    void updateDropIndicator(bool visible) const;

private:
    using PairRequest = void (SignalBus::*)(std::shared_ptr<OutlineHeading>, std::shared_ptr<OutlineHeading>);
    // Sends the request with the two mapped headings; nothing (after the
    // debug line) when either is not in the heading map.
    void requestPair(const char *operation, const QModelIndex &selected, const QModelIndex &target,
                     PairRequest request) const;
    // The index itself or one of its ancestors is the item.
    static bool isSelfOrAncestor(const QModelIndex &item, QModelIndex index);
    void saveHeadingPathJson(bool selected);
    // Fills m_itemsByPath when the items changed since it was last filled.
    void ensureItemsByPath();
    void addResolvableChildren(QStandardItem *item);
    // Makes the item's rows those of the headings, keeping and updating in
    // place the rows that stand for the same headings.
    void updateChildItems(QStandardItem *parent, const OutlineHeadingList &headings);
    // Gives the item the heading's values without announcing them; returns
    // the roles that changed.
    QVector<int> updateItem(QStandardItem *item, const OutlineHeading &heading);
    // Enters the heading in the heading map under its section start.
    void mapHeading(const std::shared_ptr<OutlineHeading> &heading);
    // Removes every occurrence of the path from the expanded list and saves
    // it (at the batch's end inside a batch).
    void dropExpandedPath(const QStringList &path);
    void applyPendingDrops();
    void expandedPathsChanged();

    QItemSelectionModel *m_selectionModel = nullptr;
    QStandardItem *m_rootItem;
    AppConfigDatabase *m_appConfigDb;
    QString m_filePath;
    OutlineHeadingListPtr m_outlineHeadings;
    std::map<int, std::shared_ptr<OutlineHeading>> m_headingsBySectionStart;
    // The last tree's map while the next one is built.
    std::map<int, std::shared_ptr<OutlineHeading>> m_spareHeadingEntries;
    QStringList m_selectedHeadingPath;
    QList<QStringList> m_expandedHeadingPaths;
    // The same paths, for membership tests.
    QSet<QStringList> m_expandedPathSet;
    // The JSON text the expanded list was last read from or written as;
    // empty when the list changed since.
    QString m_expandedPathsJson;
    // The item a path resolves to, one step at a time: the item under a
    // parent (null for the top level) that stands for a heading text there.
    QHash<QPair<QStandardItem *, QString>, QStandardItem *> m_itemsByPath;
    bool m_itemsByPathValid = false;
    int m_batchDepth = 0;
    bool m_expandedPathsDirty = false;
    QSet<QStringList> m_pendingDrops;
};
