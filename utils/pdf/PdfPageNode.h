#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class PdfXrefTable;

// One node of a file's page tree: an inner "Pages" node with its kids, or a
// page. A node owns its kids; the parent link does not own.
class PdfPageNode
{
public:
    // The deepest nesting of page-tree nodes that is read; deeper kids are left
    // out and the tree counts as damaged.
    static const int MAX_DEPTH = 64;

    int objectId() const { return m_objectId; }
    QString typeName() const { return m_typeName; }
    int pageCount() const { return m_pageCount; }
    PdfPageNode *parent() const { return m_parent; }
    const std::vector<std::unique_ptr<PdfPageNode>> &kids() const { return m_kids; }

    // Fills the node from its object's bytes and builds the nodes below it,
    // looking the kids up in the table. A kid that is already in the tree (a
    // cycle, or a page named twice) or lies deeper than MAX_DEPTH is not read
    // again; the root then reports isDamaged().
    void fromByteArray(const QByteArray &pdf, const PdfXrefTable &table, const QByteArray &objectBytes);
    // The same with the kids' bytes from readObject (object number to the
    // object's bytes, empty when there is no such object), for a file that is
    // not held in memory.
    using ObjectReader = std::function<QByteArray(int objectId)>;
    void fromObjects(const ObjectReader &readObject, const QByteArray &objectBytes);

    // Object number of the page with that number counted from 1, looked up
    // through the page counts of the inner nodes; 0 when there is no such page.
    int findObjectId(int pageNumber) const;

    // True when reading met a cycle, a repeated node or a too deep nesting.
    bool isDamaged() const { return m_damaged; }

private:
    void fill(const ObjectReader &readObject, const QByteArray &objectBytes, QSet<int> &visited, int depth,
              bool *damaged);
    int findObjectId(int pageNumber, int &total) const;

    int m_objectId = 0;
    QString m_typeName;
    PdfPageNode *m_parent = nullptr;
    std::vector<std::unique_ptr<PdfPageNode>> m_kids;
    int m_pageCount = 0;
    bool m_damaged = false;
};
