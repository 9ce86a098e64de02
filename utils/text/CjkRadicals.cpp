/*
 * Maps a radical to its ideograph by binary search in a table compiled in from an include file.
 */
#include "utils/text/CjkRadicals.h"

#include <algorithm>
#include <iterator>

namespace {

struct RadicalIdeograph
{
    uint radical;
    uint ideograph;
};

// The entries must be in ascending order of radical, or the binary search misses some.
const RadicalIdeograph RADICAL_IDEOGRAPHS[] = {
#include "utils/text/CjkRadicalIdeographs.inc"
};

} // namespace

bool CjkRadicals::isRadical(uint codePoint)
{
    return (codePoint >= 0x2E80 && codePoint <= 0x2EF3) || (codePoint >= 0x2F00 && codePoint <= 0x2FD5);
}

uint CjkRadicals::ideographOf(uint codePoint)
{
    if (!isRadical(codePoint))
        return 0;
    const auto found = std::lower_bound(std::begin(RADICAL_IDEOGRAPHS), std::end(RADICAL_IDEOGRAPHS), codePoint,
                                        [](const RadicalIdeograph &entry, uint code) { return entry.radical < code; });
    // The search stops at the first entry not below the code, so a radical without an entry lands
    // on a later one or the end.
    return found != std::end(RADICAL_IDEOGRAPHS) && found->radical == codePoint ? found->ideograph : 0;
}
