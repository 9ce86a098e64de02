#include "app/editing/DocumentEditPanel.h"

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "core/markdown/OutlineHeading.h"
#include "utils/QtLog.h"
#include "utils/text/TextDocumentText.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QRegularExpression &sectionHeadingPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[ ]{0,3}([\\#]{1,6})([\\s]+)(.*)$"),
                                            QRegularExpression::MultilineOption);
    return pattern;
}

QTextCharFormat sectionHeadingCharFormat(int level)
{
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontWeight, level > 0 ? 75 : 50);
    format.setProperty(QTextFormat::FontSizeAdjustment, level > 0 ? 4 - level : 0);
    return format;
}

bool sectionBlockIsEmpty(const QTextBlock &block)
{
    return block.text().trimmed().isEmpty();
}

} // namespace

// ---- Common steps ----

void DocumentEditPanel::beginSectionEdit()
{
    // Sections are cut and pasted by their places in the whole text.
    finishLoading();
    // Lowered by the refreshOutline() the caller runs right after the edit.
    m_outlineRefactoring = true;
}

void DocumentEditPanel::selectSection(QTextCursor &cursor, const HeadingPtr &heading) const
{
    const int last = m_editor->document()->characterCount() - 1;
    cursor.setPosition(qBound(0, heading->sectionStart(), last));
    if (heading->sectionEnd() < 0 || heading->sectionEnd() <= heading->sectionStart())
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    else
        cursor.setPosition(qBound(0, heading->sectionEnd(), last), QTextCursor::KeepAnchor);
}

int DocumentEditPanel::openGapAndPaste(int position, int *pastedEnd)
{
    QTextCursor cursor(m_editor->document());
    const int last = m_editor->document()->characterCount() - 1;
    if (position < 0 || position > last)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(position);
    int pasteAt;
    if (m_richText) {
        cursor.insertBlock();
        cursor.insertBlock();
        clearHeadingFormatOfEmptyBlocks();
        pasteAt = cursor.position() - 1;
    } else {
        cursor.insertText(QStringLiteral("\n\n"));
        pasteAt = cursor.position();
    }
    QTextCursor pasteCursor(m_editor->document());
    pasteCursor.setPosition(pasteAt);
    m_editor->setTextCursor(pasteCursor);
    m_editor->handlePaste();
    int end = m_editor->textCursor().position();
    if (!m_richText) {
        // A section cut at the end of the document has no line end of its
        // own: the text that follows starts a line of its own all the same.
        QTextDocument *document = m_editor->document();
        if (end > pasteAt && end < document->characterCount() - 1 &&
            document->characterAt(end - 1) != QChar::ParagraphSeparator) {
            QTextCursor lineEnd(document);
            lineEnd.setPosition(end);
            lineEnd.insertBlock();
        }
    }
    *pastedEnd = end;
    return pasteAt;
}

void DocumentEditPanel::cleanUpAfterSectionEdit()
{
    clearHeadingFormatOfEmptyBlocks();
    clearRedundantEmptyBlocks();
}

int DocumentEditPanel::cutSourceSection(const HeadingPtr &source, int *removed)
{
    QTextCursor cursor(m_editor->document());
    selectSection(cursor, source);
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    m_editor->setTextCursor(cursor);
    m_editor->handleCut();
    *removed = end - start;
    return end;
}

DocumentEditPanel::HeadingList DocumentEditPanel::headingsOfRange(int start, int end) const
{
    return m_richText ? OutlineHeading::fromRichText(m_editor->document(), start, end)
                      : OutlineHeading::fromMarkdown(TextDocumentText::fileText(m_editor->document()), start, end);
}

// ---- The eight operations ----

void DocumentEditPanel::moveOutlineSectionBefore(HeadingPtr source, HeadingPtr target)
{
    beginSectionEdit();
    const int a = source->sectionStart();
    int removed = 0;
    const int d = cutSourceSection(source, &removed);
    const int c = target->sectionStart();
    const int insertAt = c < d ? c : c - (d - a);
    int f = 0;
    const int e = openGapAndPaste(insertAt, &f);
    clearHeadingFormatOfEmptyBlocks();
    setHeadingLevelAtPosition(e, source->level());
    updateHeadingsLevel(e, f, target->level());
    cleanUpAfterSectionEdit();
}

namespace {

// Where the section goes after the source was cut out: after the target's
// section, with the offsets shifted by the removed text.
int sectionInsertionAfter(int a, int e, int removed, const OutlineHeading &target)
{
    int t = target.sectionStart();
    const int g = target.sectionEnd();
    int h = g - removed;
    if (t >= e) {
        t -= removed;
    } else if (t >= a || g < e) {
        h = g;
    }
    return (h < 0 || t >= h) ? -1 : h;
}

} // namespace

int DocumentEditPanel::moveSectionBehindTarget(const HeadingPtr &source, const HeadingPtr &target, int *pastedEnd)
{
    beginSectionEdit();
    const int a = source->sectionStart();
    int removed = 0;
    const int e = cutSourceSection(source, &removed);
    return openGapAndPaste(sectionInsertionAfter(a, e, removed, *target), pastedEnd);
}

void DocumentEditPanel::moveOutlineSectionAfter(HeadingPtr source, HeadingPtr target)
{
    int f = 0;
    const int pasted = moveSectionBehindTarget(source, target, &f);
    clearHeadingFormatOfEmptyBlocks();
    setHeadingLevelAtPosition(pasted, source->level());
    updateHeadingsLevel(pasted, f, target->level());
    cleanUpAfterSectionEdit();
}

void DocumentEditPanel::moveOutlineSectionInto(HeadingPtr source, HeadingPtr target)
{
    int f = 0;
    const int pasted = moveSectionBehindTarget(source, target, &f);
    relevelPastedIntoTarget(pasted, f, source, target);
}

void DocumentEditPanel::relevelPastedIntoTarget(int pasted, int pastedEnd, const HeadingPtr &source,
                                                const HeadingPtr &target)
{
    clearHeadingFormatOfEmptyBlocks();
    if (target->level() <= 5) {
        setHeadingLevelAtPosition(pasted, source->level());
        updateHeadingsLevel(pasted, pastedEnd, target->level() + 1);
    }
    cleanUpAfterSectionEdit();
}

void DocumentEditPanel::copyOutlineSectionInto(HeadingPtr source, HeadingPtr target)
{
    beginSectionEdit();
    QTextCursor cursor(m_editor->document());
    selectSection(cursor, source);
    m_editor->setTextCursor(cursor);
    m_editor->handleCopy();
    const int end = target->sectionEnd();
    const int insertAt = (end < 0 || end <= target->sectionStart()) ? -1 : end;
    int f = 0;
    const int pasted = openGapAndPaste(insertAt, &f);
    relevelPastedIntoTarget(pasted, f, source, target);
}

void DocumentEditPanel::deleteOutlineSection(HeadingPtr heading)
{
    beginSectionEdit();
    QTextCursor cursor(m_editor->document());
    cursor.beginEditBlock();
    selectSection(cursor, heading);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    cleanUpAfterSectionEdit();
}

void DocumentEditPanel::insertOutlineSectionInto(HeadingPtr parent, const QString &text, int row)
{
    QtLog::debug() << "DocumentEditPanel::insertOutlineSectionInto...";
    beginSectionEdit();
    int position = -1;
    int level = 2;
    if (parent) {
        const int count = parent->childrenCount();
        if (count == 0)
            position = parent->sectionEnd();
        else if (row > 0)
            position = parent->childAt(qMin(row, count) - 1)->sectionEnd();
        else
            position = parent->childAt(0)->sectionStart();
        level = qMin(parent->level() + 1, 6);
    }
    insertHeadingAt(position, level, text);
    cleanUpAfterSectionEdit();
}

void DocumentEditPanel::insertOutlineSectionAfter(HeadingPtr heading, const QString &text)
{
    QtLog::debug() << "DocumentEditPanel::insertOutlineSectionAfter...";
    beginSectionEdit();
    insertHeadingAt(heading->sectionEnd(), heading->level(), text);
    cleanUpAfterSectionEdit();
}

void DocumentEditPanel::insertHeadingAt(int position, int level, const QString &text)
{
    QTextCursor cursor(m_editor->document());
    if (position < 0 || position > m_editor->document()->characterCount() - 1)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(position);
    cursor.beginEditBlock();
    cursor.insertBlock();
    if (m_richText) {
        cursor.insertBlock();
        cursor.movePosition(QTextCursor::PreviousCharacter);
        QTextBlockFormat blockFormat = cursor.blockFormat();
        blockFormat.setObjectIndex(-1);
        blockFormat.setHeadingLevel(level);
        cursor.setBlockFormat(blockFormat);
        cursor.insertText(text, sectionHeadingCharFormat(level));
    } else {
        cursor.insertText(QString(level, QLatin1Char('#')) + QLatin1Char(' ') + text);
    }
    cursor.insertBlock();
    cursor.endEditBlock();
}

void DocumentEditPanel::renameOutlineSection(HeadingPtr heading, const QString &text)
{
    QtLog::debug() << "DocumentEditPanel::renameOutlineSection...";
    beginSectionEdit();
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next())
        QtLog::debug() << "- block " << block.blockNumber() << ": pos=" << block.position()
                       << ", length=" << block.length();
    QTextCursor cursor(m_editor->document());
    const int last = m_editor->document()->characterCount() - 1;
    cursor.beginEditBlock();
    cursor.setPosition(qBound(0, heading->textStart(), last));
    const int end = m_richText ? heading->textEnd() : heading->textEnd() + 1;
    cursor.setPosition(qBound(0, end, last), QTextCursor::KeepAnchor);
    QtLog::debug() << "DocumentEditPanel::renameOutlineSection... selectedText=" << cursor.selectedText();
    cursor.insertText(text);
    cursor.endEditBlock();
    cleanUpAfterSectionEdit();
}

// ---- Supporting operations ----

void DocumentEditPanel::setHeadingLevelAtPosition(int position, int level)
{
    QTextDocument *document = m_editor->document();
    QTextCursor cursor(document);
    cursor.setPosition(qBound(0, position, document->characterCount() - 1));
    cursor.beginEditBlock();
    if (m_richText) {
        QTextBlockFormat blockFormat = cursor.blockFormat();
        blockFormat.setObjectIndex(-1);
        blockFormat.setHeadingLevel(level);
        cursor.setBlockFormat(blockFormat);
        const QTextCharFormat charFormat = sectionHeadingCharFormat(level);
        cursor.select(QTextCursor::LineUnderCursor);
        cursor.mergeCharFormat(charFormat);
        m_editor->mergeCurrentCharFormat(charFormat);
    } else {
        const QTextBlock block = cursor.block();
        const QRegularExpressionMatch match = sectionHeadingPattern().match(block.text());
        if (match.hasMatch()) {
            cursor.setPosition(block.position() + match.capturedStart(1));
            cursor.setPosition(block.position() + match.capturedEnd(1), QTextCursor::KeepAnchor);
            cursor.insertText(QString(level, QLatin1Char('#')));
        }
    }
    cursor.endEditBlock();
}

void DocumentEditPanel::updateHeadingsLevel(int start, int end, int level)
{
    const HeadingList headings = headingsOfRange(start, end);
    setNewHeadingsLevel(headings, level);
    updateHeadingsLevel(headings);
}

void DocumentEditPanel::setNewHeadingsLevel(const HeadingList &headings, int level)
{
    if (!headings)
        return;
    for (const HeadingPtr &heading : *headings) {
        heading->setData(level);
        auto children = std::make_shared<std::vector<HeadingPtr>>();
        for (int i = 0; i < heading->childrenCount(); ++i)
            children->push_back(heading->childAt(i));
        setNewHeadingsLevel(children, qMin(level + 1, 6));
    }
}

void DocumentEditPanel::updateHeadingsLevel(const HeadingList &headings)
{
    if (!headings)
        return;
    // From the end towards the beginning: a changed "#" run moves no offset
    // still to be used.
    for (auto it = headings->rbegin(); it != headings->rend(); ++it) {
        const HeadingPtr &heading = *it;
        auto children = std::make_shared<std::vector<HeadingPtr>>();
        for (int i = 0; i < heading->childrenCount(); ++i)
            children->push_back(heading->childAt(i));
        updateHeadingsLevel(children);
        updateHeadingLevel(heading);
    }
}

void DocumentEditPanel::updateHeadingLevel(const HeadingPtr &heading)
{
    setHeadingLevelAtPosition(heading->sectionStart(), heading->data().toInt());
}

void DocumentEditPanel::clearHeadingFormatOfEmptyBlocks()
{
    if (!m_editor->acceptRichText())
        return;
    for (QTextBlock block = m_editor->document()->lastBlock(); block.isValid(); block = block.previous())
        removeHeadingFromEmptyBlock(block);
}

void DocumentEditPanel::removeHeadingFromEmptyBlock(const QTextBlock &block)
{
    if (!sectionBlockIsEmpty(block))
        return;
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    cursor.insertText(QStringLiteral(" "));
    QTextBlockFormat blockFormat = cursor.blockFormat();
    blockFormat.setObjectIndex(-1);
    blockFormat.setHeadingLevel(0);
    cursor.setBlockFormat(blockFormat);
    const QTextCharFormat charFormat = sectionHeadingCharFormat(0);
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.mergeCharFormat(charFormat);
    m_editor->mergeCurrentCharFormat(charFormat);
    cursor.setPosition(block.position());
    cursor.deleteChar();
    cursor.endEditBlock();
}

void DocumentEditPanel::clearRedundantEmptyBlocks()
{
    QVector<QVector<int>> runs;
    QVector<int> run;
    for (QTextBlock block = m_editor->document()->lastBlock(); block.isValid(); block = block.previous()) {
        if (sectionBlockIsEmpty(block)) {
            run.append(block.blockNumber());
        } else if (!run.isEmpty()) {
            runs.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        runs.append(run);
    // Runs were collected from the end: removing one leaves the block
    // numbers of the runs still to come as they are.
    for (const QVector<int> &found : qAsConst(runs))
        removeRedundantEmptyBlocks(found);
}

void DocumentEditPanel::removeRedundantEmptyBlocks(const QVector<int> &blockNumbers)
{
    if (blockNumbers.size() < 3)
        return;
    // Numbers run from the highest to the lowest.
    const int secondLowest = blockNumbers.at(blockNumbers.size() - 2);
    const int secondHighest = blockNumbers.at(1);
    QtLog::debug() << "DocumentEditPanel::removeRedundantEmptyBlocks " << "- Deleting empty blocks: "
                   << secondLowest << " => " << secondHighest;
    QTextDocument *document = m_editor->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(document->findBlockByNumber(secondLowest).position());
    cursor.setPosition(document->findBlockByNumber(secondHighest).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.deleteChar();
    cursor.endEditBlock();
}
