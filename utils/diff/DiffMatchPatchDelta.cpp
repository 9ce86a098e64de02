/*
 * Turns diff lists into compact delta text and back, and builds and applies patches made from such
 * lists. In a delta an insertion carries its percent-encoded text, while deletions and equalities
 * carry only a character count, so reading one back needs the source text. patchMake() cuts a diff
 * list at long equalities and patchAddContext() surrounds each piece with nearby text;
 * patchApply() then demands that this text matches exactly. Counts and positions are in elements
 * of Text, not in UTF-8 bytes. Parsing and applying report failure by returning false with a
 * message.
 */
#include "utils/diff/DiffMatchPatchEngine.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>
#include <QVector>

#include <algorithm>

namespace {

using DmpDeltaText = DiffMatchPatchEngine::Text;

// Characters left as they are in the inserted text of a delta; all others are
// written as %XX of their UTF-8 bytes.
bool dmpDeltaKeepsAscii(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // The percent sign is missing on purpose: written as %25, it cannot be mistaken for an escape.
    // A tab becomes %09 and so never clashes with the token separator.
    static const char kept[] = "_.-~!*'();/?:@&=+$,# ";
    // The -1 leaves out the terminating zero, so a NUL character is escaped too.
    return std::find(kept, kept + sizeof(kept) - 1, c) != kept + sizeof(kept) - 1;
}

DmpDeltaText dmpDeltaNumber(std::size_t number)
{
    const std::string digits = std::to_string(number);
    return DmpDeltaText(digits.begin(), digits.end());
}

int dmpHexValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}

// Percent-decoding of inserted text. Runs of %XX are UTF-8; a broken escape
// or broken UTF-8 refuses the delta rather than guessing.
bool dmpDeltaDecode(const DmpDeltaText &encoded, DmpDeltaText *decoded, std::string *error)
{
    // 106 is the registered MIB number of UTF-8.
    QTextCodec *utf8 = QTextCodec::codecForMib(106);
    std::size_t i = 0;
    while (i < encoded.size()) {
        if (encoded[i] != U'%') {
            // Taken over unchanged, a plus sign included; it does not stand for a space here.
            decoded->push_back(encoded[i]);
            ++i;
            continue;
        }
        QByteArray bytes;
        // The whole run is collected before decoding, because one character may span several
        // escapes: %C3%A9 gives the bytes C3 and A9, which only together make U+00E9.
        while (i < encoded.size() && encoded[i] == U'%') {
            // A position past the end counts as a bad digit, so text ending in "%4" is refused
            // without reading beyond it.
            const int high = i + 1 < encoded.size() ? dmpHexValue(encoded[i + 1]) : -1;
            const int low = i + 2 < encoded.size() ? dmpHexValue(encoded[i + 2]) : -1;
            if (high < 0 || low < 0) {
                *error = "Illegal escape in diff_fromDelta";
                return false;
            }
            bytes.append(static_cast<char>(high * 16 + low));
            i += 3;
        }
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        const QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
        // remainingChars catches a sequence cut short, such as a lone %C3, which is not counted as
        // invalid.
        if (state.invalidChars != 0 || state.remainingChars != 0) {
            *error = "Invalid UTF-8 in diff_fromDelta";
            return false;
        }
        const QVector<uint> codePoints = text.toUcs4();
        decoded->append(codePoints.begin(), codePoints.end());
    }
    return true;
}

bool dmpDeltaParseCount(const DmpDeltaText &digits, std::size_t limit, std::size_t *count)
{
    if (digits.empty())
        return false;
    std::size_t value = 0;
    for (char32_t c : digits) {
        if (c < U'0' || c > U'9')
            return false;
        value = value * 10 + static_cast<std::size_t>(c - U'0');
        // Checking after each digit also keeps the value from overflowing, however long the number
        // is. With a limit of 12, "13" passes at 1 and is refused at 13.
        if (value > limit)
            return false;
    }
    *count = value;
    return true;
}

} // namespace

DiffMatchPatchEngine::Text DiffMatchPatchEngine::diffToDelta(const Diffs &diffs, std::size_t leadingEqual,
                                                             std::size_t trailingEqual)
{
    static const char hex[] = "0123456789ABCDEF";
    // The left-out characters join the equalities at the ends.
    Diffs all;
    // The extra counts need an equality to carry them, so an empty one is added where the list
    // does not start with one: leadingEqual 3 and a single insertion of "x" give "=3", a tab and
    // "+x".
    if (leadingEqual > 0 && (diffs.empty() || diffs.front().operation != Equal))
        all.push_back({Equal, Text()});
    all.insert(all.end(), diffs.begin(), diffs.end());
    // Tests the new list, not diffs, since the step above may have filled it. With no diffs,
    // leadingEqual 3 and trailingEqual 2, one equality is both first and last and becomes "=5".
    if (trailingEqual > 0 && (all.empty() || all.back().operation != Equal))
        all.push_back({Equal, Text()});
    Text delta;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Diff &diff = all[i];
        if (i > 0)
            delta.push_back(U'\t');
        switch (diff.operation) {
        case Insert: {
            delta.push_back(U'+');
            const QByteArray bytes =
                QString::fromUcs4(reinterpret_cast<const uint *>(diff.text.data()), static_cast<int>(diff.text.size()))
                    .toUtf8();
            for (char c : bytes) {
                if (dmpDeltaKeepsAscii(c)) {
                    delta.push_back(static_cast<char32_t>(c));
                } else {
                    // char may be signed; without the cast a byte from 0x80 up could give a
                    // negative index into hex.
                    const auto byte = static_cast<unsigned char>(c);
                    delta.push_back(U'%');
                    delta.push_back(static_cast<char32_t>(hex[byte >> 4]));
                    delta.push_back(static_cast<char32_t>(hex[byte & 0xf]));
                }
            }
            break;
        }
        case Delete:
            delta.push_back(U'-');
            delta += dmpDeltaNumber(diff.text.size());
            break;
        case Equal: {
            std::size_t length = diff.text.size();
            if (i == 0)
                length += leadingEqual;
            if (i + 1 == all.size())
                length += trailingEqual;
            delta.push_back(U'=');
            delta += dmpDeltaNumber(length);
            break;
        }
        }
    }
    return delta;
}

bool DiffMatchPatchEngine::diffFromDelta(const Text &text1, const Text &delta, Diffs *diffs, std::string *error)
{
    // On failure the list keeps the tokens read so far, so callers must go by the return value.
    diffs->clear();
    // Number of source characters used up. Each count is limited to what remains, so it never
    // passes text1.size() and the subtraction below cannot wrap. For "abcdef", the tokens =3, -1,
    // +xy, =2 give equal "abc", delete "d", insert "xy", equal "ef", and the pointer ends at 6.
    std::size_t pointer = 0;
    std::size_t tokenStart = 0;
    while (tokenStart <= delta.size()) {
        std::size_t tokenEnd = delta.find(U'\t', tokenStart);
        if (tokenEnd == Text::npos)
            tokenEnd = delta.size();
        const Text token = delta.substr(tokenStart, tokenEnd - tokenStart);
        tokenStart = tokenEnd + 1;
        // Blank tokens are fine (from a trailing tab).
        if (token.empty())
            continue;
        const Text param = token.substr(1);
        if (token[0] == U'+') {
            Text inserted;
            if (!dmpDeltaDecode(param, &inserted, error))
                return false;
            diffs->push_back({Insert, inserted});
        } else if (token[0] == U'-' || token[0] == U'=') {
            std::size_t count = 0;
            if (!dmpDeltaParseCount(param, text1.size() - pointer, &count)) {
                *error = "Invalid number in diff_fromDelta, or past the end of the source text";
                return false;
            }
            diffs->push_back({token[0] == U'=' ? Equal : Delete, text1.substr(pointer, count)});
            pointer += count;
        } else {
            *error = "Invalid diff operation in diff_fromDelta";
            return false;
        }
    }
    // Deletions and equalities together must cover the source completely; a delta made for a text
    // of another length is caught here.
    if (pointer != text1.size()) {
        *error = "Delta length (" + std::to_string(pointer) + ") does not equal source text length ("
            + std::to_string(text1.size()) + ").";
        return false;
    }
    return true;
}

// ---- Patches ----

void DiffMatchPatchEngine::patchAddContext(Patch &patch, const Text &text) const
{
    if (text.empty())
        return;
    const long textLength = static_cast<long>(text.size());
    // Clamps both ends to the text, so context near the start or end just comes out shorter.
    auto slice = [&](long from, long to) {
        from = std::max(0L, std::min(from, textLength));
        to = std::max(from, std::min(to, textLength));
        return text.substr(from, to - from);
    };
    // Grow the context until the pattern is unique, within the match limit.
    Text pattern = slice(patch.start2, patch.start2 + patch.length1);
    // Different first and last positions mean that the pattern occurs more than once. The empty
    // pattern of a pure insertion is found at 0 and at the end, so it grows as well. A
    // matchMaxBits of 0 lifts the length limit.
    long padding = 0;
    while (text.find(pattern) != text.rfind(pattern)
           && (matchMaxBits == 0 || static_cast<long>(pattern.size()) < matchMaxBits - 2 * patchMargin)) {
        padding += patchMargin;
        pattern = slice(patch.start2 - padding, patch.start2 + patch.length1 + padding);
    }
    // One more margin beyond the unique pattern, so a patch whose pattern was unique at once still
    // gets context.
    padding += patchMargin;

    const Text prefix = slice(patch.start2 - padding, patch.start2);
    if (!prefix.empty())
        patch.diffs.insert(patch.diffs.begin(), {Equal, prefix});
    const Text suffix = slice(patch.start2 + patch.length1, patch.start2 + patch.length1 + padding);
    if (!suffix.empty())
        patch.diffs.push_back({Equal, suffix});
    const long prefixLength = static_cast<long>(prefix.size());
    const long suffixLength = static_cast<long>(suffix.size());
    // Moved only now, because both slices above are measured from the old start2. With start2 10,
    // length1 2 and padding 4 inside a long text, the prefix is 6 to 10 and the suffix 12 to 16,
    // giving start2 6 and length1 10.
    patch.start1 -= prefixLength;
    patch.start2 -= prefixLength;
    patch.length1 += prefixLength + suffixLength;
    patch.length2 += prefixLength + suffixLength;
}

DiffMatchPatchEngine::Patches DiffMatchPatchEngine::patchMake(const Diffs &diffs) const
{
    Patches patches;
    if (diffs.empty())
        return patches;
    Patch patch;
    long charCount1 = 0;
    long charCount2 = 0;
    // The text before and after the patches so far, for the context.
    Text prepatchText = diffText1(diffs);
    Text postpatchText = prepatchText;
    for (std::size_t x = 0; x < diffs.size(); ++x) {
        const Diff &diff = diffs[x];
        const long length = static_cast<long>(diff.text.size());
        if (patch.diffs.empty() && diff.operation != Equal) {
            patch.start1 = charCount1;
            patch.start2 = charCount2;
        }
        if (diff.operation == Insert) {
            patch.diffs.push_back(diff);
            patch.length2 += length;
            postpatchText.insert(charCount2, diff.text);
        } else if (diff.operation == Delete) {
            patch.length1 += length;
            patch.diffs.push_back(diff);
            // Deleted characters are gone from the patched text, so charCount2 stays put and a
            // following insertion lands in the same place.
            postpatchText.erase(charCount2, length);
        } else if (length <= 2 * patchMargin && !patch.diffs.empty() && x + 1 != diffs.size()) {
            // A short equality inside a patch.
            patch.diffs.push_back(diff);
            patch.length1 += length;
            patch.length2 += length;
        }
        // With patchMargin 4, an equality of 7 joins the patch and keeps it open, one of 9 ends it
        // without joining, and one of exactly 8 does both unless it is the last diff.
        if (diff.operation == Equal && length >= 2 * patchMargin && !patch.diffs.empty()) {
            // A long equality ends the patch.
            patchAddContext(patch, prepatchText);
            patches.push_back(patch);
            patch = Patch();
            // Later patches are measured against the text with the earlier ones applied, so the
            // source count is set to the patched count. This is why patches must be applied in
            // order.
            prepatchText = postpatchText;
            charCount1 = charCount2;
        }
        if (diff.operation != Insert)
            charCount1 += length;
        if (diff.operation != Delete)
            charCount2 += length;
    }
    // Closes a patch that no long equality ended. With patchMargin 4, equal "abc", insert "X",
    // equal "def" gives one patch at 0 with "abc" and "def" as context, length1 6 and length2 7.
    if (!patch.diffs.empty()) {
        patchAddContext(patch, prepatchText);
        patches.push_back(patch);
    }
    return patches;
}

bool DiffMatchPatchEngine::patchApply(const Patches &patches, const Text &text, Text *result,
                                      std::string *error) const
{
    // Works on a copy, so result stays untouched unless all patches fit.
    Text patched = text;
    for (const Patch &patch : patches) {
        const Text before = diffText1(patch.diffs);
        // The range test must come first, as compare() throws for a start beyond the end. The
        // expected text is looked for at start2 only, with no search nearby.
        if (patch.start2 < 0 || static_cast<std::size_t>(patch.start2) > patched.size()
            || patched.compare(patch.start2, before.size(), before) != 0) {
            *error = "Patch does not fit the text at " + std::to_string(patch.start2);
            return false;
        }
        patched.replace(patch.start2, before.size(), diffText2(patch.diffs));
    }
    *result = patched;
    return true;
}
