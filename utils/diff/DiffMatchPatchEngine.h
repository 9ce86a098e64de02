#pragma once

#include <chrono>
#include <string>
#include <vector>

// The difference engine behind QtDiffMatchPatch: the diff-match-patch
// algorithms (Myers' bisection with a time-out, line mode, semantic clean-up),
// the delta text format and patches, on strings of Unicode code points so that
// every offset and length counts code points.
//
// Failures come back as false with a message, never as exceptions.
class DiffMatchPatchEngine
{
public:
    using Text = std::u32string;

    enum Operation { Delete = 0, Insert = 1, Equal = 2 };

    struct Diff
    {
        Operation operation;
        Text text;
        bool operator==(const Diff &other) const { return operation == other.operation && text == other.text; }
    };
    using Diffs = std::vector<Diff>;

    struct Patch
    {
        Diffs diffs;
        long start1 = 0;
        long start2 = 0;
        long length1 = 0;
        long length2 = 0;
    };
    using Patches = std::vector<Patch>;

    // The published defaults of the parameters this engine uses. Patches are
    // applied only where they were made (no fuzzy matching), so the matching
    // parameters have no use here.
    double diffTimeout = 1.0; // seconds; 0 or less: no limit
    int patchMargin = 4;
    int matchMaxBits = 32;

    // The differences turning text1 into text2. Past the time-out the result
    // is coarser but still turns text1 into text2.
    Diffs diffMain(const Text &text1, const Text &text2, bool checkLines) const;

    static Text diffText1(const Diffs &diffs);
    static Text diffText2(const Diffs &diffs);

    // "=n", "-n" and "+text" tokens separated by tabs; inserted text is
    // percent-encoded UTF-8. leadingEqual and trailingEqual are unchanged
    // characters before and after the differences that they leave out.
    static Text diffToDelta(const Diffs &diffs, std::size_t leadingEqual = 0, std::size_t trailingEqual = 0);
    // The differences that the delta makes of text1; false with a message for
    // a malformed delta or one that does not fit text1.
    static bool diffFromDelta(const Text &text1, const Text &delta, Diffs *diffs, std::string *error);

    // Patches with context of the source text of the differences.
    Patches patchMake(const Diffs &diffs) const;
    // Applies the patches to text; false with a message when a patch does not
    // fit the text, in which case nothing is returned.
    bool patchApply(const Patches &patches, const Text &text, Text *result, std::string *error) const;

    // Merges neighbours of one kind and moves edits to line up with equalities.
    static void diffCleanupMerge(Diffs &diffs);
    static void diffCleanupSemantic(Diffs &diffs);
    static void diffCleanupSemanticLossless(Diffs &diffs);

private:
    using Clock = std::chrono::steady_clock;

    Diffs diffMain(const Text &text1, const Text &text2, bool checkLines, Clock::time_point deadline) const;
    Diffs diffCompute(const Text &text1, const Text &text2, bool checkLines, Clock::time_point deadline) const;
    Diffs diffLineMode(const Text &text1, const Text &text2, Clock::time_point deadline) const;
    Diffs diffBisect(const Text &text1, const Text &text2, Clock::time_point deadline) const;
    Diffs diffBisectSplit(const Text &text1, const Text &text2, long x, long y, Clock::time_point deadline) const;
    bool diffHalfMatch(const Text &text1, const Text &text2, std::vector<Text> *result) const;

    void patchAddContext(Patch &patch, const Text &text) const;
};
