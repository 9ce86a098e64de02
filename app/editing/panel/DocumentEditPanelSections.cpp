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
        || a.linesStart() != b.linesStart() || a.childrenCount() != b.childrenCount())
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

void collectHeadingTexts(const OutlineHeadingListPtr &list, QStringList *texts)
{
    if (!list)
        return;
    for (const auto &heading : *list) {
        texts->append(heading->text());
        collectHeadingTexts(heading->children(), texts);
    }
}

QStringList headingTexts(const OutlineHeadingListPtr &list)
{
    QStringList texts;
    collectHeadingTexts(list, &texts);
    return texts;
}

} // namespace

DocumentEditPanel::HeadingChange DocumentEditPanel::sectionChange(HeadingChange::Kind kind, const HeadingPtr &source,
                                                                  const QStringList &added, int level)
{
    HeadingChange change;
    change.kind = kind;
    change.added = added;
    change.level = level;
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
    QString differs;
    for (int attempt = 0; attempt < 2 && !made; ++attempt) {
        m_sectionEditSecondTry = attempt > 0;
        m_sectionLanded = false;
        edit();
        made = headingsChangedAsExpected(before, change, attempt == 0, &differs);
        if (!made)
            restoreSectionEditText(raw);
    }
    m_sectionEditSecondTry = false;
    m_checkedSectionEdit = false;
    m_sectionLanded = false;
    m_sectionLandingStart = m_sectionLandingEnd = QTextCursor();
    m_editor->changeHistory()->recordPendingStep();
    if (!made) {
        QtLog::warning() << "DocumentEditPanel - section edit refused: " << differs << ", filePath=" << m_filePath;
        sayEditRefused(tr("The change was not made: %1.").arg(differs));
    }
}

void DocumentEditPanel::markSectionLanding(int start, int end, const QString &text, int place)
{
    // Cursors keep to the section's lines through the rest of the edit
    // (a blank line put in front of it, its headings re-levelled): the
    // start one stands on the character before them, which a "#" run
    // written anew at their very start does not move.
    m_sectionLanded = true;
    m_sectionLandingStart = QTextCursor(m_editor->document());
    m_sectionLandingStart.setPosition(qBound(0, start - 1, m_editor->document()->characterCount() - 1));
    m_sectionLandingEnd = QTextCursor(m_editor->document());
    m_sectionLandingEnd.setPosition(qBound(0, end, m_editor->document()->characterCount() - 1));
    m_sectionLandingAtStart = start <= 0;
    m_sectionLandingPlace = place < 0 ? QVector<SectionBlocks::Container>() : SectionBlocks::placeAt(text, place);
}

namespace {

using Block = SectionBlocks::Block;
using Container = SectionBlocks::Container;

// The containers of each block that count, written out: a block quote, a
// list item or a footnote known by the first of the blocks that stands in
// it, so that a block that moves into another quote or item (a quote split
// in two by a blank line, say) reads apart however alike they are.
QStringList chainsOf(const QVector<Block> &blocks, const std::function<bool(const Container &)> &counted)
{
    QMap<QPair<int, QString>, int> first;
    QStringList chains;
    for (int i = 0; i < blocks.size(); ++i) {
        QStringList chain;
        for (const Container &container : blocks.at(i).containers) {
            if (!counted(container))
                continue;
            const auto key = qMakePair(container.position, container.kind);
            if (!first.contains(key))
                first.insert(key, i);
            chain << container.kind + QLatin1Char('#') + QString::number(first.value(key));
        }
        chains << chain.join(QLatin1Char('/'));
    }
    return chains;
}

// The containers of the block that start before the position.
QVector<Container> containersBefore(const Block &block, int position)
{
    QVector<Container> around;
    for (const Container &container : block.containers) {
        if (container.position < position)
            around.append(container);
    }
    return around;
}

bool sameContainers(const QVector<Container> &a, const QVector<Container> &b)
{
    if (a.size() != b.size())
        return false;
    for (int c = 0; c < a.size(); ++c) {
        if (a.at(c).kind != b.at(c).kind || a.at(c).position != b.at(c).position)
            return false;
    }
    return true;
}

// The labels defined, with what each defines.
QMap<QString, Block> definitionsOf(const QVector<Block> &blocks)
{
    QMap<QString, Block> definitions;
    for (const Block &block : blocks) {
        const QString key = block.kind + QLatin1Char(' ') + block.words;
        if (SectionBlocks::definesLabel(block) && !definitions.contains(key))
            definitions.insert(key, block);
    }
    return definitions;
}

// How two blocks in the same place differ, for the writer; empty when they
// read alike.
QString blockDifference(const Block &was, const Block &is, const QString &wasChain, const QString &isChain,
                        bool compareWords)
{
    const QString name = SectionBlocks::described(was);
    if (was.kind != is.kind)
        return DocumentEditPanel::tr("%1 would read as another kind of block").arg(name);
    if (was.level != is.level)
        return DocumentEditPanel::tr("%1 would change its level").arg(name);
    if (compareWords && (was.words != is.words || was.tree != is.tree))
        return DocumentEditPanel::tr("%1 would read otherwise").arg(name);
    if (wasChain != isChain)
        return DocumentEditPanel::tr("%1 would stand in another quote, list or list item").arg(name);
    return QString();
}

} // namespace

bool DocumentEditPanel::headingsChangedAsExpected(const QString &before, const HeadingChange &change,
                                                  bool exactNames, QString *differs) const
{
    const QString after = TextDocumentText::fileText(m_editor->document());
    const int sectionEnd = change.sectionEnd < 0 ? before.size() : change.sectionEnd;
    const bool takes = change.kind == HeadingChange::Moved || change.kind == HeadingChange::Deleted;
    const bool lands = change.kind == HeadingChange::Moved || change.kind == HeadingChange::Copied
                       || change.kind == HeadingChange::Added;
    // A block is the section's when its last line is: a heading's own lines
    // end there, whatever definitions its block holds above them.
    const auto inSection = [&](const Block &block) {
        return change.sectionStart >= 0 && change.sectionStart <= block.lastLine && block.lastLine < sectionEnd;
    };
    const int landingStart = m_sectionLanded ? (m_sectionLandingAtStart ? 0 : m_sectionLandingStart.position() + 1) : -1;
    const int landingEnd = m_sectionLanded ? m_sectionLandingEnd.position() : -1;
    const auto landed = [&](const Block &block) { return landingStart <= block.position && block.position < landingEnd; };

    // The blocks the edit leaves alone, and those it takes and puts in.
    QVector<Block> keptBefore;
    QVector<Block> section;
    QVector<Block> definitionsTaken;
    const QVector<Block> beforeBlocks = SectionBlocks::of(before);
    for (const Block &block : beforeBlocks) {
        const bool inside = inSection(block);
        if (SectionBlocks::definesLabel(block)) {
            if (inside && change.kind == HeadingChange::Deleted)
                definitionsTaken.append(block);
            continue;
        }
        if (inside && lands)
            section.append(block);
        if (!(inside && takes))
            keptBefore.append(block);
    }
    const QVector<Block> afterBlocks = SectionBlocks::of(after);
    QVector<Block> keptAfter;
    QVector<Block> put;
    for (const Block &block : afterBlocks) {
        if (SectionBlocks::definesLabel(block))
            continue;
        if (lands && m_sectionLanded && landed(block))
            put.append(block);
        else
            keptAfter.append(block);
    }

    // Every label reads as it did, but for those a delete takes.
    const QMap<QString, Block> definitionsBefore = definitionsOf(beforeBlocks);
    const QMap<QString, Block> definitionsAfter = definitionsOf(afterBlocks);
    for (auto it = definitionsBefore.cbegin(); it != definitionsBefore.cend(); ++it) {
        const bool taken = std::any_of(definitionsTaken.cbegin(), definitionsTaken.cend(), [&](const Block &block) {
            return block.position == it.value().position;
        });
        if (taken)
            continue;
        const Block found = definitionsAfter.value(it.key());
        if (found.kind.isEmpty() || found.tree != it.value().tree) {
            *differs = tr("%1 would read otherwise").arg(SectionBlocks::described(it.value()));
            return false;
        }
    }

    // Untouched blocks: the same blocks in the same order, each with its
    // words and markup, in the same quotes and the same list items.
    const auto all = [](const Container &) { return true; };
    const QStringList chainsBefore = chainsOf(keptBefore, all);
    const QStringList chainsAfter = chainsOf(keptAfter, all);
    for (int i = 0; i < qMax(keptBefore.size(), keptAfter.size()); ++i) {
        if (i >= keptAfter.size()) {
            *differs = tr("%1 would be lost").arg(SectionBlocks::described(keptBefore.at(i)));
            return false;
        }
        if (i >= keptBefore.size()) {
            *differs = tr("%1 would stand where there was none").arg(SectionBlocks::described(keptAfter.at(i)));
            return false;
        }
        const Block &was = keptBefore.at(i);
        const Block &is = keptAfter.at(i);
        const bool renamed = change.kind == HeadingChange::Renamed && was.kind == QLatin1String("heading")
                             && was.position <= change.sectionStart && change.sectionStart <= was.lastLine;
        const bool compareWords = !renamed;
        QString difference = blockDifference(was, is, chainsBefore.at(i), chainsAfter.at(i), compareWords);
        if (difference.isEmpty() && renamed && exactNames && !change.added.isEmpty()
            && is.words.trimmed() != change.added.first().trimmed())
            difference = tr("%1 would not read as typed").arg(SectionBlocks::described(is));
        // A rename writes the words that changed and nothing else: code,
        // links, emphasis, entities, references and breaks around them stay.
        if (difference.isEmpty() && renamed && !SectionBlocks::renameKeepsUnchangedParts(was, is))
            difference = tr("%1 would lose a part the new name did not change").arg(SectionBlocks::described(was));
        if (!difference.isEmpty()) {
            *differs = difference;
            return false;
        }
    }
    if (!lands)
        return true;

    // What the edit put in: the section's blocks as they were, or the new
    // heading, in the containers of the place asked for.
    if (!m_sectionLanded || put.isEmpty()) {
        // Read into a footnote, say, or never put in.
        *differs = section.isEmpty() ? tr("the new heading \u201c%1\u201d would not stand where it was asked to go")
                                           .arg(change.added.value(0))
                                     : tr("%1 would not stand where it was asked to go")
                                           .arg(section.isEmpty() ? QString() : SectionBlocks::described(section.first()));
        return false;
    }
    if (change.kind == HeadingChange::Added) {
        if (put.size() != 1 || put.first().kind != QLatin1String("heading")) {
            *differs = tr("the new heading \u201c%1\u201d would not read as one").arg(change.added.value(0));
            return false;
        }
        if (exactNames && !change.added.isEmpty() && put.first().words.trimmed() != change.added.first().trimmed()) {
            *differs = tr("%1 would not read as typed").arg(SectionBlocks::described(put.first()));
            return false;
        }
    } else if (put.size() != section.size()) {
        *differs = tr("the blocks of the section of %1 would not read as they did")
                       .arg(section.isEmpty() ? QString() : SectionBlocks::described(section.first()));
        return false;
    }
    const auto own = [&](int start) { return [start](const Container &container) { return container.position >= start; }; };
    const QStringList ownBefore = chainsOf(section, own(change.sectionStart));
    const QStringList ownAfter = chainsOf(put, own(landingStart));
    // The heading the section went before stands in the quotes and list
    // items it was asked into still: a blank line after the section may
    // have parted a quote in two, its opening lines (a definition) with the
    // section, the heading in a quote of its own.
    if (!m_sectionLandingPlace.isEmpty()) {
        const auto next = std::find_if(afterBlocks.cbegin(), afterBlocks.cend(), [&](const Block &block) {
            return !SectionBlocks::definesLabel(block) && block.position >= landingEnd;
        });
        if (next == afterBlocks.cend()
            || !sameContainers(containersBefore(*next, landingStart), m_sectionLandingPlace)) {
            *differs = tr("%1 would not stand where it was asked to go").arg(SectionBlocks::described(put.first()));
            return false;
        }
    }
    // The headings put in with their levels before and the levels asked of
    // them: the section's heading at the level asked, every heading below
    // it one level below the one it stands in.
    QVector<QPair<int, int>> levels;
    for (int i = 0; i < put.size(); ++i) {
        const Block &is = put.at(i);
        if (!sameContainers(containersBefore(is, landingStart), m_sectionLandingPlace)) {
            *differs = tr("%1 would not stand where it was asked to go").arg(SectionBlocks::described(is));
            return false;
        }
        if (change.kind == HeadingChange::Added)
            continue;
        Block was = section.at(i);
        if (change.level > 0 && was.kind == QLatin1String("heading")) {
            while (!levels.isEmpty() && levels.last().first >= was.level)
                levels.removeLast();
            const int asked = levels.isEmpty() ? change.level : qMin(levels.last().second + 1, 6);
            if (is.kind == QLatin1String("heading") && is.level != asked) {
                *differs = tr("%1 would not stand at level %2").arg(SectionBlocks::described(was)).arg(asked);
                return false;
            }
            levels.append(qMakePair(was.level, asked));
        }
        // Moved or copied headings may take other levels.
        was.level = is.level;
        const QString difference = blockDifference(was, is, ownBefore.at(i), ownAfter.at(i), true);
        if (!difference.isEmpty()) {
            *differs = difference;
            return false;
        }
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
        content.quoteLines = SectionMarkdown::quoteLinesFrom(text, selection.selectionStart());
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
    QString separator = content.separator;
    // The second try takes a section out of the quote it stood in amid the
    // quote's lines, as out of a list item.
    if (m_sectionEditSecondTry)
        body = fittedToPlace(SectionMarkdown::withoutQuoteMarkers(body, content.quoteLines), content.listIndent,
                             atEnd ? -1 : position, content.listItemLines);
    // Amid a block quote's lines, as amid a list item's, the second try
    // puts the section into the quote.
    const bool intoQuote = m_sectionEditSecondTry && !atEnd && SectionMarkdown::quoteLinesFrom(text, position) > 0;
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
        // In a quote, its lines and the blank lines after it go behind the
        // quote's marker.
        if (intoQuote) {
            body = SectionMarkdown::withQuoteMarkers(body);
            separator = SectionMarkdown::withQuoteMarkers(separator, true);
        }
        cursorAt = position;
        insertAt = position;
        inserted = body + separator;
        following = position + inserted.size();
    }
    // The section goes in as it was, never through a paste that would
    // change its characters.
    const QString textBefore = text;
    QTextCursor cursor(document);
    cursor.setPosition(cursorAt);
    cursor.insertText(inserted);
    int end = insertAt + body.size();
    markSectionLanding(insertAt, end, textBefore, atEnd ? -1 : position);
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
    // Behind a blank line nothing joins the line above it.
    const bool secondJoined =
        second >= 0 && second < m_editor->document()->characterCount() - 1 && !headingWithSectionStart(headings, second)
        && !SectionMarkdown::blankLineBefore(TextDocumentText::fileText(m_editor->document()), second);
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
    // Behind a blank line nothing joins the line above (the first line of
    // a list item that holds the next heading stands there, say).
    const QString text = TextDocumentText::fileText(m_editor->document());
    if (SectionMarkdown::blankLineBefore(text, position))
        return 0;
    // The opening lines of a quote whose heading went, right above the
    // next quote, would take it in: where the removed text ended with a
    // blank line, one keeps them apart still.
    const QTextBlock above = block.previous();
    const int lastBreak = removedText.lastIndexOf(QLatin1Char('\n'), removedText.size() - 2);
    const bool endedApart = removedText.endsWith(QLatin1Char('\n'))
                            && SectionMarkdown::isBlankLine(
                                removedText.mid(lastBreak + 1, removedText.size() - 2 - lastBreak));
    const bool quotesMeet = endedApart && above.isValid() && SectionMarkdown::startsWithQuoteMarker(above.text())
                            && SectionMarkdown::startsWithQuoteMarker(block.text());
    if (!quotesMeet && headingWithSectionStart(headingsOfText(), position))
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
    // A delete leaves the definitions that text elsewhere reads where they
    // were, apart from what stands around them by blank lines.
    QString kept;
    if (!m_richText && !forMove) {
        const QString text = TextDocumentText::fileText(m_editor->document());
        kept = SectionBlocks::definitionsUsedOutside(text, removed.start, removed.end);
        if (!kept.isEmpty()) {
            if (removed.start > 0 && !SectionMarkdown::blankLineBefore(text, removed.start))
                kept.prepend(QLatin1Char('\n'));
            if (!kept.endsWith(QLatin1Char('\n')))
                kept += QLatin1Char('\n');
            if (removed.end < text.size())
                kept += QLatin1Char('\n');
        }
    }
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(kept);
    cursor.endEditBlock();
    const bool headingFollowed = heading->sectionEnd() > heading->sectionStart();
    const int added = headingFollowed && kept.isEmpty() ? keepHeadingApart(removed.start, removed.content.text) : 0;
    if (!kept.isEmpty())
        markSectionEditJoint(removed.start + kept.size());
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
    applyCheckedSectionEdit(sectionChange(HeadingChange::Moved, source, {}, target->level()), [&] {
        beginSectionEdit();
        const RemovedSection cut = removeSection(source, true);
        // In front of the lines that go with the target: the first lines
        // of the list item or block quote it opens stay with it.
        const int insertAt = cut.mapped(target->linesStart());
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
    applyCheckedSectionEdit(sectionChange(HeadingChange::Moved, source, {}, target->level()), [&] {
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
    applyCheckedSectionEdit(sectionChange(HeadingChange::Moved, source, {}, levelInto(*target)), [&] {
        int f = 0;
        const int pasted = moveSectionBehindTarget(source, target, &f);
        relevelPastedIntoTarget(pasted, f, source, target);
    });
}

int DocumentEditPanel::levelInto(const OutlineHeading &target)
{
    // Under a heading of the lowest level the section keeps its levels.
    return target.level() <= 5 ? target.level() + 1 : 0;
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
    applyCheckedSectionEdit(sectionChange(HeadingChange::Copied, source, {}, levelInto(*target)), [&] {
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
            position = parent->childAt(0)->linesStart();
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
        const bool blankBefore = at == 0 || SectionMarkdown::blankLineBefore(fileText, at);
        const QString placed = m_sectionEditSecondTry ? fittedToPlace(line, QString(), at) : line;
        inserted = (blankBefore ? QString() : QStringLiteral("\n")) + placed + QStringLiteral("\n\n");
        if (m_sectionEditSecondTry && SectionMarkdown::quoteLinesFrom(fileText, at) > 0) {
            // Amid a block quote's lines: into the quote, a line of its own
            // marked blank on each side.
            const int previousLine = fileText.lastIndexOf(QLatin1Char('\n'), at - 2) + 1;
            const bool quoteBlankBefore =
                SectionMarkdown::isBlankLine(SectionMarkdown::withoutQuoteMarkers(
                    fileText.mid(previousLine, at - 1 - previousLine), 1));
            inserted = (quoteBlankBefore ? QString() : QStringLiteral(">\n"))
                       + SectionMarkdown::withQuoteMarkers(placed) + QStringLiteral("\n>\n");
        }
    }
    QTextCursor cursor(document);
    cursor.setPosition(at);
    cursor.beginEditBlock();
    cursor.insertText(inserted);
    cursor.endEditBlock();
    // The heading's line: after the line breaks in front of it.
    int lineAt = at;
    while (lineAt - at < inserted.size() && inserted.at(lineAt - at) == QLatin1Char('\n'))
        ++lineAt;
    const int lineEnd = inserted.indexOf(QLatin1Char('\n'), lineAt - at);
    markSectionLanding(lineAt, lineEnd < 0 ? at + inserted.size() : at + lineEnd, fileText, atEnd ? -1 : at);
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
                                                read->inlineWords());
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
            writeHeadingLevel(*headings->front(), level);
    }
    cursor.endEditBlock();
}

void DocumentEditPanel::writeHeadingLevel(const OutlineHeading &heading, int level)
{
    const SectionMarkdown::Replacement change = SectionMarkdown::headingLevelChange(
        TextDocumentText::fileText(m_editor->document()), heading.headingStart(), heading.textEnd(), level);
    if (change.start < 0)
        return;
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(change.start);
    cursor.setPosition(change.end, QTextCursor::KeepAnchor);
    cursor.insertText(change.text);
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
    // A Markdown heading read a moment ago knows where its "#" run or its
    // underline stands.
    if (m_richText)
        setHeadingLevelAtPosition(heading->sectionStart(), heading->data().toInt());
    else
        writeHeadingLevel(*heading, heading->data().toInt());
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
