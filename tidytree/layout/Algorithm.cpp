#include "tidytree/layout/Algorithm.h"

namespace tidytree {

void Algorithm::layout(WorkingTree &tree)
{
    std::vector<SeamlessTree> &nodes = tree.nodes;
    if (nodes.empty())
        return;

    // First walk: every node after all of its descendants. A node's step only
    // touches its own subtree, so this order gives the recursive walk's result.
    Pool pool;
    for (std::size_t i = nodes.size(); i-- > 0;)
        firstWalk(nodes[i], pool);

    // Second walk: parents before children; each node's x takes the sum of
    // the mods of its ancestors, which the parent leaves in modsumAbove.
    std::vector<double> modsumAbove(nodes.size(), 0.0);
    const SeamlessTree *base = nodes.data();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SeamlessTree &t = nodes[i];
        const double modsum = modsumAbove[i] + t.mod;
        t.x = t.prelim + modsum;
        addChildSpacing(t);
        if (t.childrenCount > 0) {
            const std::size_t first = std::size_t(t.children - base);
            for (int k = 0; k < t.childrenCount; ++k)
                modsumAbove[first + std::size_t(k)] = modsum;
        }
    }
}

void Algorithm::firstWalk(SeamlessTree &t, Pool &pool)
{
    if (t.childrenCount == 0) {
        setExtremes(t);
        return;
    }
    pool.clear();
    int ih = updateIYL(t.child(0).el->bottom(), 0, -1, pool);
    for (int i = 1; i < t.childrenCount; ++i) {
        // Taken before the separation can change the extremes.
        const double minY = t.child(i).er->bottom();
        separate(t, i, ih, pool);
        ih = updateIYL(minY, i, ih, pool);
    }
    positionRoot(t);
    setExtremes(t);
}

void Algorithm::setExtremes(SeamlessTree &t)
{
    if (t.childrenCount == 0) {
        t.el = &t;
        t.er = &t;
        t.msel = 0;
        t.mser = 0;
    } else {
        t.el = t.child(0).el;
        t.msel = t.child(0).msel;
        t.er = t.lastChild().er;
        t.mser = t.lastChild().mser;
    }
}

int Algorithm::updateIYL(double minY, int index, int ih, Pool &pool)
{
    // Drop the siblings hidden behind the new subtree.
    while (ih >= 0 && minY >= pool[std::size_t(ih)].lowY)
        ih = pool[std::size_t(ih)].next;
    pool.push_back(IYL{minY, index, ih});
    return int(pool.size()) - 1;
}

void Algorithm::separate(SeamlessTree &t, int i, int ih, const Pool &pool)
{
    // The right contour of the left siblings and the left contour of child i,
    // each with the sum of the mods on the way down.
    SeamlessTree *sr = &t.child(i - 1);
    double mssr = sr->mod;
    SeamlessTree *cl = &t.child(i);
    double mscl = cl->mod;
    // The two subtrees' roots are compared first. There the new subtree also
    // moves left, onto its neighbour: a subtree whose root is centred over a
    // wide descendant would otherwise keep a gap to its left sibling that no
    // node below needs, and the siblings would not touch at their closest.
    bool roots = true;
    while (sr && cl) {
        if (ih >= 0 && sr->bottom() > pool[std::size_t(ih)].lowY)
            ih = pool[std::size_t(ih)].next;
        // How far cl's left edge lies left of sr's right edge.
        const double dist = (mssr + sr->prelim + sr->w) - (mscl + cl->prelim);
        if (dist > 0 || (dist < 0 && roots)) {
            mscl += dist;
            // The list always holds the deepest left sibling while sr exists;
            // the fallback only guards sizes that compare as nothing (NaN).
            const int si = ih >= 0 ? pool[std::size_t(ih)].index : i - 1;
            moveSubtree(t, i, si, dist);
        }
        roots = false;
        const double sy = sr->bottom();
        const double cy = cl->bottom();
        if (sy <= cy) {
            sr = nextRightContour(*sr);
            if (sr)
                mssr += sr->mod;
        }
        if (sy >= cy) {
            cl = nextLeftContour(*cl);
            if (cl)
                mscl += cl->mod;
        }
    }
    if (!sr && cl)
        setLeftThread(t, i, *cl, mscl); // the current subtree reaches deeper
    else if (sr && !cl)
        setRightThread(t, i, *sr, mssr); // the left siblings reach deeper
}

void Algorithm::positionRoot(SeamlessTree &t)
{
    const SeamlessTree &first = t.child(0);
    const SeamlessTree &last = t.lastChild();
    t.prelim = (first.prelim + first.mod + last.mod + last.prelim + last.w) / 2 - t.w / 2;
}

void Algorithm::moveSubtree(SeamlessTree &t, int i, int si, double dist)
{
    SeamlessTree &c = t.child(i);
    c.mod += dist;
    c.msel += dist;
    c.mser += dist;
    distributeExtra(t, i, si, dist);
}

SeamlessTree *Algorithm::nextLeftContour(const SeamlessTree &n)
{
    return n.childrenCount == 0 ? n.tl : &n.child(0);
}

SeamlessTree *Algorithm::nextRightContour(const SeamlessTree &n)
{
    return n.childrenCount == 0 ? n.tr : &n.lastChild();
}

void Algorithm::setLeftThread(SeamlessTree &t, int i, SeamlessTree &cl, double modsumcl)
{
    SeamlessTree &first = t.child(0);
    SeamlessTree *li = first.el;
    li->tl = &cl;
    // li stays in place, but the modifier sum seen through the thread comes out right.
    const double diff = (modsumcl - cl.mod) - first.msel;
    li->mod += diff;
    li->prelim -= diff;
    first.el = t.child(i).el;
    first.msel = t.child(i).msel;
}

void Algorithm::setRightThread(SeamlessTree &t, int i, SeamlessTree &sr, double modsumsr)
{
    SeamlessTree &current = t.child(i);
    SeamlessTree *ri = current.er;
    ri->tr = &sr;
    const double diff = (modsumsr - sr.mod) - current.mser;
    ri->mod += diff;
    ri->prelim -= diff;
    current.er = t.child(i - 1).er;
    current.mser = t.child(i - 1).mser;
}

void Algorithm::distributeExtra(SeamlessTree &t, int i, int si, double dist)
{
    // Only when siblings lie between the one collided with and child i.
    if (si == i - 1)
        return;
    const double nr = i - si;
    t.child(si + 1).shift += dist / nr;
    t.child(i).shift -= dist / nr;
    t.child(i).change -= dist - dist / nr;
}

void Algorithm::addChildSpacing(SeamlessTree &t)
{
    double d = 0;
    double modsumdelta = 0;
    for (int k = 0; k < t.childrenCount; ++k) {
        SeamlessTree &c = t.child(k);
        d += c.shift;
        modsumdelta += d + c.change;
        c.mod += modsumdelta;
    }
}

} // namespace tidytree
