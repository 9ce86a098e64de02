#pragma once

#include "tidytree/layout/SeamlessTree.h"

#include <vector>

namespace tidytree {

// One entry of the list of left siblings whose subtrees still show below the
// newest one: how deep the sibling's subtree reaches and its index. Entries
// run from the newest sibling to older ones, lowY increasing along the list.
struct IYL
{
    double lowY = 0;
    int index = 0;
    int next = -1; // position of the next entry in the list's pool, -1 at the end
};

// The non-layered tidy-tree layout in linear time (van der Ploeg, 2014):
// sibling subtrees never overlap and touch where they come closest, each
// parent is centred over its first and last child, and nodes of any size may
// appear at any depth. Stateless.
class Algorithm
{
public:
    // Places every node of the working tree: the first walk bottom-up, then
    // the second walk top-down from modifier sum 0.
    static void layout(WorkingTree &tree);

private:
    using Pool = std::vector<IYL>;

    // Preliminary position of t from its already placed children.
    static void firstWalk(SeamlessTree &t, Pool &pool);
    static void setExtremes(SeamlessTree &t);
    static int updateIYL(double minY, int index, int ih, Pool &pool);
    static void separate(SeamlessTree &t, int i, int ih, const Pool &pool);
    static void positionRoot(SeamlessTree &t);
    static void moveSubtree(SeamlessTree &t, int i, int si, double dist);
    static SeamlessTree *nextLeftContour(const SeamlessTree &n);
    static SeamlessTree *nextRightContour(const SeamlessTree &n);
    static void setLeftThread(SeamlessTree &t, int i, SeamlessTree &cl, double modsumcl);
    static void setRightThread(SeamlessTree &t, int i, SeamlessTree &sr, double modsumsr);
    static void distributeExtra(SeamlessTree &t, int i, int si, double dist);
    static void addChildSpacing(SeamlessTree &t);
};

} // namespace tidytree
