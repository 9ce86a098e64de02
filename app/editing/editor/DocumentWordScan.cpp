/*
 * Walks back from the caret one character at a time and sorts characters into classes, deciding
 * from each one and its right neighbour whether the word goes on. The loop in wordStartBefore
 * carries the neighbour's class along, and wordScanStep holds the rules.
 */
#include "app/editing/editor/DocumentWordScan.h"

#include <QTextDocument>

namespace {

enum WordScanClass { ScanNull, ScanSpace, ScanDigit, ScanLower, ScanUpper, ScanOtherLetter, ScanPunctuation };

bool wordScanIsAsciiSpace(QChar c)
{
    switch (c.unicode()) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case 0x85: case 0xA0:
        return true;
    default:
        return false;
    }
}

WordScanClass wordScanClassOf(QChar c)
{
    const ushort u = c.unicode();
    if (u == 0)
        return ScanNull;
    if (wordScanIsAsciiSpace(c) || (u > 0x7F && c.isSpace()))
        return ScanSpace;
    if (u <= 0x7F) {
        if (u >= '0' && u <= '9')
            return ScanDigit;
        if (u >= 'a' && u <= 'z')
            return ScanLower;
        if (u >= 'A' && u <= 'Z')
            return ScanUpper;
        return ScanPunctuation;
    }
    switch (c.category()) {
    case QChar::Number_DecimalDigit:
        return ScanDigit;
    case QChar::Letter_Lowercase:
        return ScanLower;
    case QChar::Letter_Uppercase:
        return ScanUpper;
    default:
        return c.isLetterOrNumber() ? ScanOtherLetter : ScanPunctuation;
    }
}

enum WordScanStep { ScanContinue, ScanStopBefore, ScanStopIncluding };

// Here prev is the class of the character to the right of cur, as the scan runs backwards.
WordScanStep wordScanStep(QChar cur, WordScanClass prev)
{
    const WordScanClass kind = wordScanClassOf(cur);
    if (kind == ScanNull || !cur.isPrint())
        return ScanContinue;
    // Blanks right of cur belong to the deletion, so "foo  " with the caret at its end goes back
    // to 0.
    if (prev == ScanNull || prev == ScanSpace)
        return ScanContinue;
    switch (kind) {
    case ScanDigit:
        return prev == ScanLower ? ScanContinue : ScanStopBefore;
    case ScanLower:
        if (prev == ScanUpper)
            return ScanStopIncluding;
        return prev == ScanPunctuation ? ScanStopBefore : ScanContinue;
    case ScanUpper:
        // In "fooBar" with the caret at 6, the B still belongs to the word, so the result is 3.
        if (prev == ScanLower)
            return ScanStopIncluding;
        return prev == ScanPunctuation ? ScanStopBefore : ScanContinue;
    default:
        return ScanStopBefore;
    }
}

} // namespace

int DocumentWordScan::wordStartBefore(const QTextDocument *document, int caret, int blockStart)
{
    int result = caret;
    WordScanClass prev = ScanNull;
    // The first step reads the character at the caret itself with no neighbour, so it always
    // continues and leaves result at caret.
    for (int p = caret; p >= blockStart; --p) {
        const QChar cur = document->characterAt(p);
        const WordScanStep step = wordScanStep(cur, prev);
        if (step == ScanStopBefore)
            break;
        result = p;
        if (step == ScanStopIncluding)
            break;
        prev = wordScanClassOf(cur);
    }
    return result;
}
