/*
 * Builds a page tree by matching patterns in the text of its objects, then finds a page's object
 * number by its position. Both loaders run fill(), which descends from the root with one visited
 * set and one damage flag for the whole tree; the flag is stored only in the node the load began
 * at.
 */
#include "utils/pdf/PdfPageNode.h"

#include "utils/pdf/PdfUtils.h"
#include "utils/pdf/PdfXrefTable.h"

#include <QRegularExpression>

void PdfPageNode::fromByteArray(const QByteArray &pdf, const PdfXrefTable &table, const QByteArray &objectBytes)
{
    fromObjects([&](int objectId) { return PdfUtils::parseObjectByteArray(pdf, table.findObjectOffset(objectId)); },
                objectBytes);
}

void PdfPageNode::fromObjects(const ObjectReader &readObject, const QByteArray &objectBytes)
{
    QSet<int> visited;
    bool damaged = false;
    fill(readObject, objectBytes, visited, 0, &damaged);
    m_damaged = damaged;
}

void PdfPageNode::fill(const ObjectReader &readObject, const QByteArray &objectBytes, QSet<int> &visited, int depth,
                       bool *damaged)
{
    static const QRegularExpression headerPattern(QStringLiteral("([\\d]+) 0 obj"));
    static const QRegularExpression typePattern(QStringLiteral("/Type\\s*/([^\\s/]+)"));
    static const QRegularExpression countPattern(QStringLiteral("/Count\\s+(\\d+)"));
    static const QRegularExpression kidsPattern(QStringLiteral("/Kids\\s*\\[([^\\[\\]]+)\\]"));
    static const QRegularExpression referencePattern(QStringLiteral("(\\d+) 0 R"));

    const int nul = objectBytes.indexOf('\0');
    const QString text = QString::fromLatin1(nul < 0 ? objectBytes : objectBytes.left(nul));

    const QRegularExpressionMatch header = headerPattern.match(text);
    if (header.hasMatch())
        m_objectId = int(header.captured(1).toUInt());
    // Marked before the kids are read, so that a kid naming this node or one above it is caught as
    // a cycle.
    if (m_objectId > 0)
        visited.insert(m_objectId);

    const QRegularExpressionMatch type = typePattern.match(text);
    // An object without a type keeps an empty type name; as a kid it stays in the tree and
    // findObjectId() counts it as one page.
    if (!type.hasMatch())
        return;
    m_typeName = type.captured(1);
    if (m_typeName != QLatin1String("Pages"))
        return;

    const QRegularExpressionMatch count = countPattern.match(text);
    if (count.hasMatch())
        m_pageCount = count.captured(1).toInt();

    const QRegularExpressionMatch kids = kidsPattern.match(text);
    if (!kids.hasMatch())
        return;
    QRegularExpressionMatchIterator references = referencePattern.globalMatch(kids.captured(1));
    while (references.hasNext()) {
        const int kidId = references.next().captured(1).toInt();
        // With MAX_DEPTH 64 a node at depth 64 is still read, but its kids, at depth 65, are left
        // out.
        if (visited.contains(kidId) || depth + 1 > MAX_DEPTH) {
            *damaged = true;
            continue;
        }
        auto kid = std::make_unique<PdfPageNode>();
        // The plain pointer stays valid while m_kids grows, since the nodes themselves are on the
        // heap and do not move.
        kid->m_parent = this;
        kid->fill(readObject, readObject(kidId), visited, depth + 1, damaged);
        m_kids.push_back(std::move(kid));
    }
}

int PdfPageNode::findObjectId(int pageNumber) const
{
    int total = 0;
    return findObjectId(pageNumber, total);
}

// total is the number of pages before the current kid and is carried down into the subtree. With
// kids of 3 pages, a single page and 4 pages, page 6 passes the first (total 3) and the second
// (total 4), then enters the third, as 6 <= 4 + 4, where the second page brings total to 6.
int PdfPageNode::findObjectId(int pageNumber, int &total) const
{
    if (pageNumber < 1)
        return 0;
    for (const std::unique_ptr<PdfPageNode> &kid : m_kids) {
        if (kid->m_typeName == QLatin1String("Pages")) {
            if (pageNumber <= total + kid->m_pageCount)
                return kid->findObjectId(pageNumber, total);
            total += kid->m_pageCount;
        } else {
            total += 1;
            if (total == pageNumber)
                return kid->m_objectId;
        }
    }
    return 0;
}
