/*
 * Narrows the difference between two pages to the deepest element that holds all of it. The
 * constructor compares the blocks of both pages and, while a single block differs, replaces them
 * with that block's content and compares again. Each step down also records its index, name, tags
 * and both block lists, which a later run can take up through its previous argument.
 */
#include "app/preview/PreviewChangedRun.h"

namespace {

// Measures from the start of the first block to the end of the last: blocks at 10 (length 5) and
// 15 (length 20) give 35 - 10 = 25.
int qyRunChars(const PreviewHtmlBlocks &blocks, int from, int to)
{
    // A pure insertion or removal has an empty range on one side, where there is no block at to -
    // 1 to rely on.
    if (from >= to)
        return 0;
    const PreviewHtmlBlocks::Block &last = blocks.blocks().at(to - 1);
    return last.start + last.length - blocks.blocks().at(from).start;
}

} // namespace

PreviewChangedRun::PreviewChangedRun(const PreviewHtmlBlocks &shown, const PreviewHtmlBlocks &next,
                                     const PreviewChangedRun *previous)
    : m_shown(shown)
    , m_next(next)
    , m_change(PreviewHtmlBlocks::changeBetween(shown, next))
{
    m_shownLevels.append(m_shown);
    m_nextLevels.append(m_next);
    while (m_change.oldEnd - m_change.head == 1 && m_change.newEnd - m_change.head == 1
           && m_path.size() < MAX_DEPTH) {
        const int index = m_change.head;
        const QString &name = m_shown.blocks().at(index).name;
        if (m_next.blocks().at(index).name != name)
            return;
        QString shownShell;
        QString nextShell;
        PreviewHtmlBlocks shownContent;
        PreviewHtmlBlocks nextContent;
        // The element shown is the one the previous run's next page had
        // there: its content is cut already.
        const int depth = m_path.size();
        // Matching indexes alone prove nothing, as the page may have changed since; the earlier
        // cut is reused only when the element's HTML is identical.
        bool known = false;
        if (previous && previous->m_path.size() > depth && previous->m_path.at(depth) == index
            && previous->m_nextLevels.size() > depth + 1) {
            const PreviewHtmlBlocks &before = previous->m_nextLevels.at(depth);
            const PreviewHtmlBlocks::Block &was = before.blocks().at(index);
            const PreviewHtmlBlocks::Block &is = m_shown.blocks().at(index);
            known = QStringView(before.html()).mid(was.start, was.length)
                == QStringView(m_shown.html()).mid(is.start, is.length);
            if (known) {
                shownShell = previous->m_shells.at(depth);
                shownContent = previous->m_nextLevels.at(depth + 1);
            }
        }
        // Down the containers, and into an item of a list or table.
        const auto split = [index](const PreviewHtmlBlocks &blocks, QString *shell, PreviewHtmlBlocks *content) {
            return blocks.splitElement(index, shell, content) || blocks.splitItem(index, shell, content);
        };
        // Differing tags belong to the change, so the run stays at the whole element. Returning
        // before anything is appended keeps the level lists one entry longer than the path.
        if ((!known && !split(m_shown, &shownShell, &shownContent)) || !split(m_next, &nextShell, &nextContent)
            || shownShell != nextShell)
            return;
        m_path.append(index);
        m_pathNames.append(name);
        m_shown = std::move(shownContent);
        m_next = std::move(nextContent);
        m_change = PreviewHtmlBlocks::changeBetween(m_shown, m_next);
        m_shownLevels.append(m_shown);
        m_nextLevels.append(m_next);
        m_shells.append(nextShell);
    }
}

QString PreviewChangedRun::holderName() const
{
    return m_pathNames.isEmpty() ? QStringLiteral("main") : m_pathNames.last().toLower();
}

int PreviewChangedRun::removedChars() const
{
    return qyRunChars(m_shown, m_change.head, m_change.oldEnd);
}

int PreviewChangedRun::addedChars() const
{
    return qyRunChars(m_next, m_change.head, m_change.newEnd);
}

int PreviewChangedRun::sharedDepth(const PreviewChangedRun &other) const
{
    // Paths 2, 0, 5 and 2, 0, 7 share a depth of 2; only indexes are compared, not names.
    int depth = 0;
    while (depth < m_path.size() && depth < other.m_path.size() && m_path.at(depth) == other.m_path.at(depth))
        ++depth;
    return depth;
}
