/*
 * Computes the edits that turn one text into another and then tidies them. The public diffMain
 * sets one deadline; the private one strips the common ends and hands the middles to diffCompute,
 * which tries cheap cases first, then a split around a long shared run, then line mode or
 * bisection. These call diffMain again on smaller pieces, passing the same deadline down, so the
 * whole recursion shares one time budget. A list of differences stays in text order throughout:
 * dropping its insertions gives the first text and dropping its deletions gives the second. The
 * clean-up passes rewrite that list in place and rely on this rule.
 */
#include "utils/diff/DiffMatchPatchEngine.h"

#include <QChar>

#include <algorithm>
#include <unordered_map>

namespace {

using DmpText = DiffMatchPatchEngine::Text;
using DmpDiffs = DiffMatchPatchEngine::Diffs;

// Lengths are signed here so that expressions such as n - 1 give -1 for an empty text instead of
// wrapping around.
long dmpLength(const DmpText &text)
{
    return static_cast<long>(text.size());
}

// Stops at the first mismatch or at the end of the shorter text, so the result can be the whole
// shorter text and is 0 when either is empty.
long dmpCommonPrefix(const DmpText &text1, const DmpText &text2)
{
    const long n = std::min(dmpLength(text1), dmpLength(text2));
    long i = 0;
    while (i < n && text1[i] == text2[i])
        ++i;
    return i;
}

long dmpCommonSuffix(const DmpText &text1, const DmpText &text2)
{
    const long length1 = dmpLength(text1);
    const long length2 = dmpLength(text2);
    const long n = std::min(length1, length2);
    long i = 0;
    while (i < n && text1[length1 - 1 - i] == text2[length2 - 1 - i])
        ++i;
    return i;
}

// The length of the longest suffix of text1 that is a prefix of text2.
long dmpCommonOverlap(DmpText text1, DmpText text2)
{
    const long length1 = dmpLength(text1);
    const long length2 = dmpLength(text2);
    if (length1 == 0 || length2 == 0)
        return 0;
    // Only the last characters of text1 and the first of text2 can overlap, so both are cut to the
    // shorter length.
    if (length1 > length2)
        text1 = text1.substr(length1 - length2);
    else if (length1 < length2)
        text2 = text2.substr(0, length1);
    const long textLength = std::min(length1, length2);
    // Equal texts must be settled here: in the loop the length would otherwise grow past
    // textLength and the substr start would fall below zero.
    if (text1 == text2)
        return textLength;
    long best = 0;
    long length = 1;
    for (;;) {
        // Looks for the last length characters of text1 in text2. A hit at found > 0 means no
        // overlap shorter than length + found is possible, so the length jumps there. With "cab"
        // and "abx", "b" is found at 1, length becomes 2, "ab" matches and best is 2; then "cab"
        // is not found and 2 is returned.
        const DmpText pattern = text1.substr(textLength - length);
        const auto found = text2.find(pattern);
        if (found == DmpText::npos)
            return best;
        length += static_cast<long>(found);
        if (found == 0 || text1.compare(textLength - length, length, text2, 0, length) == 0) {
            best = length;
            ++length;
        }
    }
}

bool dmpIsSpace(char32_t c)
{
    // As Unicode's white space, with the four separator controls.
    return QChar::isSpace(c) || (c >= 0x1c && c <= 0x1f);
}

bool dmpEndsWithBlankLine(const DmpText &text)
{
    // Accepts a text ending in "\n\n" or "\n\r\n", so both line-ending styles count; the length
    // checks keep the indexes in range.
    const long n = dmpLength(text);
    if (n >= 2 && text[n - 1] == U'\n' && text[n - 2] == U'\n')
        return true;
    return n >= 3 && text[n - 1] == U'\n' && text[n - 2] == U'\r' && text[n - 3] == U'\n';
}

bool dmpStartsWithBlankLine(const DmpText &text)
{
    long i = 0;
    const long n = dmpLength(text);
    // Each round takes one line ending with an optional carriage return before it, so "\n\n",
    // "\r\n\r\n" and mixtures of the two all match.
    for (int line = 0; line < 2; ++line) {
        if (i < n && text[i] == U'\r')
            ++i;
        if (i >= n || text[i] != U'\n')
            return false;
        ++i;
    }
    return true;
}

// How well a boundary between one and two falls on a logical edge: 6 at the
// ends of the text, down to 0 inside a word.
int dmpSemanticScore(const DmpText &one, const DmpText &two)
{
    // This must come first, since back() and front() below need a character to read.
    if (one.empty() || two.empty())
        return 6;
    const char32_t char1 = one.back();
    const char32_t char2 = two.front();
    const bool nonAlphaNumeric1 = !QChar::isLetterOrNumber(char1);
    const bool nonAlphaNumeric2 = !QChar::isLetterOrNumber(char2);
    // The flags build on each other: white space is tested only on non-alphanumeric characters,
    // line breaks only on white space and blank lines only on line breaks. The tests below run
    // from the strongest edge to the weakest, and the first that holds decides the score.
    const bool whitespace1 = nonAlphaNumeric1 && dmpIsSpace(char1);
    const bool whitespace2 = nonAlphaNumeric2 && dmpIsSpace(char2);
    const bool lineBreak1 = whitespace1 && (char1 == U'\r' || char1 == U'\n');
    const bool lineBreak2 = whitespace2 && (char2 == U'\r' || char2 == U'\n');
    const bool blankLine1 = lineBreak1 && dmpEndsWithBlankLine(one);
    const bool blankLine2 = lineBreak2 && dmpStartsWithBlankLine(two);
    if (blankLine1 || blankLine2)
        return 5;
    if (lineBreak1 || lineBreak2)
        return 4;
    // Punctuation followed by white space, as at the end of a sentence: "end." before " Next"
    // scores 3, while "end. " before "Next" gets only 2 from the next test.
    if (nonAlphaNumeric1 && !whitespace1 && whitespace2)
        return 3;
    if (whitespace1 || whitespace2)
        return 2;
    if (nonAlphaNumeric1 || nonAlphaNumeric2)
        return 1;
    return 0;
}

// Each distinct line becomes one code point, so that a diff of the results
// compares whole lines.
struct DmpLineCoder
{
    // Entry 0 is a filler, so real lines get codes from 1 upwards and a code is the index of its
    // line here.
    std::vector<DmpText> lines{DmpText()};
    std::unordered_map<DmpText, char32_t> codes;

    // Both texts must go through the same coder, so that a line they share gets the same code.
    // Lines keep their line feed, a last line without one differs from the same words with one,
    // and an empty text gives an empty result.
    DmpText encode(const DmpText &text, std::size_t maxLines)
    {
        DmpText chars;
        long lineStart = 0;
        long lineEnd = -1;
        const long n = dmpLength(text);
        while (lineEnd < n - 1) {
            const auto found = text.find(U'\n', lineStart);
            lineEnd = found == DmpText::npos ? n - 1 : static_cast<long>(found);
            DmpText line = text.substr(lineStart, lineEnd + 1 - lineStart);
            const auto known = codes.find(line);
            if (known != codes.end()) {
                chars.push_back(known->second);
            } else {
                if (lines.size() == maxLines) {
                    // Out of codes: the rest is one line.
                    line = text.substr(lineStart);
                    // Puts lineEnd past the loop's limit, so that encoding stops after this last
                    // line.
                    lineEnd = n;
                }
                lines.push_back(line);
                const char32_t code = static_cast<char32_t>(lines.size() - 1);
                codes.emplace(line, code);
                chars.push_back(code);
            }
            lineStart = lineEnd + 1;
        }
        return chars;
    }

    // Puts the lines back in place of their codes. Every code must come from this coder's encode;
    // at() throws for an index beyond the table.
    void decode(DmpDiffs &diffs) const
    {
        for (DiffMatchPatchEngine::Diff &diff : diffs) {
            DmpText text;
            for (char32_t code : diff.text)
                text += lines.at(code);
            diff.text = text;
        }
    }
};

} // namespace

DiffMatchPatchEngine::Diffs DiffMatchPatchEngine::diffMain(const Text &text1, const Text &text2,
                                                           bool checkLines) const
{
    // The largest time point stands for no limit, as the clock never passes it.
    Clock::time_point deadline = Clock::time_point::max();
    if (diffTimeout > 0)
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(diffTimeout));
    return diffMain(text1, text2, checkLines, deadline);
}

DiffMatchPatchEngine::Diffs DiffMatchPatchEngine::diffMain(const Text &text1, const Text &text2, bool checkLines,
                                                           Clock::time_point deadline) const
{
    // With equal texts settled here, at least one of the two middles below has characters left for
    // diffCompute.
    if (text1 == text2) {
        if (text1.empty())
            return {};
        return {{Equal, text1}};
    }
    const long prefixLength = dmpCommonPrefix(text1, text2);
    const Text prefix = text1.substr(0, prefixLength);
    Text rest1 = text1.substr(prefixLength);
    Text rest2 = text2.substr(prefixLength);
    // The suffix is measured on what the prefix left over, so the two never claim the same
    // characters. For "aa" and "aaa" the prefix takes 2, the rests are "" and "a", the suffix is 0
    // and the result is "aa" kept and "a" inserted.
    const long suffixLength = dmpCommonSuffix(rest1, rest2);
    const Text suffix = rest1.substr(rest1.size() - suffixLength);
    rest1.resize(rest1.size() - suffixLength);
    rest2.resize(rest2.size() - suffixLength);

    Diffs diffs = diffCompute(rest1, rest2, checkLines, deadline);
    if (!prefix.empty())
        diffs.insert(diffs.begin(), {Equal, prefix});
    if (!suffix.empty())
        diffs.push_back({Equal, suffix});
    // Pieces joined from separate recursive calls can leave neighbours of one kind, and these are
    // merged at every level before the caller sees them.
    diffCleanupMerge(diffs);
    return diffs;
}

// Expects two different texts whose common prefix and suffix are already removed, as diffMain
// leaves them. The order of the cases matters: each one relies on those before it having failed.
DiffMatchPatchEngine::Diffs DiffMatchPatchEngine::diffCompute(const Text &text1, const Text &text2, bool checkLines,
                                                              Clock::time_point deadline) const
{
    if (text1.empty())
        return {{Insert, text2}};
    if (text2.empty())
        return {{Delete, text1}};

    const bool firstLonger = text1.size() > text2.size();
    const Text &longText = firstLonger ? text1 : text2;
    const Text &shortText = firstLonger ? text2 : text1;
    // Because the common ends are gone, a match here has text on both sides of it. For "abc"
    // against "b" this gives: delete "a", keep "b", delete "c".
    const auto i = longText.find(shortText);
    if (i != Text::npos) {
        // The shorter text lies inside the longer one.
        const Operation edit = firstLonger ? Delete : Insert;
        return {{edit, longText.substr(0, i)}, {Equal, shortText}, {edit, longText.substr(i + shortText.size())}};
    }
    // The single character was not found in the longer text, so the two share nothing and no
    // search is needed.
    if (shortText.size() == 1)
        return {{Delete, text1}, {Insert, text2}};

    std::vector<Text> halfMatch;
    // The five parts are the start and end of text1, the start and end of text2, and the shared
    // middle. Starts are compared with starts and ends with ends, and the middle is kept between
    // them.
    if (diffHalfMatch(text1, text2, &halfMatch)) {
        Diffs diffs = diffMain(halfMatch[0], halfMatch[2], checkLines, deadline);
        diffs.push_back({Equal, halfMatch[4]});
        const Diffs diffsB = diffMain(halfMatch[1], halfMatch[3], checkLines, deadline);
        diffs.insert(diffs.end(), diffsB.begin(), diffsB.end());
        return diffs;
    }
    if (checkLines && text1.size() > 100 && text2.size() > 100)
        return diffLineMode(text1, text2, deadline);
    return diffBisect(text1, text2, deadline);
}

DiffMatchPatchEngine::Diffs DiffMatchPatchEngine::diffLineMode(const Text &text1, const Text &text2,
                                                               Clock::time_point deadline) const
{
    DmpLineCoder coder;
    const Text chars1 = coder.encode(text1, 666666);
    const Text chars2 = coder.encode(text2, 1114111);
    // Line checking is off here: the characters are now line codes, and encoding them as lines
    // once more would treat code 10 as a line feed.
    Diffs diffs = diffMain(chars1, chars2, false, deadline);
    coder.decode(diffs);
    // Folds away short matches, such as a lone blank line between changed lines, so that the runs
    // compared again below are whole changed blocks.
    diffCleanupSemantic(diffs);

    // Diff again, character by character, every run of replaced lines.
    diffs.push_back({Equal, Text()});
    long pointer = 0;
    long countDelete = 0;
    long countInsert = 0;
    Text textDelete;
    Text textInsert;
    while (pointer < static_cast<long>(diffs.size())) {
        switch (diffs[pointer].operation) {
        case Insert:
            ++countInsert;
            textInsert += diffs[pointer].text;
            break;
        case Delete:
            ++countDelete;
            textDelete += diffs[pointer].text;
            break;
        case Equal:
            // A run of only deletions or only insertions has nothing to compare with and stays as
            // it is.
            if (countDelete >= 1 && countInsert >= 1) {
                const Diffs subDiffs = diffMain(textDelete, textInsert, false, deadline);
                const long from = pointer - countDelete - countInsert;
                diffs.erase(diffs.begin() + from, diffs.begin() + pointer);
                diffs.insert(diffs.begin() + from, subDiffs.begin(), subDiffs.end());
                // Puts pointer back on the equality that ended the run, whose index moved with the
                // replacement. With pointer 3 and two edits, from is 1; three new entries put the
                // equality at 4, and the increment below steps past it.
                pointer = from + static_cast<long>(subDiffs.size());
            }
            countInsert = 0;
            countDelete = 0;
            textDelete.clear();
            textInsert.clear();
            break;
        }
        ++pointer;
    }
    diffs.pop_back();
    return diffs;
}

// Searches for a shortest edit path from both ends at once and splits the problem where the two
// searches meet. A point (x, y) means x characters of text1 and y of text2 are used; diagonal k
// holds the points with x - y = k. The texts must not both be empty, since the arrays are sized
// from their total length.
DiffMatchPatchEngine::Diffs DiffMatchPatchEngine::diffBisect(const Text &text1, const Text &text2,
                                                             Clock::time_point deadline) const
{
    const long length1 = dmpLength(text1);
    const long length2 = dmpLength(text2);
    // Each search needs at most half of all possible edits, rounded up: lengths 3 and 4 give 4.
    const long maxD = (length1 + length2 + 1) / 2;
    const long vOffset = maxD;
    const long vLength = 2 * maxD;
    // v1[vOffset + k] is the furthest x reached on diagonal k, and -1 marks a diagonal not reached
    // yet. v2 holds the same for the search from the ends, counting x from the end of text1.
    std::vector<long> v1(vLength, -1);
    // Seeds the first round: at d = 0 and k = 0 the loop reads the entry for k + 1 and so starts
    // at x = 0.
    v1[vOffset + 1] = 0;
    std::vector<long> v2 = v1;
    const long delta = length1 - length2;
    // With an odd total the front path collides with the reverse path.
    const bool front = delta % 2 != 0;
    long k1start = 0;
    long k1end = 0;
    long k2start = 0;
    long k2end = 0;
    for (long d = 0; d < maxD; ++d) {
        if (Clock::now() > deadline)
            break;
        // After d edits a path can only be on a diagonal of the same parity as d, hence the step
        // of 2. The entries read from the neighbouring diagonals are therefore still those of
        // round d - 1.
        for (long k1 = -d + k1start; k1 < d + 1 - k1end; k1 += 2) {
            const long k1Offset = vOffset + k1;
            long x1;
            // Coming from diagonal k + 1 keeps x and uses one more character of text2, an
            // insertion; coming from k - 1 adds one to x, a deletion. The neighbour that got
            // further is taken, and the outermost diagonals have only one to come from.
            if (k1 == -d || (k1 != d && v1[k1Offset - 1] < v1[k1Offset + 1]))
                x1 = v1[k1Offset + 1];
            else
                x1 = v1[k1Offset - 1] + 1;
            long y1 = x1 - k1;
            // Equal characters cost no edit, so the path follows them as far as they go.
            while (x1 < length1 && y1 < length2 && text1[x1] == text2[y1]) {
                ++x1;
                ++y1;
            }
            v1[k1Offset] = x1;
            // A path that has left the grid stays useless, so later rounds skip its outer
            // diagonal: past the end of text1 on the high side, past the end of text2 on the low
            // side.
            if (x1 > length1) {
                k1end += 2;
            } else if (y1 > length2) {
                k1start += 2;
            } else if (front) {
                // Diagonal k1 seen from the ends is delta - k1, because there both coordinates
                // count backwards. The range check is needed as that diagonal may lie outside the
                // array.
                const long k2Offset = vOffset + delta - k1;
                if (k2Offset >= 0 && k2Offset < vLength && v2[k2Offset] != -1) {
                    // Turns the reverse search's x into a position from the start of text1: with
                    // length1 7 and 3 characters used from the end it is 4, so a forward path at 4
                    // or beyond has met it.
                    const long x2 = length1 - v2[k2Offset];
                    if (x1 >= x2)
                        return diffBisectSplit(text1, text2, x1, y1, deadline);
                }
            }
        }
        // The same step from the ends of both texts. It runs after the forward loop of the same d,
        // so for an even delta it is tested against forward paths of d edits.
        for (long k2 = -d + k2start; k2 < d + 1 - k2end; k2 += 2) {
            const long k2Offset = vOffset + k2;
            long x2;
            if (k2 == -d || (k2 != d && v2[k2Offset - 1] < v2[k2Offset + 1]))
                x2 = v2[k2Offset + 1];
            else
                x2 = v2[k2Offset - 1] + 1;
            long y2 = x2 - k2;
            while (x2 < length1 && y2 < length2 && text1[length1 - x2 - 1] == text2[length2 - y2 - 1]) {
                ++x2;
                ++y2;
            }
            v2[k2Offset] = x2;
            if (x2 > length1) {
                k2end += 2;
            } else if (y2 > length2) {
                k2start += 2;
            } else if (!front) {
                const long k1Offset = vOffset + delta - k2;
                if (k1Offset >= 0 && k1Offset < vLength && v1[k1Offset] != -1) {
                    const long x1 = v1[k1Offset];
                    // The same as x1 minus the diagonal number, written with offsets: vOffset 5,
                    // k1Offset 6 and x1 3 give diagonal 1 and y1 2.
                    const long y1 = vOffset + x1 - k1Offset;
                    if (x1 >= length1 - x2)
                        return diffBisectSplit(text1, text2, x1, y1, deadline);
                }
            }
        }
    }
    // Out of time, or no common text: delete all, insert all.
    return {{Delete, text1}, {Insert, text2}};
}

// The parts before and after the meeting point are independent, so their differences joined in
// order make those of the whole. Each part goes through diffMain and has its own common ends
// stripped.
DiffMatchPatchEngine::Diffs DiffMatchPatchEngine::diffBisectSplit(const Text &text1, const Text &text2, long x,
                                                                  long y, Clock::time_point deadline) const
{
    Diffs diffs = diffMain(text1.substr(0, x), text2.substr(0, y), false, deadline);
    const Diffs diffsB = diffMain(text1.substr(x), text2.substr(y), false, deadline);
    diffs.insert(diffs.end(), diffsB.begin(), diffsB.end());
    return diffs;
}

// Looks for a shared run at least half as long as the longer text, around which the problem can be
// split in two. On success result holds text1's start and end, text2's start and end, and the run;
// on failure it is left untouched.
bool DiffMatchPatchEngine::diffHalfMatch(const Text &text1, const Text &text2, std::vector<Text> *result) const
{
    // Without a time limit the optimal diff is wanted, which this shortcut
    // does not always give.
    if (diffTimeout <= 0)
        return false;
    const bool firstLonger = text1.size() > text2.size();
    const Text &longText = firstLonger ? text1 : text2;
    const Text &shortText = firstLonger ? text2 : text1;
    // A shorter text below half the longer one's length cannot contain such a run.
    if (longText.size() < 4 || shortText.size() * 2 < longText.size())
        return false;

    // Does a quarter-length substring of longText at i lie in shortText, and
    // is the common text around it at least half as long as longText?
    auto halfMatchAt = [&](long i, std::vector<Text> *found) {
        const Text seed = longText.substr(i, longText.size() / 4);
        Text bestCommon;
        Text bestLongA, bestLongB, bestShortA, bestShortB;
        auto j = shortText.find(seed);
        while (j != Text::npos) {
            const long jj = static_cast<long>(j);
            // The run grows right from i, seed included, and left from just before i, so the two
            // lengths together give the whole shared run around this occurrence.
            const long prefixLength = dmpCommonPrefix(longText.substr(i), shortText.substr(jj));
            const long suffixLength = dmpCommonSuffix(longText.substr(0, i), shortText.substr(0, jj));
            if (dmpLength(bestCommon) < suffixLength + prefixLength) {
                bestCommon = shortText.substr(jj - suffixLength, suffixLength) + shortText.substr(jj, prefixLength);
                bestLongA = longText.substr(0, i - suffixLength);
                bestLongB = longText.substr(i + prefixLength);
                bestShortA = shortText.substr(0, jj - suffixLength);
                bestShortB = shortText.substr(jj + prefixLength);
            }
            // Searching on from j + 1 also finds occurrences that overlap the last one.
            j = shortText.find(seed, j + 1);
        }
        if (bestCommon.size() * 2 < longText.size())
            return false;
        *found = {bestLongA, bestLongB, bestShortA, bestShortB, bestCommon};
        return true;
    };
    std::vector<Text> hm1;
    std::vector<Text> hm2;
    // The seeds start at the second and the third quarter. For 16 characters they cover 4 to 7 and
    // 8 to 11, and a shared run of 8 or more has to contain one of them.
    const bool has1 = halfMatchAt((dmpLength(longText) + 3) / 4, &hm1);
    const bool has2 = halfMatchAt((dmpLength(longText) + 1) / 2, &hm2);
    if (!has1 && !has2)
        return false;
    // When both seeds succeed the longer shared run wins, and the second seed's on a tie.
    std::vector<Text> hm;
    if (!has2)
        hm = hm1;
    else if (!has1)
        hm = hm2;
    else
        hm = hm1[4].size() > hm2[4].size() ? hm1 : hm2;
    // The parts were found as longer and shorter text; they are swapped back here so that the
    // caller gets those of text1 first.
    if (firstLonger)
        *result = hm;
    else
        *result = {hm[2], hm[3], hm[0], hm[1], hm[4]};
    return true;
}

void DiffMatchPatchEngine::diffCleanupMerge(Diffs &diffs)
{
    // An empty equality at the end makes sure that the last run of edits is merged too.
    diffs.push_back({Equal, Text()});
    long pointer = 0;
    long countDelete = 0;
    long countInsert = 0;
    Text textDelete;
    Text textInsert;
    while (pointer < static_cast<long>(diffs.size())) {
        const Operation operation = diffs[pointer].operation;
        if (operation == Insert) {
            ++countInsert;
            textInsert += diffs[pointer].text;
            ++pointer;
            continue;
        }
        if (operation == Delete) {
            ++countDelete;
            textDelete += diffs[pointer].text;
            ++pointer;
            continue;
        }
        if (countDelete + countInsert > 1) {
            if (countDelete != 0 && countInsert != 0) {
                // Factor out a common prefix and suffix.
                long common = dmpCommonPrefix(textInsert, textDelete);
                if (common != 0) {
                    // Index of the entry before the run. It is negative only when the run opens
                    // the list, and then the common prefix needs a new equality at the front,
                    // which moves every index up by one.
                    const long x = pointer - countDelete - countInsert - 1;
                    if (x >= 0 && diffs[x].operation == Equal) {
                        diffs[x].text += textInsert.substr(0, common);
                    } else {
                        diffs.insert(diffs.begin(), {Equal, textInsert.substr(0, common)});
                        ++pointer;
                    }
                    textInsert.erase(0, common);
                    textDelete.erase(0, common);
                }
                common = dmpCommonSuffix(textInsert, textDelete);
                if (common != 0) {
                    // The common suffix goes to the front of the equality that ends the run, which
                    // may be the one added above.
                    diffs[pointer].text = textInsert.substr(textInsert.size() - common) + diffs[pointer].text;
                    textInsert.resize(textInsert.size() - common);
                    textDelete.resize(textDelete.size() - common);
                }
            }
            // A run becomes at most one deletion followed by one insertion. For "abc" deleted and
            // "abd" inserted, "ab" joins the equality before and only "c" and "d" remain.
            Diffs merged;
            if (!textDelete.empty())
                merged.push_back({Delete, textDelete});
            if (!textInsert.empty())
                merged.push_back({Insert, textInsert});
            pointer -= countDelete + countInsert;
            diffs.erase(diffs.begin() + pointer, diffs.begin() + pointer + countDelete + countInsert);
            diffs.insert(diffs.begin() + pointer, merged.begin(), merged.end());
            pointer += static_cast<long>(merged.size()) + 1;
        } else if (pointer != 0 && diffs[pointer - 1].operation == Equal) {
            diffs[pointer - 1].text += diffs[pointer].text;
            // The next entry moves into this index, so pointer must not advance.
            diffs.erase(diffs.begin() + pointer);
        } else {
            ++pointer;
        }
        countInsert = 0;
        countDelete = 0;
        textDelete.clear();
        textInsert.clear();
    }
    // The added equality stays if a common suffix was moved into it.
    if (diffs.back().text.empty())
        diffs.pop_back();

    // Slide single edits between two equalities sideways to drop an equality:
    // "A<ins>BA</ins>C" becomes "<ins>AB</ins>AC".
    bool changes = false;
    pointer = 1;
    while (pointer < static_cast<long>(diffs.size()) - 1) {
        Diff &before = diffs[pointer - 1];
        Diff &edit = diffs[pointer];
        Diff &after = diffs[pointer + 1];
        if (before.operation == Equal && after.operation == Equal) {
            const long beforeLength = dmpLength(before.text);
            const long editLength = dmpLength(edit.text);
            // The edit ends with the whole equality before it, so it can slide left over it. An
            // empty equality passes this test too and is simply removed.
            if (editLength >= beforeLength
                && edit.text.compare(editLength - beforeLength, beforeLength, before.text) == 0) {
                if (!before.text.empty()) {
                    edit.text = before.text + edit.text.substr(0, editLength - beforeLength);
                    after.text = before.text + after.text;
                }
                diffs.erase(diffs.begin() + pointer - 1);
                changes = true;
            } else if (edit.text.compare(0, after.text.size(), after.text) == 0) {
                // The mirrored case, an edit that starts with the equality after it:
                // "A<ins>CB</ins>C" becomes "AC<ins>BC</ins>".
                before.text += after.text;
                edit.text = edit.text.substr(after.text.size()) + after.text;
                diffs.erase(diffs.begin() + pointer + 1);
                changes = true;
            }
        }
        ++pointer;
    }
    // With an equality gone, edits that it kept apart can be neighbours now, so the list is merged
    // once more.
    if (changes)
        diffCleanupMerge(diffs);
}

void DiffMatchPatchEngine::diffCleanupSemantic(Diffs &diffs)
{
    bool changes = false;
    // Indexes of equalities that may still be folded, used as a stack. The counters ending in 1
    // measure the edits before the latest equality, those ending in 2 the edits after it.
    std::vector<long> equalities;
    Text lastEquality;
    long pointer = 0;
    long insertions1 = 0, deletions1 = 0, insertions2 = 0, deletions2 = 0;
    while (pointer < static_cast<long>(diffs.size())) {
        if (diffs[pointer].operation == Equal) {
            equalities.push_back(pointer);
            insertions1 = insertions2;
            deletions1 = deletions2;
            insertions2 = 0;
            deletions2 = 0;
            lastEquality = diffs[pointer].text;
        } else {
            if (diffs[pointer].operation == Insert)
                insertions2 += dmpLength(diffs[pointer].text);
            else
                deletions2 += dmpLength(diffs[pointer].text);
            // An equality no longer than the edits on both sides of it is
            // folded into them.
            const long equalityLength = dmpLength(lastEquality);
            // With "ab" deleted, "cd" inserted, "x" kept and "ef" deleted, the equality is 1 long
            // and the larger edits on its sides are 2 and 2, so it is folded; merging then gives
            // "abxef" deleted and "cdx" inserted.
            if (equalityLength > 0 && equalityLength <= std::max(insertions1, deletions1)
                && equalityLength <= std::max(insertions2, deletions2)) {
                const long at = equalities.back();
                // The equality turns into a deletion and an insertion of the same text, which
                // leaves both texts as they were.
                diffs.insert(diffs.begin() + at, {Delete, lastEquality});
                diffs[at + 1].operation = Insert;
                equalities.pop_back();
                if (!equalities.empty())
                    equalities.pop_back();
                // The larger edit can now outweigh the equality before it, so the scan goes back
                // to the one before that, or to the start; -1 becomes 0 with the increment below.
                pointer = equalities.empty() ? -1 : equalities.back();
                insertions1 = deletions1 = insertions2 = deletions2 = 0;
                lastEquality.clear();
                changes = true;
            }
        }
        ++pointer;
    }
    if (changes)
        diffCleanupMerge(diffs);
    // Comes after merging, as it looks for single edits between two equalities.
    diffCleanupSemanticLossless(diffs);

    // Overlaps between a deletion and the insertion after it become
    // equalities when they are at least half as long as either.
    pointer = 1;
    while (pointer < static_cast<long>(diffs.size())) {
        if (diffs[pointer - 1].operation == Delete && diffs[pointer].operation == Insert) {
            const Text deletion = diffs[pointer - 1].text;
            const Text insertion = diffs[pointer].text;
            const long overlap1 = dmpCommonOverlap(deletion, insertion);
            const long overlap2 = dmpCommonOverlap(insertion, deletion);
            const double half1 = dmpLength(deletion) / 2.0;
            const double half2 = dmpLength(insertion) / 2.0;
            if (overlap1 >= overlap2) {
                if (overlap1 >= half1 || overlap1 >= half2) {
                    // Deleting "abcxxx" and inserting "xxxdef" overlap by 3, half of 6, and
                    // become: delete "abc", keep "xxx", insert "def".
                    diffs.insert(diffs.begin() + pointer, {Equal, insertion.substr(0, overlap1)});
                    diffs[pointer - 1] = {Delete, deletion.substr(0, deletion.size() - overlap1)};
                    diffs[pointer + 1] = {Insert, insertion.substr(overlap1)};
                    ++pointer;
                }
            } else if (overlap2 >= half1 || overlap2 >= half2) {
                // The overlap runs the other way, so the insertion has to come first: deleting
                // "xxxabc" and inserting "defxxx" become insert "def", keep "xxx", delete "abc".
                diffs.insert(diffs.begin() + pointer, {Equal, deletion.substr(0, overlap2)});
                diffs[pointer - 1] = {Insert, insertion.substr(0, insertion.size() - overlap2)};
                diffs[pointer + 1] = {Delete, deletion.substr(overlap2)};
                ++pointer;
            }
            ++pointer;
        }
        ++pointer;
    }
}

// Slides each edit that has an equality on both sides to the position with the best edges, without
// changing either text.
void DiffMatchPatchEngine::diffCleanupSemanticLossless(Diffs &diffs)
{
    long pointer = 1;
    // The size is cast before subtracting, so an empty list gives -1 and the loop does not run.
    while (pointer < static_cast<long>(diffs.size()) - 1) {
        if (diffs[pointer - 1].operation == Equal && diffs[pointer + 1].operation == Equal) {
            Text equality1 = diffs[pointer - 1].text;
            Text edit = diffs[pointer].text;
            Text equality2 = diffs[pointer + 1].text;

            // Shift the edit as far left as possible.
            const long commonOffset = dmpCommonSuffix(equality1, edit);
            if (commonOffset > 0) {
                const Text common = edit.substr(edit.size() - commonOffset);
                equality1.resize(equality1.size() - commonOffset);
                edit = common + edit.substr(0, edit.size() - commonOffset);
                equality2 = common + equality2;
            }

            // Then step right, keeping the best-scoring place.
            Text bestEquality1 = equality1;
            Text bestEdit = edit;
            Text bestEquality2 = equality2;
            int bestScore = dmpSemanticScore(equality1, edit) + dmpSemanticScore(edit, equality2);
            // Moving one step right is possible only while the edit's first character equals the
            // one after the edit; that character passes to the left equality and its twin joins
            // the edit.
            while (!edit.empty() && !equality2.empty() && edit.front() == equality2.front()) {
                equality1.push_back(edit.front());
                edit = edit.substr(1);
                edit.push_back(equality2.front());
                equality2.erase(0, 1);
                const int score = dmpSemanticScore(equality1, edit) + dmpSemanticScore(edit, equality2);
                // Equal scores prefer the later place. For "one", " two" and " three" the start
                // scores 2 + 2, and one step right gives "one ", "two " and "three" with the same
                // 4, so the space ends up after the word.
                if (score >= bestScore) {
                    bestScore = score;
                    bestEquality1 = equality1;
                    bestEdit = edit;
                    bestEquality2 = equality2;
                }
            }

            if (diffs[pointer - 1].text != bestEquality1) {
                if (!bestEquality1.empty()) {
                    diffs[pointer - 1].text = bestEquality1;
                } else {
                    diffs.erase(diffs.begin() + pointer - 1);
                    // Keeps pointer on the edit after the entry before it is gone.
                    --pointer;
                }
                diffs[pointer].text = bestEdit;
                if (!bestEquality2.empty()) {
                    diffs[pointer + 1].text = bestEquality2;
                } else {
                    diffs.erase(diffs.begin() + pointer + 1);
                    --pointer;
                }
            }
        }
        ++pointer;
    }
}

// Rebuilds the first text by leaving out the insertions.
DiffMatchPatchEngine::Text DiffMatchPatchEngine::diffText1(const Diffs &diffs)
{
    Text text;
    for (const Diff &diff : diffs) {
        if (diff.operation != Insert)
            text += diff.text;
    }
    return text;
}

// Rebuilds the second text by leaving out the deletions.
DiffMatchPatchEngine::Text DiffMatchPatchEngine::diffText2(const Diffs &diffs)
{
    Text text;
    for (const Diff &diff : diffs) {
        if (diff.operation != Delete)
            text += diff.text;
    }
    return text;
}
