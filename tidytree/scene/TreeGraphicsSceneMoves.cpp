#include "tidytree/scene/TreeGraphicsScene.h"

#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsLine.h"
#include "tidytree/tree/TreeWalk.h"

#include <QMultiHash>

#include <algorithm>
#include <utility>

namespace tidytree {

namespace {

using MovedWalk = std::vector<TreeWalk::Entry>;

// Topics of more than this many places made anew (moved ones, or ones that
// changed their style) are not worth the keeping: each new topic is moved to
// its place among all of the scene's items, a walk over all of them.
constexpr int MOVED_TOPICS_MAX_MADE = 2000;

// The style a topic of that depth is drawn in: central, main or subtopic.
int movedTopicStyle(int depth)
{
    return depth <= 0 ? 0 : (depth == 1 ? 1 : 2);
}

// For each node of the new tree (by its place in the walk after), the node
// of the shown tree (by its place in the walk before) that stands for the
// same topic. The children of two such nodes are paired by their texts from
// both ends of the two lists; what is left in the middle of a list (topics
// moved away from it, or into it) is paired with a topic of the same text
// left over at another place. Empty when a node finds no partner.
std::vector<int> pairMovedTopics(const MovedWalk &before, const MovedWalk &after)
{
    std::vector<int> partner(after.size(), -1);
    std::vector<std::pair<int, int>> pending{{0, 0}};
    QMultiHash<QString, int> leftOver;
    std::vector<int> unpaired;
    for (;;) {
        while (!pending.empty()) {
            const std::pair<int, int> pair = pending.back();
            pending.pop_back();
            partner[std::size_t(pair.second)] = pair.first;
            const TreeWalk::Entry &was = before[std::size_t(pair.first)];
            const TreeWalk::Entry &is = after[std::size_t(pair.second)];
            auto textBefore = [&](int k) -> const QString & { return before[std::size_t(was.firstChild + k)].node->text; };
            auto textAfter = [&](int k) -> const QString & { return after[std::size_t(is.firstChild + k)].node->text; };
            const int common = qMin(was.childCount, is.childCount);
            int head = 0;
            while (head < common && textBefore(head) == textAfter(head)) {
                pending.emplace_back(was.firstChild + head, is.firstChild + head);
                ++head;
            }
            int tail = 0;
            while (tail < common - head
                   && textBefore(was.childCount - 1 - tail) == textAfter(is.childCount - 1 - tail)) {
                pending.emplace_back(was.firstChild + was.childCount - 1 - tail, is.firstChild + is.childCount - 1 - tail);
                ++tail;
            }
            for (int k = head; k < was.childCount - tail; ++k)
                leftOver.insert(textBefore(k), was.firstChild + k);
            for (int k = head; k < is.childCount - tail; ++k)
                unpaired.push_back(is.firstChild + k);
        }
        if (unpaired.empty())
            return partner;
        std::vector<int> still;
        for (int node : unpaired) {
            const auto found = leftOver.find(after[std::size_t(node)].node->text);
            if (found == leftOver.end()) {
                still.push_back(node);
                continue;
            }
            pending.emplace_back(found.value(), node);
            leftOver.erase(found);
        }
        if (still.size() == unpaired.size())
            return {};
        unpaired.swap(still);
    }
}

// The longest run of places, in the new order, whose ranks (the places of
// their topics in the shown order; below 0 for none) grow: those topics lie
// in the new order already and keep their place among the scene's items.
std::vector<bool> placesInOrder(const std::vector<int> &rank)
{
    std::vector<int> ends; // for each length, the place ending the run of it with the lowest rank
    std::vector<int> previous(rank.size(), -1);
    for (int i = 0; i < int(rank.size()); ++i) {
        const int r = rank[std::size_t(i)];
        if (r < 0)
            continue;
        const auto at = std::lower_bound(ends.begin(), ends.end(), r,
                                         [&rank](int place, int value) { return rank[std::size_t(place)] < value; });
        if (at != ends.begin())
            previous[std::size_t(i)] = *(at - 1);
        if (at == ends.end())
            ends.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(rank.size(), false);
    for (int i = ends.empty() ? -1 : ends.back(); i >= 0; i = previous[std::size_t(i)])
        kept[std::size_t(i)] = true;
    return kept;
}

} // namespace

bool TreeGraphicsScene::reuseMovedItems(const std::shared_ptr<VisibleTree> &shown,
                                        const std::shared_ptr<VisibleTree> &tree)
{
    // Moving a topic changes the shape of the tree but keeps its topics: the
    // map looks as one newly made would, but only the moved topics (and any
    // that take another style at their new depth) are made again.
    if (!shown || !tree || shown == tree || !m_centralItem || m_itemsThemeGeneration != m_themeGeneration)
        return false;
    const MovedWalk before = TreeWalk::breadthFirst(*shown);
    const MovedWalk after = TreeWalk::breadthFirst(*tree);
    const int count = int(after.size());
    if (int(before.size()) != count || count != m_itemsByPath.size())
        return false;

    const std::vector<int> partner = pairMovedTopics(before, after);
    if (partner.empty())
        return false;

    // The items and lines shown, in the order of the shown tree: each topic
    // lists the line to its parent first, then those to its children in
    // their order.
    std::vector<TreeGraphicsItem *> shownItems(std::size_t(count), nullptr);
    std::vector<TreeGraphicsLine *> shownLines(std::size_t(count), nullptr);
    shownItems[0] = m_centralItem;
    for (int i = 0; i < count; ++i) {
        const TreeWalk::Entry &entry = before[std::size_t(i)];
        TreeGraphicsItem *item = shownItems[std::size_t(i)];
        if (!item->node() || item->isEditing() || item->node()->childrenCount != entry.childCount
            || item->node()->text != entry.node->text)
            return false;
        const QList<TreeGraphicsLine *> lines = item->lines();
        const int first = i == 0 ? 0 : 1;
        if (lines.size() != first + entry.childCount || (i > 0 && lines.first()->childItem() != item))
            return false;
        for (int k = 0; k < entry.childCount; ++k) {
            TreeGraphicsLine *line = lines.at(first + k);
            if (line->parentItem() != item || !line->childItem())
                return false;
            shownItems[std::size_t(entry.firstChild + k)] = line->childItem();
            shownLines[std::size_t(entry.firstChild + k)] = line;
        }
    }
    std::vector<int> rank(std::size_t(count), -1);
    for (int m = 0; m < count; ++m) {
        const int p = partner[std::size_t(m)];
        if (movedTopicStyle(after[std::size_t(m)].node->depth) == movedTopicStyle(before[std::size_t(p)].node->depth))
            rank[std::size_t(m)] = p;
    }
    const std::vector<bool> kept = placesInOrder(rank);
    const int made = int(std::count(kept.begin(), kept.end(), false));
    if (!kept[0] || made > MOVED_TOPICS_MAX_MADE)
        return false;

    // The walk skipped no node: the entries map back to shared pointers.
    std::vector<VisibleTreePtr> nodes(static_cast<std::size_t>(count));
    std::vector<int> parentOf(std::size_t(count), -1);
    std::vector<int> branch(std::size_t(count), -1);
    nodes[0] = tree;
    for (int i = 0; i < count; ++i) {
        const TreeWalk::Entry &entry = after[std::size_t(i)];
        for (int k = 0; k < entry.childCount; ++k) {
            const std::size_t child = std::size_t(entry.firstChild + k);
            nodes[child] = entry.node->children->at(std::size_t(k));
            parentOf[child] = i;
            // Each main topic starts a branch, its subtree inherits it.
            branch[child] = i == 0 ? k : branch[std::size_t(i)];
        }
    }

    // The drop targets may be among the topics that go.
    clearDragTargets();
    clearSelection();

    std::vector<TreeGraphicsItem *> topics(std::size_t(count), nullptr);
    std::vector<bool> shownKept(std::size_t(count), false);
    for (int m = 0; m < count; ++m) {
        if (!kept[std::size_t(m)])
            continue;
        TreeGraphicsItem *item = shownItems[std::size_t(partner[std::size_t(m)])];
        shownKept[std::size_t(partner[std::size_t(m)])] = true;
        topics[std::size_t(m)] = item;
        const std::shared_ptr<VisibleTree> was = item->node();
        const VisibleTree &is = *nodes[std::size_t(m)];
        if (was->width != is.width || was->height != is.height)
            m_resizedItems.insert(item);
        item->reuseFor(nodes[std::size_t(m)]);
    }
    // New topics and lines are made from the last place to the first: each
    // comes after those of later places among the scene's items, so that it
    // can be stacked right before its successor below.
    for (int m = count - 1; m >= 0; --m) {
        if (kept[std::size_t(m)])
            continue;
        auto *item = new TreeGraphicsItem(nodes[std::size_t(m)], m_theme, branch[std::size_t(m)], nullptr);
        addItem(item);
        topics[std::size_t(m)] = item;
        // Placed, with its lines, by the layout pass.
        m_resizedItems.insert(item);
    }
    std::vector<TreeGraphicsLine *> lineTo(std::size_t(count), nullptr);
    for (int m = 1; m < count; ++m) {
        if (!kept[std::size_t(m)])
            continue;
        TreeGraphicsLine *line = shownLines[std::size_t(partner[std::size_t(m)])];
        TreeGraphicsItem *parent = topics[std::size_t(parentOf[std::size_t(m)])];
        if (line->parentItem() != parent) {
            line->setParentItem(parent);
            m_resizedItems.insert(topics[std::size_t(m)]);
        }
        line->setVisible(true);
        lineTo[std::size_t(m)] = line;
    }
    bool linesMade = false;
    for (int m = count - 1; m >= 1; --m) {
        if (kept[std::size_t(m)])
            continue;
        lineTo[std::size_t(m)] = createLine(topics[std::size_t(parentOf[std::size_t(m)])], topics[std::size_t(m)]);
        linesMade = true;
    }

    // The topics that were not kept go, with their lines to their parents.
    for (int i = 0; i < count; ++i) {
        if (shownKept[std::size_t(i)])
            continue;
        TreeGraphicsItem *gone = shownItems[std::size_t(i)];
        m_resizedItems.remove(gone);
        const auto shownPath = m_pathsByItem.find(gone);
        if (shownPath != m_pathsByItem.end()) {
            const auto byPath = m_itemsByPath.find(shownPath.value());
            if (byPath != m_itemsByPath.end() && byPath.value() == gone)
                m_itemsByPath.erase(byPath);
            m_pathsByItem.erase(shownPath);
        }
        delete gone->previewLine();
        delete shownLines[std::size_t(i)];
        delete gone;
    }

    for (int m = 0; m < count; ++m) {
        TreeGraphicsItem *item = topics[std::size_t(m)];
        const TreeWalk::Entry &entry = after[std::size_t(m)];
        const int first = m == 0 ? 0 : 1;
        const QList<TreeGraphicsLine *> shown = item->lines();
        bool same = shown.size() == first + entry.childCount && (m == 0 || shown.first() == lineTo[std::size_t(m)]);
        for (int k = 0; k < entry.childCount && same; ++k)
            same = shown.at(first + k) == lineTo[std::size_t(entry.firstChild + k)];
        if (!same) {
            QList<TreeGraphicsLine *> lines;
            lines.reserve(first + entry.childCount);
            if (m > 0)
                lines.append(lineTo[std::size_t(m)]);
            for (int k = 0; k < entry.childCount; ++k)
                lines.append(lineTo[std::size_t(entry.firstChild + k)]);
            item->setLines(lines);
        }
        item->setBranchIndex(branch[std::size_t(m)]);
        item->setZValue(m == 0 && entry.childCount == 0 ? 0.0 : 0.1);
    }

    // The stacking order of a newly made map: topics, and lines, in the
    // order of the tree's walk.
    for (int m = count - 2; m >= 0; --m) {
        if (kept[std::size_t(m)])
            continue;
        topics[std::size_t(m)]->stackBefore(topics[std::size_t(m + 1)]);
        if (m > 0)
            lineTo[std::size_t(m)]->stackBefore(lineTo[std::size_t(m + 1)]);
    }
    if (linesMade && m_debugRect) {
        removeItem(m_debugRect);
        addItem(m_debugRect);
    }

    // The path tables change where paths changed (the places after a moved
    // topic, and the moved topics); the topics that went are out already.
    std::vector<QString> paths(static_cast<std::size_t>(count));
    paths[0] = QStringLiteral("0,");
    std::vector<bool> samePath(std::size_t(count), false);
    for (int i = 0; i < count; ++i) {
        const TreeWalk::Entry &entry = after[std::size_t(i)];
        for (int k = 0; k < entry.childCount; ++k)
            paths[std::size_t(entry.firstChild + k)] = paths[std::size_t(i)] + QString::number(k) + QLatin1Char(',');
        const auto shownPath = m_pathsByItem.constFind(topics[std::size_t(i)]);
        samePath[std::size_t(i)] = shownPath != m_pathsByItem.constEnd() && shownPath.value() == paths[std::size_t(i)];
    }
    for (int m = 0; m < count; ++m) {
        if (samePath[std::size_t(m)] || !kept[std::size_t(m)])
            continue;
        const auto shownPath = m_pathsByItem.constFind(topics[std::size_t(m)]);
        if (shownPath == m_pathsByItem.constEnd())
            continue;
        const auto byPath = m_itemsByPath.find(shownPath.value());
        if (byPath != m_itemsByPath.end() && byPath.value() == topics[std::size_t(m)])
            m_itemsByPath.erase(byPath);
    }
    for (int m = 0; m < count; ++m) {
        if (samePath[std::size_t(m)])
            continue;
        m_itemsByPath.insert(paths[std::size_t(m)], topics[std::size_t(m)]);
        m_pathsByItem.insert(topics[std::size_t(m)], paths[std::size_t(m)]);
    }
    m_centralItem = topics[0];
    return true;
}

} // namespace tidytree
