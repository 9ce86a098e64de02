/*
 * Builds small trees from text or as a long chain, and turns trees back into text so that tests
 * can compare them with one QCOMPARE. The walk in preorder() fixes the order of the lines in
 * snapshot() and of the numbers in xs(). parseTree() numbers its nodes in that same order, so "n3"
 * is entry 3 of the walk.
 */
#pragma once

#include "tidytree/tree/VisibleTree.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace TreeTestUtils {

using tidytree::ChildList;
using tidytree::VisibleTree;
using tidytree::VisibleTreePtr;

// A tree from a short description: "W" or "WxH" per node (height 10 when left
// out), children in brackets: "10[10[40],10,10[40]]". Every margin is margin;
// texts are the pre-order numbers "n0", "n1", ...
inline VisibleTreePtr parseTree(const QString &description, double margin = 0)
{
    int pos = 0;
    int counter = 0;
    // Holds the parents whose brackets are still open, innermost last. In "10[10[40],10]" n0 and
    // n1 are pushed, n2 is not, and the first "]" drops n1, so n3 hangs below n0.
    std::vector<VisibleTreePtr> stack;
    VisibleTreePtr root;
    // Reads digits and points from pos on and leaves pos at the first other character.
    // Descriptions are written without spaces, since a character that no branch consumes would
    // keep pos where it is.
    auto number = [&]() {
        const int start = pos;
        while (pos < description.size() && (description.at(pos).isDigit() || description.at(pos) == QLatin1Char('.')))
            ++pos;
        return description.mid(start, pos - start).toDouble();
    };
    while (pos < description.size()) {
        const QChar c = description.at(pos);
        if (c == QLatin1Char('[')) {
            ++pos;
        } else if (c == QLatin1Char(']')) {
            stack.pop_back();
            ++pos;
        } else if (c == QLatin1Char(',')) {
            ++pos;
        } else {
            const double w = number();
            double h = 10;
            if (pos < description.size() && description.at(pos) == QLatin1Char('x')) {
                ++pos;
                h = number();
            }
            auto node = std::make_shared<VisibleTree>(QStringLiteral("n%1").arg(counter++), w, h, margin, margin,
                                                      margin, margin);
            if (!stack.empty()) {
                node->depth = stack.back()->depth + 1;
                stack.back()->addChild(node);
            } else {
                root = node;
            }
            // Only looks ahead: the bracket itself is skipped by the next turn of the loop.
            if (pos < description.size() && description.at(pos) == QLatin1Char('['))
                stack.push_back(node);
        }
    }
    return root;
}

// The nodes in pre-order, without recursion.
inline std::vector<VisibleTreePtr> preorder(const VisibleTreePtr &root)
{
    std::vector<VisibleTreePtr> result;
    std::vector<VisibleTreePtr> stack{root};
    while (!stack.empty()) {
        VisibleTreePtr node = stack.back();
        stack.pop_back();
        result.push_back(node);
        // Pushed last to first, so that the first child is popped next and its whole subtree comes
        // before its siblings.
        for (int k = node->childrenCount; k-- > 0;)
            stack.push_back(node->children->at(std::size_t(k)));
    }
    return result;
}

// Every field of every node, in pre-order: equal texts, equal trees.
inline QString snapshot(const VisibleTreePtr &root)
{
    QStringList lines;
    for (const VisibleTreePtr &n : preorder(root)) {
        QString box = QStringLiteral("-");
        if (n->boundingBox)
            box = QStringLiteral("%1,%2,%3,%4").arg(n->boundingBox->minX).arg(n->boundingBox->minY)
                      .arg(n->boundingBox->maxX).arg(n->boundingBox->maxY);
        // Numbers carry Qt's default six significant digits: 12.3456789 shows as 12.3457.
        lines << QStringLiteral("%1 d%2 c%3 @%4,%5 %6x%7 m%8,%9,%10,%11 box %12 data %13")
                     .arg(n->text).arg(n->depth).arg(n->childrenCount).arg(n->x).arg(n->y).arg(n->width)
                     .arg(n->height).arg(n->leftMargin).arg(n->rightMargin).arg(n->topMargin)
                     .arg(n->bottomMargin).arg(box, n->data.toString());
    }
    return lines.join(QLatin1Char('\n'));
}

// The x of every node in pre-order, as "35,15,0".
inline QString xs(const VisibleTreePtr &root)
{
    QStringList parts;
    for (const VisibleTreePtr &n : preorder(root))
        parts << QString::number(n->x);
    return parts.join(QLatin1Char(','));
}

// A chain of count nodes, each the only child of the one before.
inline VisibleTreePtr chain(int count)
{
    // Four different margins tell the sides apart: a level takes 10 + 4 + 3 = 17 downward but 10 +
    // 2 + 1 = 13 rightward. A count below 2 gives the root alone.
    auto root = std::make_shared<VisibleTree>(QStringLiteral("n0"), 10, 10, 1, 2, 3, 4);
    VisibleTree *last = root.get();
    for (int i = 1; i < count; ++i) {
        auto node = std::make_shared<VisibleTree>(QStringLiteral("n%1").arg(i), 10, 10, 1, 2, 3, 4);
        node->depth = i;
        last->addChild(node);
        last = node.get();
    }
    return root;
}

} // namespace TreeTestUtils
