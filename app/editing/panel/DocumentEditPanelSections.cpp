#include "app/editing/DocumentEditPanel.h"

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/editing/panel/SectionBlocks.h"
#include "app/editing/panel/SectionMarkdown.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/shell/SignalBus.h"
#include "core/markdown/OutlineHeading.h"
#include "utils/QtLog.h"
#include "utils/text/TextDocumentText.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <functional>

namespace {

std::shared_ptr<OutlineHeading> headingWithSectionStart(const OutlineHeadingListPtr &list, int sectionStart)
{
    if (!list)
        return nullptr;
    for (const auto &heading : *list) {
        if (heading->sectionStart() == sectionStart)
            return heading;
        if (heading->sectionStart() < sectionStart
            && (heading->sectionEnd() < 0 || sectionStart < heading->sectionEnd())) {
            if (auto found = headingWithSectionStart(heading->children(), sectionStart))
                return found;
        }
    }
    return nullptr;
}

// The same heading, with the same sections below it, at the same places.
bool sameHeading(const OutlineHeading &a, const OutlineHeading &b)
{
    if (a.level() != b.level() || a.text() != b.text() || a.textStart() != b.textStart()
        || a.headingStart() != b.headingStart()
        || a.textEnd() != b.textEnd() || a.sectionStart() != b.sectionStart() || a.sectionEnd() != b.sectionEnd()
        || a.childrenCount() != b.childrenCount())
        return false;
    for (int i = 0; i < a.childrenCount(); ++i) {
        if (!sameHeading(*a.childAt(i), *b.childAt(i)))
            return false;
    }
    return true;
}

QTextCharFormat sectionHeadingCharFormat(int level)
{
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontWeight, level > 0 ? 75 : 50);
    format.setProperty(QTextFormat::FontSizeAdjustment, level > 0 ? 4 - level : 0);
    return format;
}

// Only spaces and tabs make a line blank: a line of no-break spaces is a
// paragraph the writer typed.
bool sectionBlockIsEmpty(const QTextBlock &block)
{
    return SectionMarkdown::isBlankLine(block.text());
}

} // namespace

// ---- Common steps ----

bool DocumentEditPanel::headingsMatchText(std::initializer_list<HeadingPtr> headings)
{
    if (m_notUtf8) {
        // Shown read-only: its text is not edited, from the outline or the
        // map either.
        QtLog::warning() << "DocumentEditPanel - section edit refused: not UTF-8 text, filePath=" << m_filePath;
        sayEditRefused(tr("\"%1\" is not UTF-8 text and is kept as it is on disk: the change was not made.")
                           .arg(QFileInfo(m_filePath).fileName()));
        return false;
    }
    finishLoading();
    const HeadingList current = headingsOfText();
    for (const HeadingPtr &heading : headings) {
        if (!heading)
            continue;
        const HeadingPtr found = headingWithSectionStart(current, heading->sectionStart());
        if (!found || !sameHeading(*heading, *found)) {
            // The outline or the map acted on headings of an older text: their
            // places no longer hold the sections they showed.
            QtLog::warning() << "DocumentEditPanel - section edit refused: the outline is out of date, filePath="
                             << m_filePath;
            sayEditRefused(tr("The outline and the map showed an older text, so the change was not made. "
                              "They show the text now: please try again."));
            return false;
        }
    }
    return true;
}

void DocumentEditPanel::sayEditRefused(const QString &message)
{
    // In the status bar, where it stays in sight (a failure's place): the
    // writer's change is not silently lost.
    emit SignalBus::get()->updateProgressNotification(message, -1, false);
}

void DocumentEditPanel::beginSectionEdit()
{
    // Sections are cut and pasted by their places in the whole text.
    finishLoading();
    // Typing not yet recorded is a step of its own, before the edit.
    m_editor->changeHistory()->recordPendingStep();
    // Lowered by the refreshOutline() the caller runs right after the edit.
    m_outlineRefactoring = true;
    m_sectionEditJoints.clear();
}

void DocumentEditPanel::endSectionEdit()
{
    cleanUpAfterSectionEdit();
    m_sectionEditJoints.clear();
    // Each edit is one step of its own, however soon the next one follows;
    // a checked edit records it once its headings are known to be right.
    if (!m_checkedSectionEdit)
        m_editor->changeHistory()->recordPendingStep();
}

namespace {

// A heading as the check of an edit knows it: its text, its level, how many
// list items it stands in, and where its section starts.
struct HeadingKey
{
    QString text;
    int level = 0;
    int depth = 0;
    int position = 0;
    bool operator==(const HeadingKey &other) const
    {
        return text == other.text && level == other.level && depth == other.depth;
    }
};

void collectHeadingKeys(const OutlineHeadingListPtr &list, QVector<HeadingKey> *keys)
{
    if (!list)
        return;
    for (const auto &heading : *list) {
        keys->append({heading->text(), heading->level(), 0, heading->sectionStart()});
        collectHeadingKeys(heading->children(), keys);
    }
}

QStringList headingTexts(const OutlineHeadingListPtr &list)
{
    QVector<HeadingKey> keys;
    collectHeadingKeys(list, &keys);
    QStringList texts;
    for (const HeadingKey &key : qAsConst(keys))
        texts << key.text;
    return texts;
}

} // namespace

DocumentEditPanel::HeadingChange DocumentEditPanel::sectionChange(HeadingChange::Kind kind, const HeadingPtr &source,
                                                                  const QStringList &added)
{
    HeadingChange change;
    change.kind = kind;
    change.added = added;
    if (!source)
        return change;
    change.sectionStart = source->sectionStart();
    change.sectionEnd = source->sectionEnd();
    // A move or a copy puts the section's own headings in.
    if (kind == HeadingChange::Moved || kind == HeadingChange::Copied)
        change.added = headingTexts(std::make_shared<std::vector<HeadingPtr>>(1, source));
    return change;
}

void DocumentEditPanel::applyCheckedSectionEdit(const HeadingChange &change, const std::function<void()> &edit)
{
    if (m_richText) {
        edit();
        return;
    }
    finishLoading();
    const QString before = TextDocumentText::fileText(m_editor->document());
    // The editor's own characters, its line separators among them.
    const QString raw = m_editor->document()->toRawText();
    m_checkedSectionEdit = true;
    bool made = false;
    for (int attempt = 0; attempt < 2 && !made; ++attempt) {
        m_sectionEditSecondTry = attempt > 0;
        edit();
        made = headingsChangedAsExpected(before, change, attempt == 0);
        if (!made)
            restoreSectionEditText(raw);
    }
    m_sectionEditSecondTry = false;
    m_checkedSectionEdit = false;
    m_editor->changeHistory()->recordPendingStep();
    if (!made) {
        QtLog::warning() << "DocumentEditPanel - section edit refused: a heading would no longer read as one, filePath="
                         << m_filePath;
        sayEditRefused(tr("The change was not made: a heading of the text would no longer read as a heading "
                          "(one inside a list item, say)."));
    }
}

namespace {

QVector<HeadingKey> headingKeys(const QString &text)
{
    QVector<HeadingKey> keys;
    collectHeadingKeys(OutlineHeading::fromMarkdown(text), &keys);
    const QVector<int> depths = SectionMarkdown::headingListDepths(text);
    for (int i = 0; i < keys.size(); ++i)
        keys[i].depth = i < depths.size() ? depths.at(i) : -1;
    return keys;
}

} // namespace

bool DocumentEditPanel::headingsChangedAsExpected(const QString &before, const HeadingChange &change,
                                                  bool exactNames) const
{
    const QString after = TextDocumentText::fileText(m_editor->document());
    const int sectionEnd = change.sectionEnd < 0 ? before.size() : change.sectionEnd;
    const auto inSection = [&](int position) {
        return change.sectionStart >= 0 && change.sectionStart <= position && position < sectionEnd;
    };
    // The headings the edit leaves alone stay, with their levels, in the
    // list items they stood in; those it moves, copies, names or adds may
    // stand elsewhere.
    QVector<HeadingKey> kept;
    for (const HeadingKey &key : headingKeys(before)) {
        const bool taken = change.kind == HeadingChange::Renamed ? key.position == change.sectionStart
                           : change.kind == HeadingChange::Moved || change.kind == HeadingChange::Deleted
                               ? inSection(key.position)
                               : false;
        if (!taken)
            kept.append(key);
    }
    QVector<HeadingKey> afterKeys = headingKeys(after);
    if (afterKeys.size() != kept.size() + change.added.size())
        return false;
    for (const HeadingKey &key : qAsConst(kept)) {
        if (!afterKeys.removeOne(key))
            return false;
    }
    if (exactNames) {
        QStringList added = change.added;
        for (const HeadingKey &key : qAsConst(afterKeys)) {
            if (!added.removeOne(key.text))
                return false;
        }
    }
    // Every other block keeps its kind and its words: a paragraph stays a
    // paragraph, code stays code, a definition stays a definition. The
    // section's own blocks go with a delete and stand twice after a copy.
    // A reference elsewhere may lose its definition with a deleted section,
    // and show its brackets: after a delete, paragraphs keep their kind.
    QVector<SectionBlocks::Block> expected;
    for (const SectionBlocks::Block &block : SectionBlocks::of(before)) {
        const bool inside = inSection(block.position);
        if (!(inside && change.kind == HeadingChange::Deleted))
            expected.append(block);
        // A label is defined once, however many times it is written.
        if (inside && change.kind == HeadingChange::Copied && block.kind != QLatin1String("definition"))
            expected.append(block);
    }
    QVector<SectionBlocks::Block> afterBlocks = SectionBlocks::of(after);
    if (afterBlocks.size() != expected.size())
        return false;
    QVector<SectionBlocks::Block> unmatched;
    for (const SectionBlocks::Block &block : qAsConst(expected)) {
        if (!afterBlocks.removeOne(block))
            unmatched.append(block);
    }
    for (const SectionBlocks::Block &block : qAsConst(unmatched)) {
        const auto found = std::find_if(afterBlocks.begin(), afterBlocks.end(), [&](const SectionBlocks::Block &other) {
            return change.kind == HeadingChange::Deleted && block.kind == QLatin1String("paragraph")
                   && other.kind == block.kind;
        });
        if (found == afterBlocks.end())
            return false;
        afterBlocks.erase(found);
    }
    return true;
}

void DocumentEditPanel::restoreSectionEditText(const QString &text)
{
    const QString current = m_editor->document()->toRawText();
    if (current == text)
        return;
    int prefix = 0;
    const int shorter = qMin(current.size(), text.size());
    while (prefix < shorter && current.at(prefix) == text.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix && current.at(current.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    QTextCursor cursor(m_editor->document());
    cursor.beginEditBlock();
    cursor.setPosition(prefix);
    cursor.setPosition(current.size() - suffix, QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(prefix, text.size() - suffix - prefix));
    cursor.endEditBlock();
}

QString DocumentEditPanel::fittedToPlace(const QString &lines, const QString &own, int position, int ownLines) const
{
    const QString place = SectionMarkdown::listItemIndentation(TextDocumentText::fileText(m_editor->document()), position);
    if (own == place)
        return lines;
    // The columns of the indentation go, whatever characters write them on
    // each line: a body indented with blanks below a heading indented with a
    // tab loses as much as the heading.
    // Lines past the end of the list item were never indented by it: code
    // or a quote below the item keeps its own indentation.
    const int columns = SectionMarkdown::indentColumns(own);
    QStringList fitted = lines.split(QLatin1Char('\n'));
    for (int i = 0; i < fitted.size(); ++i) {
        QString &line = fitted[i];
        if (ownLines < 0 || i < ownLines)
            line = SectionMarkdown::withoutIndentColumns(line, columns);
        if (!SectionMarkdown::isBlankLine(line))
            line.prepend(place);
    }
    return fitted.join(QLatin1Char('\n'));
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

void DocumentEditPanel::markSectionEditJoint(int position)
{
    // The cursor keeps its place in the text through the rest of the edit.
    QTextCursor joint(m_editor->document());
    joint.setPosition(qBound(0, position, m_editor->document()->characterCount() - 1));
    m_sectionEditJoints.append(joint);
}

void DocumentEditPanel::closeBlockOpenAtEnd()
{
    // Text put after a code fence or an HTML comment that is never closed
    // would become part of it: the block is closed first.
    if (m_richText)
        return;
    const QString text = TextDocumentText::fileText(m_editor->document());
    const QString closing = SectionMarkdown::closingLine(text);
    if (closing.isEmpty())
        return;
    QTextCursor cursor(m_editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text.endsWith(QLatin1Char('\n')) ? closing + QLatin1Char('\n') : QLatin1Char('\n') + closing);
}

int DocumentEditPanel::RemovedSection::mapped(int position) const
{
    if (position < start)
        return position;
    if (position >= end)
        return position - length;
    return start;
}

void DocumentEditPanel::splitSectionText(SectionContent &content, int start, int end, int *removeStart,
                                         int *removeEnd) const
{
    const QString text = TextDocumentText::fileText(m_editor->document());
    end = qBound(start, end, text.size());
    const int bodyEnd = SectionMarkdown::contentEnd(text, start, end);
    content.body = text.mid(start, bodyEnd - start);
    *removeStart = start;
    *removeEnd = end;
    const int before = start > 0 ? SectionMarkdown::contentEnd(text, 0, start) : 0;
    if (end == text.size() && before > 0) {
        // The last section: the document's end (its last line break, or
        // none) stays where it is, and the section takes the blank lines in
        // front of it along, which part it from whatever it goes before.
        content.separator = text.mid(before, start - before);
        *removeStart = before;
        *removeEnd = bodyEnd;
    } else {
        content.separator = text.mid(bodyEnd, end - bodyEnd);
        if (!content.separator.contains(QLatin1Char('\n')))
            content.separator = QStringLiteral("\n");
    }
}

DocumentEditPanel::SectionContent DocumentEditPanel::sectionContent(const QTextCursor &selection) const
{
    SectionContent content;
    if (m_richText) {
        content.fragment = selection.selection();
    } else {
        // The characters as the file holds them: TABs, no-break spaces and
        // all.
        const QString text = TextDocumentText::fileText(m_editor->document());
        content.text = text.mid(selection.selectionStart(), selection.selectionEnd() - selection.selectionStart());
        content.listIndent = SectionMarkdown::listItemIndentation(text, selection.selectionStart());
        content.listItemLines = SectionMarkdown::listItemLinesFrom(text, selection.selectionStart());
    }
    return content;
}

void DocumentEditPanel::putSectionOnClipboard(const QTextCursor &selection, const SectionContent &content)
{
    if (m_richText) {
        m_editor->setTextCursor(selection);
        m_editor->handleCopy();
    } else {
        ClipboardProxy::get()->setText(content.text);
    }
}

int DocumentEditPanel::openGapAndInsert(int position, const SectionContent &content, int *insertedEnd)
{
    if (!m_richText)
        return insertMarkdownSection(position, content, insertedEnd);
    QTextDocument *document = m_editor->document();
    QTextCursor cursor(document);
    const int last = document->characterCount() - 1;
    if (position < 0 || position > last)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(position);
    int insertAt;
    cursor.insertBlock();
    cursor.insertBlock();
    clearHeadingFormatOfEmptyBlocks();
    insertAt = cursor.position() - 1;
    // The section goes in as it was, never through a paste that would
    // change its characters.
    QTextCursor insertCursor(document);
    insertCursor.setPosition(insertAt);
    insertCursor.insertFragment(content.fragment);
    m_editor->setTextCursor(insertCursor);
    *insertedEnd = insertCursor.position();
    markSectionEditJoint(insertAt);
    markSectionEditJoint(*insertedEnd);
    return insertAt;
}

int DocumentEditPanel::insertMarkdownSection(int position, const SectionContent &content, int *insertedEnd)
{
    QTextDocument *document = m_editor->document();
    QString text = TextDocumentText::fileText(document);
    const bool atEnd = position < 0 || position >= SectionMarkdown::contentEnd(text, 0, text.size());
    QString body = content.body;
    if (m_sectionEditSecondTry)
        body = fittedToPlace(body, content.listIndent, atEnd ? -1 : position, content.listItemLines);
    int cursorAt;
    int insertAt;
    QString inserted;
    // The place of the heading that followed the insertion point.
    int following = -1;
    if (atEnd) {
        // After the document's last line, before its end: the blank lines
        // that part the section from the text above go in front of it.
        closeBlockOpenAtEnd();
        text = TextDocumentText::fileText(document);
        cursorAt = SectionMarkdown::contentEnd(text, 0, text.size());
        if (cursorAt > 0) {
            inserted = content.separator + body;
            insertAt = cursorAt + content.separator.size();
        } else {
            inserted = text.isEmpty() ? body : body + QLatin1Char('\n');
            insertAt = 0;
        }
    } else {
        // A block the section leaves open would take in whatever follows:
        // it is closed where the section ends.
        const QString closing = SectionMarkdown::closingLine(body);
        if (!closing.isEmpty())
            body += QLatin1Char('\n') + closing;
        cursorAt = position;
        insertAt = position;
        inserted = body + content.separator;
        following = position + inserted.size();
    }
    // The section goes in as it was, never through a paste that would
    // change its characters.
    QTextCursor cursor(document);
    cursor.setPosition(cursorAt);
    cursor.insertText(inserted);
    int end = insertAt + body.size();
    // A heading whose first line follows a paragraph line, or a paragraph
    // line followed by an underlined heading, would read as one paragraph.
    const int added = keepHeadingsReadable(insertAt, following);
    insertAt += added;
    end += added;
    if (following >= 0)
        following += added;
    QTextCursor insertCursor(document);
    insertCursor.setPosition(qMin(end, document->characterCount() - 1));
    m_editor->setTextCursor(insertCursor);
    *insertedEnd = end;
    // No joint for the clean-up: the lines around the section are the
    // writer's, as they were.
    return insertAt;
}

int DocumentEditPanel::keepHeadingsReadable(int first, int second)
{
    const HeadingList headings = headingsOfText();
    const bool secondJoined = second >= 0 && second < m_editor->document()->characterCount() - 1
                              && !headingWithSectionStart(headings, second);
    const bool firstJoined = first > 0 && !headingWithSectionStart(headings, first);
    // From the end: the line added there leaves the first position as it is.
    if (secondJoined) {
        QTextCursor cursor(m_editor->document());
        cursor.setPosition(second);
        cursor.insertText(QStringLiteral("\n"));
    }
    if (firstJoined) {
        QTextCursor cursor(m_editor->document());
        cursor.setPosition(first);
        cursor.insertText(QStringLiteral("\n"));
        return 1;
    }
    return 0;
}

void DocumentEditPanel::cleanUpAfterSectionEdit()
{
    clearHeadingFormatOfEmptyBlocks();
    clearRedundantEmptyBlocks();
}

int DocumentEditPanel::keepHeadingApart(int position, const QString &removedText)
{
    // The heading that followed the removed text must still read as one: an
    // underlined heading right below a paragraph line would join that
    // paragraph, so it gets a blank line in front of it.
    if (m_richText || position <= 0 || position >= m_editor->document()->characterCount() - 1)
        return 0;
    // A "#" heading from the first character of its line is one after any
    // text that leaves no code block or HTML block open; the removed text
    // began with such a heading after the same text, so the text leaves
    // none open, and the one that followed needs no reading of the whole
    // document to tell.
    const QTextBlock block = m_editor->document()->findBlock(position);
    if (block.position() == position && SectionMarkdown::startsWithPlainHashHeading(block.text())
        && SectionMarkdown::startsWithPlainHashHeading(removedText.left(removedText.indexOf(QLatin1Char('\n')))))
        return 0;
    if (headingWithSectionStart(headingsOfText(), position))
        return 0;
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(position);
    cursor.insertText(QStringLiteral("\n"));
    return 1;
}

DocumentEditPanel::RemovedSection DocumentEditPanel::removeSection(const HeadingPtr &heading, bool forMove)
{
    QTextCursor cursor(m_editor->document());
    selectSection(cursor, heading);
    RemovedSection removed;
    removed.start = cursor.selectionStart();
    removed.end = cursor.selectionEnd();
    removed.content = sectionContent(cursor);
    if (forMove)
        putSectionOnClipboard(cursor, removed.content);
    if (!m_richText && forMove) {
        // A move: the text keeps its lines, the section takes its own.
        splitSectionText(removed.content, removed.start, removed.end, &removed.start, &removed.end);
        cursor.setPosition(removed.start);
        cursor.setPosition(removed.end, QTextCursor::KeepAnchor);
    }
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    const bool headingFollowed = heading->sectionEnd() > heading->sectionStart();
    const int added = headingFollowed ? keepHeadingApart(removed.start, removed.content.text) : 0;
    removed.length = removed.end - removed.start - added;
    // A move takes out no line but the section's own: nothing to clean up.
    if (m_richText || !forMove)
        markSectionEditJoint(removed.start);
    return removed;
}

DocumentEditPanel::HeadingList DocumentEditPanel::headingsOfRange(int start, int end) const
{
    return m_richText ? OutlineHeading::fromRichText(m_editor->document(), start, end)
                      : OutlineHeading::fromMarkdown(TextDocumentText::fileText(m_editor->document()), start, end);
}

DocumentEditPanel::HeadingList DocumentEditPanel::headingsOfText() const
{
    if (m_richText)
        return headingsOfRange(-1, -1);
    const QString text = TextDocumentText::fileText(m_editor->document());
    if (m_announcedHeadings && text == m_announcedText)
        return m_announcedHeadings;
    return OutlineHeading::fromMarkdown(text, -1, -1);
}

// ---- The eight operations ----

void DocumentEditPanel::moveOutlineSectionBefore(HeadingPtr source, HeadingPtr target)
{
    if (!headingsMatchText({source, target}))
        return;
    applyCheckedSectionEdit(sectionChange(HeadingChange::Moved, source), [&] {
        beginSectionEdit();
        const RemovedSection cut = removeSection(source, true);
        const int insertAt = cut.mapped(target->sectionStart());
        int f = 0;
        const int e = openGapAndInsert(insertAt, cut.content, &f);
        clearHeadingFormatOfEmptyBlocks();
        setHeadingLevelAtPosition(e, source->level());
        updateHeadingsLevel(e, f, target->level());
        endSectionEdit();
    });
}

namespace {

// Where the section goes after the source was cut out: after the target's
// section, with the offsets shifted by the removed text.
int sectionInsertionAfter(const std::function<int(int)> &mapped, const OutlineHeading &target)
{
    const int g = target.sectionEnd();
    if (g < 0)
        return -1;
    const int t = mapped(target.sectionStart());
    const int h = mapped(g);
    return t >= h ? -1 : h;
}

} // namespace

int DocumentEditPanel::moveSectionBehindTarget(const HeadingPtr &source, const HeadingPtr &target, int *pastedEnd)
{
    beginSectionEdit();
    const RemovedSection cut = removeSection(source, true);
    const int insertAt = sectionInsertionAfter([&cut](int position) { return cut.mapped(position); }, *target);
    return openGapAndInsert(insertAt, cut.content, pastedEnd);
}

void DocumentEditPanel::moveOutlineSectionAfter(HeadingPtr source, HeadingPtr target)
{
    if (!headingsMatchText({source, target}))
        return;
    applyCheckedSectionEdit(sectionChange(HeadingChange::Moved, source), [&] {
        int f = 0;
        const int pasted = moveSectionBehindTarget(source, target, &f);
        clearHeadingFormatOfEmptyBlocks();
        setHeadingLevelAtPosition(pasted, source->level());
        updateHeadingsLevel(pasted, f, target->level());
        endSectionEdit();
    });
}

void DocumentEditPanel::moveOutlineSectionInto(HeadingPtr source, HeadingPtr target)
{
    if (!headingsMatchText({source, target}))
        return;
    applyCheckedSectionEdit(sectionChange(HeadingChange::Moved, source), [&] {
        int f = 0;
        const int pasted = moveSectionBehindTarget(source, target, &f);
        relevelPastedIntoTarget(pasted, f, source, target);
    });
}

void DocumentEditPanel::relevelPastedIntoTarget(int pasted, int pastedEnd, const HeadingPtr &source,
                                                const HeadingPtr &target)
{
    clearHeadingFormatOfEmptyBlocks();
    if (target->level() <= 5) {
        setHeadingLevelAtPosition(pasted, source->level());
        updateHeadingsLevel(pasted, pastedEnd, target->level() + 1);
    }
    endSectionEdit();
}

void DocumentEditPanel::copyOutlineSectionInto(HeadingPtr source, HeadingPtr target)
{
    if (!headingsMatchText({source, target}))
        return;
    // The copy adds the headings and blocks of the copied section.
    applyCheckedSectionEdit(sectionChange(HeadingChange::Copied, source), [&] {
        beginSectionEdit();
        QTextCursor cursor(m_editor->document());
        selectSection(cursor, source);
        SectionContent content = sectionContent(cursor);
        putSectionOnClipboard(cursor, content);
        if (!m_richText) {
            int removeStart = 0;
            int removeEnd = 0;
            splitSectionText(content, cursor.selectionStart(), cursor.selectionEnd(), &removeStart, &removeEnd);
        }
        const int end = target->sectionEnd();
        const int insertAt = (end < 0 || end <= target->sectionStart()) ? -1 : end;
        int f = 0;
        const int pasted = openGapAndInsert(insertAt, content, &f);
        relevelPastedIntoTarget(pasted, f, source, target);
    });
}

void DocumentEditPanel::deleteOutlineSection(HeadingPtr heading)
{
    if (!headingsMatchText({heading}))
        return;
    // The headings and blocks of the section go, and nothing else: a
    // heading below it in a list item that would read as code is kept.
    applyCheckedSectionEdit(sectionChange(HeadingChange::Deleted, heading), [&] {
        beginSectionEdit();
        removeSection(heading, false);
        endSectionEdit();
    });
}

void DocumentEditPanel::insertOutlineSectionInto(HeadingPtr parent, const QString &text, int row)
{
    QtLog::debug() << "DocumentEditPanel::insertOutlineSectionInto...";
    if (!headingsMatchText({parent}))
        return;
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
    const QString name = OutlineHeading::oneLineText(text);
    applyCheckedSectionEdit(sectionChange(HeadingChange::Added, nullptr, {SectionMarkdown::typedReading(name)}), [&] {
        beginSectionEdit();
        insertHeadingAt(position, level, name);
        endSectionEdit();
    });
}

void DocumentEditPanel::insertOutlineSectionAfter(HeadingPtr heading, const QString &text)
{
    QtLog::debug() << "DocumentEditPanel::insertOutlineSectionAfter...";
    if (!headingsMatchText({heading}))
        return;
    const QString name = OutlineHeading::oneLineText(text);
    applyCheckedSectionEdit(sectionChange(HeadingChange::Added, nullptr, {SectionMarkdown::typedReading(name)}), [&] {
        beginSectionEdit();
        insertHeadingAt(heading->sectionEnd(), heading->level(), name);
        endSectionEdit();
    });
}

void DocumentEditPanel::insertHeadingAt(int position, int level, const QString &text)
{
    if (!m_richText) {
        insertMarkdownHeadingAt(position, level, text);
        return;
    }
    QTextCursor cursor(m_editor->document());
    if (position < 0 || position > m_editor->document()->characterCount() - 1)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(position);
    cursor.beginEditBlock();
    markSectionEditJoint(cursor.position());
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.movePosition(QTextCursor::PreviousCharacter);
    QTextBlockFormat blockFormat = cursor.blockFormat();
    blockFormat.setObjectIndex(-1);
    blockFormat.setHeadingLevel(level);
    cursor.setBlockFormat(blockFormat);
    cursor.insertText(text, sectionHeadingCharFormat(level));
    cursor.insertBlock();
    cursor.endEditBlock();
    markSectionEditJoint(cursor.position());
}

void DocumentEditPanel::insertMarkdownHeadingAt(int position, int level, const QString &text)
{
    // One blank line on each side of the new heading, as headings have:
    // the blank lines already there count, none is taken away.
    QTextDocument *document = m_editor->document();
    QString fileText = TextDocumentText::fileText(document);
    const QString line = QString(level, QLatin1Char('#')) + QLatin1Char(' ') + SectionMarkdown::atxHeadingText(text);
    const bool atEnd = position < 0 || position >= SectionMarkdown::contentEnd(fileText, 0, fileText.size());
    int at;
    QString inserted;
    if (atEnd) {
        closeBlockOpenAtEnd();
        fileText = TextDocumentText::fileText(document);
        at = SectionMarkdown::contentEnd(fileText, 0, fileText.size());
        if (at > 0) {
            inserted = QStringLiteral("\n\n") + line;
        } else {
            at = 0;
            inserted = fileText.isEmpty() ? line : line + QLatin1Char('\n');
        }
    } else {
        at = position;
        const int before = SectionMarkdown::contentEnd(fileText, 0, at);
        const bool blankBefore = at == 0 || fileText.mid(before, at - before).count(QLatin1Char('\n')) >= 2;
        const QString placed = m_sectionEditSecondTry ? fittedToPlace(line, QString(), at) : line;
        inserted = (blankBefore ? QString() : QStringLiteral("\n")) + placed + QStringLiteral("\n\n");
    }
    QTextCursor cursor(document);
    cursor.setPosition(at);
    cursor.beginEditBlock();
    cursor.insertText(inserted);
    cursor.endEditBlock();
}

void DocumentEditPanel::renameOutlineSection(HeadingPtr heading, const QString &text)
{
    QtLog::debug() << "DocumentEditPanel::renameOutlineSection...";
    if (!headingsMatchText({heading}))
        return;
    const QString name = OutlineHeading::oneLineText(text);
    applyCheckedSectionEdit(sectionChange(HeadingChange::Renamed, heading, {SectionMarkdown::typedReading(name)}),
                            [&] { renameHeading(heading, name); });
}

void DocumentEditPanel::renameHeading(const HeadingPtr &heading, const QString &name)
{
    beginSectionEdit();
    for (QTextBlock block = m_editor->document()->begin(); block.isValid(); block = block.next())
        QtLog::debug() << "- block " << block.blockNumber() << ": pos=" << block.position()
                       << ", length=" << block.length();
    QTextCursor cursor(m_editor->document());
    const int last = m_editor->document()->characterCount() - 1;
    SectionMarkdown::Replacement rename;
    if (m_richText) {
        rename.start = heading->textStart();
        rename.end = heading->textEnd();
        rename.text = name;
    } else {
        // The words the name changes, and only those: code spans, links and
        // entities the writer left alone stay. The second try writes the
        // heading's whole content, whatever markup it starts with; its
        // markers, a closing run and an underline stay as they are. The
        // heading begins where the parsed text has it, after whatever list
        // or quote markers and indentation stand before it.
        const HeadingPtr current = headingWithSectionStart(headingsOfText(), heading->sectionStart());
        const HeadingPtr read = current ? current : heading;
        rename = SectionMarkdown::headingRename(TextDocumentText::fileText(m_editor->document()), read->headingStart(),
                                                read->textEnd(), name,
                                                m_sectionEditSecondTry ? QVector<OutlineHeading::InlinePart>()
                                                                       : read->inlineParts(),
                                                read->text());
    }
    cursor.beginEditBlock();
    cursor.setPosition(qBound(0, rename.start, last));
    cursor.setPosition(qBound(0, rename.end, last), QTextCursor::KeepAnchor);
    QtLog::debug() << "DocumentEditPanel::renameOutlineSection... selectedText=" << cursor.selectedText();
    cursor.insertText(rename.text);
    cursor.endEditBlock();
    endSectionEdit();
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
        // The heading whose line this is, as the parsed text has it.
        const int lineStart = cursor.block().position();
        const HeadingList headings = headingsOfRange(lineStart, lineStart + 1);
        if (headings && !headings->empty())
            setHashRunLevel(headings->front()->headingStart(), level);
    }
    cursor.endEditBlock();
}

void DocumentEditPanel::setHashRunLevel(int headingStart, int level)
{
    const int run = SectionMarkdown::hashRunLength(TextDocumentText::fileText(m_editor->document()), headingStart);
    if (run <= 0)
        return;
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(headingStart);
    cursor.setPosition(headingStart + run, QTextCursor::KeepAnchor);
    cursor.insertText(QString(qBound(1, level, 6), QLatin1Char('#')));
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
    // A Markdown heading read a moment ago knows where its "#" run begins.
    if (m_richText)
        setHeadingLevelAtPosition(heading->sectionStart(), heading->data().toInt());
    else
        setHashRunLevel(heading->headingStart(), heading->data().toInt());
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
    // Only the runs of empty lines at the places where the edit cut text out
    // or put it in: blank lines elsewhere are the writer's.
    QTextDocument *document = m_editor->document();
    QVector<QVector<int>> runs;
    for (const QTextCursor &joint : qAsConst(m_sectionEditJoints)) {
        const QTextBlock at = document->findBlock(joint.position());
        for (QTextBlock block : {at, at.previous()}) {
            if (!block.isValid() || !sectionBlockIsEmpty(block))
                continue;
            QTextBlock highest = block;
            while (highest.next().isValid() && sectionBlockIsEmpty(highest.next()))
                highest = highest.next();
            QVector<int> run;
            for (QTextBlock b = highest; b.isValid() && sectionBlockIsEmpty(b); b = b.previous())
                run.append(b.blockNumber());
            if (!runs.contains(run))
                runs.append(run);
        }
    }
    // From the end of the text: removing one run leaves the block numbers of
    // the runs still to come as they are.
    std::sort(runs.begin(), runs.end(),
              [](const QVector<int> &a, const QVector<int> &b) { return a.first() > b.first(); });
    for (const QVector<int> &found : qAsConst(runs))
        removeRedundantEmptyBlocks(found);
}

void DocumentEditPanel::removeRedundantEmptyBlocks(const QVector<int> &blockNumbers)
{
    if (blockNumbers.size() < 3)
        return;
    // Numbers run from the highest to the lowest.
    const int highest = blockNumbers.first();
    const int lowest = blockNumbers.last();
    if (!m_richText) {
        // Blank lines of code (and of HTML blocks) are part of what they
        // show.
        const auto verbatim = SectionMarkdown::verbatimLines(TextDocumentText::fileText(m_editor->document()));
        for (const auto &lines : verbatim) {
            if (lines.first <= highest && lowest <= lines.second)
                return;
        }
    }
    const int secondLowest = blockNumbers.at(blockNumbers.size() - 2);
    const int secondHighest = blockNumbers.at(1);
    QtLog::debug() << "DocumentEditPanel::removeRedundantEmptyBlocks " << "- Deleting empty blocks: "
                   << secondLowest << " => " << secondHighest;
    // Whole lines go, the first and the last of the run stay: no line keeps
    // part of its blanks.
    QTextDocument *document = m_editor->document();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(document->findBlockByNumber(secondLowest).position());
    cursor.setPosition(document->findBlockByNumber(highest).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}
