// Structure edits of generated documents: documents drawn from the block
// forms a writer meets, each put through random edits of every kind by the
// routes the program uses (the outline's requests and menu commands, the
// map's topics and drops). After each edit the text is read again with the
// preview's parser and extensions, here and apart from the program's own
// check: every block the edit did not touch (headings among them) keeps its
// kind, level, words and whole inline tree, and stands in the same quotes
// and list items (a delete keeps the definitions they use); the blocks it
// put in read as its section did, in the containers of the heading they go
// before (or in none), the section's heading at the level asked and every
// heading below it one level below its own; a renamed heading
// reads as typed, and one that gains a word at either end keeps all its
// markup; every definition and footnote reads as it did;
// or the edit was refused with a word and the text left as it was, with no
// step to undo. One undo gives the text back, and the file its bytes.
// Some documents open with front matter: its lines head no section and stay
// first, as they were. Half the moves before a heading go in front of a
// heading in a quote below lines of its own or of the heading before it, or
// in front of the first heading below the front matter, and half the new
// first subtopics in front of such a quoted heading; none of them may be
// refused for its place there. Headings may hold references to notes never written (at
// their start, amid their words, at the end of an underlined heading's
// first line); a rename that adds a word at either end is never refused.
//
// The suite runs forty documents from a fixed seed (a few of their edits in
// front of quoted headings and front matter); QUILLORY_STRUCTURE_SEED
// and QUILLORY_STRUCTURE_DOCUMENTS (and QUILLORY_STRUCTURE_EDITS, edits per
// document) run it longer, and it writes what it ran to the test's log.
#include "MindMapTestSupport.h"
#include "StructureEditTestSupport.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/outline/OutlineTreeView.h"
#include "core/markdown/CmarkDocument.h"
#include "tidytree/scene/TreeGraphicsItem.h"

#include <QMap>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <cmark-gfm.h>

#include <algorithm>
#include <climits>

extern "C" cmark_node_type CMARK_NODE_TABLE;

namespace GeneratedStructure {

// ---- Documents ----

// A generated document: its text, and what the generator knows of it (so
// that no reading of the program's decides where a section starts).
struct Generated
{
    QString text;
    // The line of each heading's own first line, in order.
    QVector<int> headingLines;
    // The line before which the section above each heading ends: its own
    // first line, or the first line of the list item whose first heading
    // it is.
    QVector<int> boundaryLines;
    // Whether each heading stands in a block quote below lines of its own
    // (a paragraph, a definition) or of the heading before it: what goes in
    // front of it goes in front of them, or into the quote.
    QVector<bool> quotedBelowLines;
    // The front matter that opens the text, its lines each with its line
    // break; empty for none. Its lines head no section.
    QString frontMatter;
    // Each definition's label and line.
    QVector<QPair<QString, int>> definitions;
    // The line of each footnote's definition.
    QVector<int> footnoteLines;
    bool crlf = false;
};

class DocumentGenerator
{
public:
    explicit DocumentGenerator(quint32 seed) : m_random(seed) {}

    Generated next()
    {
        m_out = Generated();
        m_lines.clear();
        m_footnotes.clear();
        m_endLabels.clear();
        m_endFootnotes.clear();
        if (chance(15)) {
            // Front matter, as static-site tools read it, closed by "---"
            // or "...".
            const QStringList lines{QStringLiteral("---"), QStringLiteral("title: Notes ") + word(),
                                    QStringLiteral("date: 2026-12-25"),
                                    chance(70) ? QStringLiteral("---") : QStringLiteral("...")};
            m_out.frontMatter = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
            add(lines);
        }
        // Definitions and footnotes at the end of the text, which sections
        // before them use.
        if (chance(35)) {
            for (int i = 0, count = 1 + int(m_random.bounded(2)); i < count; ++i)
                m_endLabels << QStringLiteral("end") + QString::number(++m_serial);
            if (chance(50))
                m_endFootnotes << QStringLiteral("endfn") + QString::number(++m_serial);
            m_footnotes << m_endFootnotes;
        }
        const int blocks = 4 + int(m_random.bounded(8));
        for (int i = 0; i < blocks; ++i)
            addBlock();
        if (!m_endLabels.isEmpty()) {
            QStringList lines;
            for (const QString &label : qAsConst(m_endLabels))
                addDefinition(lines, QString(), label);
            for (const QString &label : qAsConst(m_endFootnotes)) {
                m_out.footnoteLines << m_lines.size() + 1 + lines.size();
                lines << QStringLiteral("[^") + label + QStringLiteral("]: end note ") + word();
            }
            add(lines);
        }
        if (chance(15)) {
            // Left open at the end: a fence or an HTML comment.
            m_lines << QString() << (chance(50) ? QStringLiteral("```sh") : QStringLiteral("<!-- draft"))
                    << QStringLiteral("open ") + word();
        }
        m_out.text = m_lines.join(QLatin1Char('\n'));
        if (chance(70))
            m_out.text += QLatin1Char('\n');
        m_out.crlf = chance(15);
        return m_out;
    }

    QRandomGenerator &random() { return m_random; }

    bool chance(int percent) { return int(m_random.bounded(100)) < percent; }

    QString word()
    {
        static const char *const words[] = {"alpha", "beta", "gamma", "delta", "river", "stone", "night", "lamp",
                                            "field", "north", "amber", "cedar", "ember", "frost", "grove", "haven"};
        return QString::fromLatin1(words[m_random.bounded(int(sizeof(words) / sizeof(words[0])))]);
    }

    // A heading's or a paragraph's words with inline markup of every kind.
    QString inlineWords(bool heading)
    {
        QString words = word() + QLatin1Char(' ') + QString::number(++m_serial);
        // A reference to a note that is never written shows as typed; in a
        // heading it may open the text.
        if (heading && chance(10))
            words.prepend(undefinedNote() + QLatin1Char(' '));
        const int parts = int(m_random.bounded(3));
        for (int i = 0; i < parts; ++i) {
            switch (m_random.bounded(10)) {
            case 0: words += QStringLiteral(" *") + word() + QLatin1Char('*'); break;
            case 1: words += QStringLiteral(" `") + word() + QLatin1Char('`'); break;
            case 2: words += QStringLiteral(" <https://") + word() + QStringLiteral(".example>"); break;
            case 3: words += QStringLiteral(" www.") + word() + QStringLiteral(".example"); break;
            case 4: words += QStringLiteral(" &amp; ") + word(); break;
            case 5: words += QStringLiteral(" ~~") + word() + QStringLiteral("~~"); break;
            case 6: words += QStringLiteral(" [") + word() + QStringLiteral("](/") + word() + QLatin1Char(')'); break;
            case 7: words += QStringLiteral(" <em>") + word() + QStringLiteral("</em>"); break;
            case 8: words += QLatin1Char(' ') + undefinedNote(); break;
            default: words += QStringLiteral(" **") + word() + QStringLiteral("**"); break;
            }
        }
        if (!heading && chance(20))
            words += QStringLiteral(" `code\nacross` ") + word();
        return words;
    }

private:
    // Lines added as one block, parted from the one before by a blank line;
    // the heading's own first line is `headingLine` lines in, -1 for none.
    void add(const QStringList &lines, int headingLine = -1, int boundaryLine = -1)
    {
        if (!m_lines.isEmpty())
            m_lines << QString();
        if (headingLine >= 0) {
            m_out.headingLines.append(m_lines.size() + headingLine);
            m_out.boundaryLines.append(boundaryLine >= 0 ? boundaryLine : m_lines.size() + headingLine);
            m_out.quotedBelowLines.append(m_quotedBelowLines);
        }
        m_quotedBelowLines = false;
        m_lines << lines;
    }

    // The line the next block starts on.
    int nextLine() const { return m_lines.isEmpty() ? 0 : int(m_lines.size()) + 1; }

    // A reference to a note that nothing defines.
    QString undefinedNote() { return QStringLiteral("[^nodef") + QString::number(++m_serial) + QLatin1Char(']'); }

    // A reference to a footnote defined so far, or nothing.
    QString footnoteReference()
    {
        if (m_footnotes.isEmpty())
            return QString();
        return QStringLiteral("[^") + m_footnotes.at(int(m_random.bounded(m_footnotes.size()))) + QLatin1Char(']');
    }

    void addDefinition(QStringList &lines, const QString &prefix, QString label = QString())
    {
        if (label.isEmpty()) {
            label = QStringLiteral("ref") + QString::number(++m_serial);
            m_usedLabels << label;
        }
        m_out.definitions.append({label, m_lines.size() + (m_lines.isEmpty() ? 0 : 1) + lines.size()});
        lines << prefix + QLatin1Char('[') + label + QStringLiteral("]: /") + word();
    }

    void addBlock()
    {
        const int level = 1 + int(m_random.bounded(3));
        const QString hashes(level, QLatin1Char('#'));
        switch (m_random.bounded(18)) {
        case 0:
        case 1:
        case 2:
            add({hashes + QLatin1Char(' ') + inlineWords(true)}, 0);
            break;
        case 3: {
            // Underlined, maybe below definitions, maybe with a code span or
            // an HTML tag across its lines.
            QStringList lines;
            if (chance(40))
                addDefinition(lines, QString());
            const int own = lines.size();
            QString words = inlineWords(true);
            if (chance(40))
                words += chance(50) ? QStringLiteral(" `code\nspan` ") + word()
                                    : QStringLiteral(" <span\nclass=\"x\">") + word() + QStringLiteral("</span>");
            else if (chance(20))
                // Its first line ends with a reference to a note never
                // written, before a soft or a backslash break.
                words += QLatin1Char(' ') + undefinedNote() + (chance(50) ? QStringLiteral("\n") : QStringLiteral("\\\n"))
                         + word() + QLatin1Char(' ') + word();
            lines << words.split(QLatin1Char('\n'));
            lines << QString(chance(50) ? QStringLiteral("=====") : QStringLiteral("-----"));
            add(lines, own);
            break;
        }
        case 4: {
            // A heading in a list item, its body indented with blanks or a
            // tab, not always as the heading is.
            static const char *const leads[] = {"- item", "1.  Step", "1. Step", "* point"};
            const QString lead = QString::fromLatin1(leads[m_random.bounded(4)]) + QLatin1Char(' ') + word();
            const int contentColumns = lead.startsWith(QLatin1String("1.  ")) ? 4 : lead.startsWith(QLatin1String("1. ")) ? 3 : 2;
            const auto indent = [&] {
                return chance(40) ? QStringLiteral("\t") : QString(qMax(contentColumns, 2 + int(m_random.bounded(3))), QLatin1Char(' '));
            };
            const int leadLine = nextLine();
            add({lead});
            if (chance(30)) {
                // Underlined, at the item's content column.
                const QString in(contentColumns, QLatin1Char(' '));
                add({in + inlineWords(true), in + (chance(50) ? QStringLiteral("===") : QStringLiteral("---"))}, 0,
                    leadLine);
            } else {
                add({indent() + hashes + QLatin1Char(' ') + inlineWords(true)}, 0, leadLine);
            }
            add({indent() + QStringLiteral("body ") + word()});
            break;
        }
        case 5:
            add({QStringLiteral("> ") + hashes + QLatin1Char(' ') + inlineWords(true), QStringLiteral("> quoted ") + word()}, 0);
            break;
        case 16: {
            // A quote with a paragraph, a definition or both above its
            // first heading: its lines go with that heading.
            const int quoteLine = nextLine();
            QStringList lines;
            const bool intro = chance(60);
            if (intro)
                lines << QStringLiteral("> Intro ") + word() + QLatin1Char(' ') + word();
            if (!intro || chance(50)) {
                if (intro)
                    lines << QStringLiteral(">");
                addDefinition(lines, QStringLiteral("> "));
            }
            lines << QStringLiteral(">");
            const int heading = lines.size();
            lines << QStringLiteral("> ") + hashes + QLatin1Char(' ') + inlineWords(true) << QStringLiteral(">")
                  << QStringLiteral("> quoted ") + word();
            // Maybe a second heading further down the quote: what goes in
            // front of it goes into the quote.
            const int second = chance(40) ? int(lines.size()) + 1 : -1;
            if (second >= 0)
                lines << QStringLiteral(">") << QStringLiteral("> ") + hashes + QLatin1Char(' ') + inlineWords(true)
                      << QStringLiteral(">") << QStringLiteral("> more ") + word();
            m_quotedBelowLines = true;
            add(lines, heading, quoteLine);
            if (second >= 0) {
                const int line = int(m_lines.size() - lines.size()) + second;
                m_out.headingLines.append(line);
                m_out.boundaryLines.append(line);
                m_out.quotedBelowLines.append(true);
            }
            break;
        }
        case 6:
            if (chance(50))
                add({QStringLiteral("```"), QStringLiteral("# not a heading"), QStringLiteral("\tcode ") + word(), QStringLiteral("```")});
            else
                add({QStringLiteral("~~~"), QStringLiteral("code ") + word(), QStringLiteral("~~~")});
            break;
        case 7:
            add(chance(50) ? QStringList{QStringLiteral("<div>"), QStringLiteral("html ") + word(), QStringLiteral("</div>")}
                           : QStringList{QStringLiteral("<!-- note ") + word() + QStringLiteral(" -->")});
            break;
        case 8: {
            QStringList lines;
            addDefinition(lines, QString());
            add(lines);
            break;
        }
        case 9:
            add({QStringLiteral("    indented code ") + word()});
            break;
        case 12: {
            // A footnote, maybe with more lines, maybe with a heading of its
            // own (shown with the footnote, no section's).
            const QString label = QStringLiteral("fn") + QString::number(++m_serial);
            m_footnotes << label;
            m_out.footnoteLines << nextLine();
            QStringList lines{QStringLiteral("[^") + label + QStringLiteral("]: note ") + word()};
            if (chance(40))
                lines << QString() << QStringLiteral("    more ") + word();
            if (chance(30))
                lines << QString() << QStringLiteral("    ## inside ") + word();
            add(lines);
            break;
        }
        case 13: {
            // Lists of other markers side by side.
            static const char *const markers[][2] = {{"- ", "* "}, {"* ", "+ "}, {"1. ", "1) "}, {"- ", "1. "}};
            const auto *pair = markers[m_random.bounded(4)];
            add({QString::fromLatin1(pair[0]) + word(), QString(), QString::fromLatin1(pair[1]) + word()});
            break;
        }
        case 14: {
            // Underlined over two lines, the second starting with markup.
            static const char *const starts[] = {"`code` &copy; ", "*em* ", "&amp; ", "<b>b</b> "};
            add({inlineWords(true), QString::fromLatin1(starts[m_random.bounded(4)]) + word(),
                 QString(chance(50) ? QStringLiteral("=====") : QStringLiteral("-----"))},
                0);
            break;
        }
        case 15: {
            // Starting with a footnote reference or a comment, or ending with
            // a comment.
            const QString reference = footnoteReference();
            QString words = inlineWords(true);
            if (!reference.isEmpty() && chance(50))
                words = reference + QLatin1Char(' ') + words;
            else if (chance(50))
                words = QStringLiteral("<!-- c --> ") + words;
            else
                words += QStringLiteral(" <!-- c -->");
            add({hashes + QLatin1Char(' ') + words}, 0);
            break;
        }
        default: {
            QString paragraph = inlineWords(false);
            if (chance(30))
                paragraph += footnoteReference();
            if (!m_usedLabels.isEmpty() && chance(50))
                paragraph += QStringLiteral(" see [") + word() + QStringLiteral("][")
                             + m_usedLabels.at(int(m_random.bounded(m_usedLabels.size()))) + QLatin1Char(']');
            if (!m_endLabels.isEmpty() && chance(60))
                paragraph += QStringLiteral(" and [") + word() + QStringLiteral("][")
                             + m_endLabels.at(int(m_random.bounded(m_endLabels.size()))) + QLatin1Char(']');
            add(paragraph.split(QLatin1Char('\n')));
            break;
        }
        }
    }

    QRandomGenerator m_random;
    Generated m_out;
    QStringList m_lines;
    QStringList m_usedLabels;
    QStringList m_footnotes;
    // Defined at the end of the text.
    QStringList m_endLabels;
    QStringList m_endFootnotes;
    bool m_quotedBelowLines = false;
    int m_serial = 0;
};

// ---- The reading of a text, as the preview reads it ----

struct Reading
{
    struct Heading
    {
        QString text;
        int level = 0;
        int depth = 0;
    };
    // A block outside the footnotes, headings among them.
    struct Block
    {
        QString kind;
        // What it shows; its inline tree written out.
        QString words;
        QString tree;
        // A heading's tree without its runs of text: its markup.
        QString markup;
        int level = 0;
        // Its first and last line, counted from 0.
        int line = 0;
        int lastLine = 0;
        // Its quotes and list items, outermost first: the kind (a list
        // item with its list's marker) and the line each starts on.
        QVector<QPair<QString, int>> containers;
    };
    QVector<Heading> headings;
    QVector<Block> blocks;
    // Label → address of each label defined.
    QMap<QString, QString> definitions;
    // Label → the blocks of each footnote, written out.
    QMap<QString, QString> footnotes;
};

QString wordsOf(cmark_node *node)
{
    QString words;
    cmark_iter *iter = cmark_iter_new(node);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *inner = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(inner);
        if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE))
            words += QString::fromUtf8(cmark_node_get_literal(inner));
        else if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK))
            words += QLatin1Char(' ');
    }
    cmark_iter_free(iter);
    return words;
}

// Every inline element below the node, with its kind, characters and
// address, an element closing after those it holds. A footnote reference
// by its footnote's label (the number it shows counts the footnotes
// defined, which a delete may change), read from the references in front of
// the text.
QString treeOf(cmark_node *node, const QMap<QString, QString> &footnoteNumbers, bool withText = true)
{
    QString tree;
    cmark_iter *iter = cmark_iter_new(node);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *inner = cmark_iter_get_node(iter);
        if (inner == node)
            continue;
        if (!withText && cmark_node_get_type(inner) == CMARK_NODE_TEXT)
            continue;
        const QString type = QString::fromUtf8(cmark_node_get_type_string(inner));
        if (event == CMARK_EVENT_EXIT) {
            tree += QStringLiteral(")");
            continue;
        }
        tree += QStringLiteral("(") + type;
        if (cmark_node_get_type(inner) == CMARK_NODE_FOOTNOTE_REFERENCE)
            tree += QStringLiteral(" footnote ")
                    + footnoteNumbers.value(QString::fromUtf8(cmark_node_get_literal(inner)), QStringLiteral("?"));
        else if (const char *literal = cmark_node_get_literal(inner))
            tree += QLatin1Char(' ') + QString::fromUtf8(literal);
        if (cmark_node_get_type(inner) == CMARK_NODE_LINK || cmark_node_get_type(inner) == CMARK_NODE_IMAGE)
            tree += QLatin1Char(' ') + QString::fromUtf8(cmark_node_get_url(inner)) + QLatin1Char(' ')
                    + QString::fromUtf8(cmark_node_get_title(inner));
        // Leaves get no exit: a mark tells them apart.
        tree += QLatin1Char(';');
    }
    cmark_iter_free(iter);
    return tree;
}

// The text read as static-site tools and the preview's parser read it: the
// front matter the generator wrote at its top (when it still stands there)
// is metadata, its lines blank.
Reading readAsPreview(const QString &text, const QStringList &labels, const QString &frontMatter = QString())
{
    Reading reading;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression footnoteLine(QStringLiteral("\\[\\^([^\\]]+)\\]:"));
    QStringList footnoteLabels;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = footnoteLine.match(line);
        if (match.hasMatch() && !footnoteLabels.contains(match.captured(1)))
            footnoteLabels << match.captured(1);
    }
    // References to the labels in front of the text, each a paragraph: a
    // label defined anywhere makes its reference a link, and every footnote
    // is asked for, in an order no move changes.
    footnoteLabels.sort();
    QString probe;
    for (const QString &label : labels)
        probe += QStringLiteral("[") + label + QStringLiteral("]\n\n");
    for (const QString &label : qAsConst(footnoteLabels))
        probe += QStringLiteral("[^") + label + QStringLiteral("]\n\n");
    const int probeLines = int(probe.count(QLatin1Char('\n')));
    QString body = text;
    if (!frontMatter.isEmpty() && body.startsWith(frontMatter)) {
        for (int i = 0; i < frontMatter.size(); ++i) {
            if (body.at(i) != QLatin1Char('\n'))
                body[i] = QLatin1Char(' ');
        }
    }
    const CmarkDocument document = CmarkDocument::parse((probe + body).toUtf8(), CmarkDocument::Extensions::Standard);
    cmark_node *child = cmark_node_first_child(document.root());
    for (const QString &label : labels) {
        cmark_node *link = child ? cmark_node_first_child(child) : nullptr;
        if (link && cmark_node_get_type(link) == CMARK_NODE_LINK)
            reading.definitions.insert(label, QString::fromUtf8(cmark_node_get_url(link)));
        child = child ? cmark_node_next(child) : nullptr;
    }
    QMap<QString, QString> footnoteNumbers;
    for (const QString &label : qAsConst(footnoteLabels)) {
        cmark_node *reference = child ? cmark_node_first_child(child) : nullptr;
        if (reference && cmark_node_get_type(reference) == CMARK_NODE_FOOTNOTE_REFERENCE)
            footnoteNumbers.insert(QString::fromUtf8(cmark_node_get_literal(reference)), label);
        child = child ? cmark_node_next(child) : nullptr;
    }
    QString footnote;
    QString footnoteContent;
    cmark_iter *iter = cmark_iter_new(document.root());
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        const int line = cmark_node_get_start_line(node) - 1 - probeLines;
        if (line < 0)
            continue;
        if (type == CMARK_NODE_FOOTNOTE_DEFINITION) {
            if (event == CMARK_EVENT_ENTER) {
                footnote = footnoteLine.match(lines.value(line)).captured(1);
                footnoteContent.clear();
            } else {
                reading.footnotes.insert(footnote, footnoteContent);
                footnote.clear();
            }
            continue;
        }
        if (event != CMARK_EVENT_ENTER)
            continue;
        Reading::Block block;
        if (type == CMARK_NODE_HEADING) {
            block.kind = QStringLiteral("heading");
            block.words = wordsOf(node);
            block.tree = treeOf(node, footnoteNumbers);
            block.markup = treeOf(node, footnoteNumbers, false);
            block.level = cmark_node_get_heading_level(node);
        } else if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_TABLE) {
            block.kind = type == CMARK_NODE_TABLE ? QStringLiteral("table") : QStringLiteral("paragraph");
            block.words = wordsOf(node);
            block.tree = treeOf(node, footnoteNumbers);
        } else if (type == CMARK_NODE_CODE_BLOCK) {
            block.kind = QStringLiteral("code");
            block.words = QString::fromUtf8(cmark_node_get_literal(node));
            block.tree = QString::fromUtf8(cmark_node_get_fence_info(node));
        } else if (type == CMARK_NODE_HTML_BLOCK) {
            // An HTML block left open is closed when text comes after it.
            block.kind = QStringLiteral("html");
            block.words = QString::fromUtf8(cmark_node_get_literal(node)).section(QLatin1Char('\n'), 0, 0);
        } else if (type == CMARK_NODE_THEMATIC_BREAK) {
            block.kind = QStringLiteral("rule");
        } else {
            continue;
        }
        block.line = line;
        block.lastLine = qMax(line, cmark_node_get_end_line(node) - 1 - probeLines);
        for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
            const int upLine = cmark_node_get_start_line(up) - 1 - probeLines;
            if (cmark_node_get_type(up) == CMARK_NODE_BLOCK_QUOTE) {
                block.containers.prepend({QStringLiteral("quote"), upLine});
            } else if (cmark_node_get_type(up) == CMARK_NODE_ITEM) {
                cmark_node *list = cmark_node_parent(up);
                QString marker;
                if (cmark_node_get_list_type(list) == CMARK_ORDERED_LIST)
                    marker = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? QStringLiteral("1)") : QStringLiteral("1.");
                else
                    marker = lines.value(upLine).mid(cmark_node_get_start_column(up) - 1).trimmed().left(1);
                block.containers.prepend({QStringLiteral("item ") + marker, upLine});
            }
        }
        if (!footnote.isEmpty()) {
            footnoteContent += block.kind + QLatin1Char(':') + block.words + block.tree + QLatin1Char('|');
            continue;
        }
        if (type == CMARK_NODE_HEADING) {
            int depth = 0;
            for (const auto &container : qAsConst(block.containers))
                depth += container.first.startsWith(QLatin1String("item")) ? 1 : 0;
            reading.headings.append({block.words, block.level, depth});
        }
        reading.blocks.append(block);
    }
    cmark_iter_free(iter);
    return reading;
}

// Each block's containers written out, a quote or a list item known by the
// first of the blocks that stands in it; those that start on the lines of `own`
// or later count only when `from` is -1, and those before `from` not at all.
QStringList chainsOf(const QVector<Reading::Block> &blocks, int from = -1)
{
    QMap<QPair<QString, int>, int> first;
    QStringList chains;
    for (int i = 0; i < blocks.size(); ++i) {
        QStringList chain;
        for (const auto &container : blocks.at(i).containers) {
            if (from >= 0 && container.second < from)
                continue;
            if (!first.contains(container))
                first.insert(container, i);
            chain << container.first + QStringLiteral("#%1").arg(first.value(container));
        }
        chains << chain.join(QLatin1Char('/'));
    }
    return chains;
}

// ---- Edits ----

enum class Edit { Before, After, Into, Copy, Cut, OutlineDelete, MapDelete, Rename, TopicInto, TopicAtRoot, Drop };

const char *editName(Edit edit)
{
    switch (edit) {
    case Edit::Before: return "outline: move before";
    case Edit::After: return "outline: move after";
    case Edit::Into: return "outline: move into";
    case Edit::Copy: return "outline: copy and paste";
    case Edit::Cut: return "outline: cut and paste";
    case Edit::OutlineDelete: return "outline: delete";
    case Edit::MapDelete: return "map: delete";
    case Edit::Rename: return "map: rename";
    case Edit::TopicInto: return "map: new topic";
    case Edit::TopicAtRoot: return "map: new top-level topic";
    case Edit::Drop: return "map: drop onto a topic";
    }
    return "";
}

// The outline's rows in document order.
void collectIndexes(const QAbstractItemModel &model, const QModelIndex &parent, QVector<QModelIndex> *indexes)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        indexes->append(index);
        collectIndexes(model, index, indexes);
    }
}

// Names typed into a topic: markup characters of every kind, and words
// added to the name a heading has.
QString typedName(DocumentGenerator &generator, const QString &current)
{
    static const char *const typed[] = {"a*b*c", "<b>x</b>", "a_b_ _c_", "`tick`", "[x](y)", "&amp; and R&D",
                                        "back\\*slash", "**strong** #", "a ~~b~~ c", "~~~ fence", "- item",
                                        "1. step", "# hash", "x]:y", "!["};
    switch (generator.random().bounded(3)) {
    case 0: return current + QStringLiteral(" ") + generator.word();
    case 1: return generator.word() + QStringLiteral(" ") + current;
    default: return QString::fromLatin1(typed[generator.random().bounded(int(sizeof(typed) / sizeof(typed[0])))]);
    }
}

struct Tally
{
    int documents = 0;
    int edits = 0;
    int made = 0;
    int refused = 0;
    int unchanged = 0;
    // Edits in front of a quoted heading below lines of its own or of the
    // front matter, and those of them refused.
    int targeted = 0;
    int refusedTargeted = 0;
    QMap<QString, int> refusedBy;
    QMap<QString, int> refusedFor;
};

} // namespace GeneratedStructure

using namespace GeneratedStructure;

class TestStructureEditGenerator : public QObject
{
    Q_OBJECT

private slots:
    void generatedDocumentsKeepTheirReading();

private:
    // Runs one edit; false (with the failure reported) when a promise broke.
    bool runEdit(StructureWindow &fixture, const Generated &document, DocumentGenerator &generator, Tally &tally,
                 const QString &where);
};

void TestStructureEditGenerator::generatedDocumentsKeepTheirReading()
{
    const quint32 seed = quint32(TestEnvironment::intFromEnvironment("QUILLORY_STRUCTURE_SEED", 20261218));
    const int documents = TestEnvironment::intFromEnvironment("QUILLORY_STRUCTURE_DOCUMENTS", 40);
    const int editsPerDocument = TestEnvironment::intFromEnvironment("QUILLORY_STRUCTURE_EDITS", 4);
    DocumentGenerator generator(seed);
    Tally tally;
    for (int d = 0; d < documents; ++d) {
        const Generated document = generator.next();
        const QString where = QStringLiteral("seed %1, document %2").arg(seed).arg(d);
        QStringList labels;
        for (const auto &definition : document.definitions)
            labels << definition.first;
        const Reading reading = readAsPreview(document.text, labels, document.frontMatter);
        // The generator wrote the headings it knows of, and nothing else
        // reads as one.
        QVERIFY2(reading.headings.size() == document.headingLines.size(),
                 qPrintable(where + QStringLiteral(": generated headings\n") + document.text));
        if (document.headingLines.isEmpty())
            continue;
        const QByteArray bytes = document.crlf ? document.text.toUtf8().replace("\n", "\r\n") : document.text.toUtf8();
        StructureWindow fixture(QString::fromUtf8(bytes));
        QTRY_VERIFY(fixture.panel());
        QTRY_COMPARE(fixture.text(), document.text);
        fixture.panel()->setSaveInterval(1);
        ++tally.documents;
        for (int e = 0; e < editsPerDocument; ++e) {
            if (!runEdit(fixture, document, generator, tally, where + QStringLiteral(", edit %1").arg(e)))
                return;
        }
        // The file holds the bytes it had.
        // (A write of an edit may still be on its way when its undo comes:
        // the text undone is written after it.)
        QTRY_VERIFY(!fixture.panel()->hasUnsavedChanges() && structureFileBytes(fixture.file) == bytes);
        const QByteArray written = structureFileBytes(fixture.file);
        int differ = 0;
        while (differ < qMin(written.size(), bytes.size()) && written.at(differ) == bytes.at(differ))
            ++differ;
        QVERIFY2(written == bytes, qPrintable(QStringLiteral("%1: the file differs from byte %2: \"%3\" for \"%4\"")
                                                  .arg(where).arg(differ)
                                                  .arg(QString::fromUtf8(written.mid(differ, 60)),
                                                       QString::fromUtf8(bytes.mid(differ, 60)))));
    }
    QStringList refusals;
    for (auto it = tally.refusedBy.cbegin(); it != tally.refusedBy.cend(); ++it)
        refusals << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    qInfo("seed %u: %d documents, %d edits: %d made, %d refused (%s), %d left the text as it was", seed,
          tally.documents, tally.edits, tally.made, tally.refused, qPrintable(refusals.join(QLatin1String(", "))),
          tally.unchanged);
    qInfo("seed %u: %d edits in front of a quoted heading or the front matter, %d refused", seed, tally.targeted,
          tally.refusedTargeted);
    for (auto it = tally.refusedFor.cbegin(); it != tally.refusedFor.cend(); ++it)
        qInfo("seed %u: refused %d times: %s", seed, it.value(), qPrintable(it.key()));
}

bool TestStructureEditGenerator::runEdit(StructureWindow &fixture, const Generated &document,
                                         DocumentGenerator &generator, Tally &tally, const QString &where)
{
    bool ok = false;
    [&] {
        fixture.workspace->refreshOutline();
        QVector<QModelIndex> indexes;
        QTRY_VERIFY([&] {
            indexes.clear();
            collectIndexes(fixture.outlineModel, QModelIndex(), &indexes);
            return indexes.size() == document.headingLines.size();
        }());
        QStringList labels;
        for (const auto &definition : document.definitions)
            labels << definition.first;
        const Reading before = readAsPreview(document.text, labels, document.frontMatter);

        // The edit, its section (by heading numbers) and its target.
        QRandomGenerator &random = generator.random();
        const Edit edit = Edit(random.bounded(int(Edit::Drop) + 1));
        int source = int(random.bounded(indexes.size()));
        // The headings in front of which a section or a new topic goes in
        // front of other lines: one opening a quote below lines of its own,
        // the first one below the front matter. Half the moves before a
        // heading and the new first subtopics go in front of one of them,
        // and none of those may be refused for its place.
        QVector<int> guarded;
        for (int h = 0; h < indexes.size(); ++h) {
            if (document.quotedBelowLines.value(h) || (h == 0 && !document.frontMatter.isEmpty()))
                guarded << h;
        }
        const int drawnGuard = guarded.isEmpty() || !generator.chance(50)
                                   ? -1
                                   : guarded.at(int(random.bounded(guarded.size())));
        bool targeted = false;
        if (drawnGuard >= 0 && edit == Edit::TopicInto && indexes.at(drawnGuard).row() == 0
            && indexes.at(drawnGuard).parent().isValid()) {
            source = int(indexes.indexOf(indexes.at(drawnGuard).parent()));
            targeted = true;
        }
        int sectionEnd = source + 1;
        while (sectionEnd < indexes.size() && before.headings.at(sectionEnd).level > before.headings.at(source).level)
            ++sectionEnd;
        const int firstLine = document.headingLines.at(source);
        const int endLine = sectionEnd < indexes.size() ? document.boundaryLines.at(sectionEnd) : INT_MAX;
        const auto inSection = [&](int line) { return firstLine <= line && line < endLine; };
        int target = int(random.bounded(indexes.size()));
        if (drawnGuard >= 0 && edit == Edit::Before) {
            target = drawnGuard;
            targeted = true;
        }
        const bool needsTarget = edit == Edit::Before || edit == Edit::After || edit == Edit::Into || edit == Edit::Copy
                                 || edit == Edit::Cut || edit == Edit::Drop;
        const bool into = edit == Edit::Into || edit == Edit::Copy || edit == Edit::Cut || edit == Edit::Drop;
        if (needsTarget
            && ((target >= source && target < sectionEnd) || (into && before.headings.at(target).level > 5)
                || (edit == Edit::Drop && indexes.at(source).parent() == indexes.at(target)))) {
            ok = true;
            return;
        }
        const QString name = typedName(generator, before.headings.at(source).text);
        const QString label = QStringLiteral("%1, %2 \"%3\"%4%5\n%6")
                                  .arg(where, QString::fromLatin1(editName(edit)), before.headings.at(source).text,
                                       needsTarget ? QStringLiteral(" to \"") + before.headings.at(target).text
                                                         + QLatin1Char('"')
                                                   : QString(),
                                       edit == Edit::Rename || edit == Edit::TopicInto || edit == Edit::TopicAtRoot
                                           ? QStringLiteral(" named \"") + name + QLatin1Char('"')
                                           : QString(),
                                       document.text);
        ++tally.edits;
        if (targeted)
            ++tally.targeted;
        if (qEnvironmentVariableIsSet("QUILLORY_STRUCTURE_TRACE"))
            fprintf(stderr, "%s\n", qPrintable(label.section(QLatin1Char('\n'), 0, 0)));

        TextChangeHistory *history = fixture.panel()->documentEdit()->changeHistory();
        const int steps = history->currentIndex();
        QSignalSpy said(SignalBus::get(), &SignalBus::updateProgressNotification);
        // The requests that reach the document: the map sends its own once
        // the events are handled.
        int requests = 0;
        QObject counter;
        SignalBus *bus = SignalBus::get();
        const auto count = [&requests] { ++requests; };
        QObject::connect(bus, &SignalBus::outlineMovingSectionBefore, &counter, count);
        QObject::connect(bus, &SignalBus::outlineMovingSectionAfter, &counter, count);
        QObject::connect(bus, &SignalBus::outlineMovingSectionInto, &counter, count);
        QObject::connect(bus, &SignalBus::outlineCopyingSectionInto, &counter, count);
        QObject::connect(bus, &SignalBus::outlineDeletingSection, &counter, count);
        QObject::connect(bus, &SignalBus::outlineInsertingSectionInto, &counter, count);
        QObject::connect(bus, &SignalBus::outlineInsertingSectionAfter, &counter, count);
        QObject::connect(bus, &SignalBus::outlineRenamingSection, &counter, count);
        const int key = fixture.outlineModel.getSectionStart(indexes.at(source));
        tidytree::TreeGraphicsScene *scene = nullptr;
        if (edit == Edit::MapDelete || edit == Edit::Rename || edit == Edit::TopicInto || edit == Edit::TopicAtRoot
            || edit == Edit::Drop) {
            scene = fixture.showMap();
            QVERIFY2(scene, qPrintable(label));
            QTRY_VERIFY2(!topicPath(scene->visibleTree(), key, QStringLiteral("0,")).isEmpty(), qPrintable(label));
        }
        const QString path = scene ? topicPath(scene->visibleTree(), key, QStringLiteral("0,")) : QString();
        switch (edit) {
        case Edit::Before:
            fixture.outlineModel.moveSectionBefore(indexes.at(source), indexes.at(target));
            break;
        case Edit::After:
            fixture.outlineModel.moveSectionAfter(indexes.at(source), indexes.at(target));
            break;
        case Edit::Into:
            fixture.outlineModel.moveSectionInto(indexes.at(source), indexes.at(target));
            break;
        case Edit::Copy:
        case Edit::Cut: {
            QApplication::setActiveWindow(&fixture.window);
            OutlineTreeView *view = fixture.outlinePage->treeView();
            view->setFocus();
            QTRY_VERIFY(view->hasFocus());
            view->selectionModel()->setCurrentIndex(indexes.at(source), QItemSelectionModel::ClearAndSelect);
            if (edit == Edit::Cut)
                emit SignalBus::get()->cutMenuSelected();
            else
                emit SignalBus::get()->copyMenuSelected();
            view->selectionModel()->setCurrentIndex(indexes.at(target), QItemSelectionModel::ClearAndSelect);
            emit SignalBus::get()->pasteMenuSelected();
            break;
        }
        case Edit::OutlineDelete:
            fixture.outlineModel.deleteSection(indexes.at(source));
            break;
        case Edit::MapDelete:
            emit scene->nodeDeletingRequested(path, QVariant(key));
            break;
        case Edit::Rename:
            if (name == before.headings.at(source).text) {
                ok = true;
                return;
            }
            emit scene->nodeTextEdited(QVariant(key), name);
            break;
        case Edit::TopicInto:
            emit scene->nodeInsertingRequested(path, QVariant(key), 0, name);
            break;
        case Edit::TopicAtRoot:
            emit scene->nodeInsertingRequested(QStringLiteral("0,"), QVariant(),
                                               1 + int(random.bounded(fixture.outlineModel.rowCount())), name);
            break;
        case Edit::Drop: {
            const int targetKey = fixture.outlineModel.getSectionStart(indexes.at(target));
            const QString targetPath = topicPath(scene->visibleTree(), targetKey, QStringLiteral("0,"));
            tidytree::TreeGraphicsItem *targetItem = scene->itemOfPath(MindMapTest::pathOf(targetPath));
            QVERIFY2(targetItem, qPrintable(label));
            scene->setSelectedPath(MindMapTest::pathOf(path));
            scene->restoreSelection();
            scene->setDraggedOverItem(targetItem);
            emit scene->mouseDroppedItem();
            break;
        }
        }
        const auto refusal = [&] {
            for (const QList<QVariant> &call : said) {
                if (call.at(0).toString().contains(QLatin1String("not made")))
                    return call.at(0).toString();
            }
            return QString();
        };
        const bool fromTheMap = scene != nullptr;
        QTRY_VERIFY2(requests == 1, qPrintable(label));
        const QString after = fixture.text();
        if (after == document.text) {
            // Refused, or a move to where the section stood: no step to undo.
            QVERIFY2(history->currentIndex() == steps, qPrintable(label));
            if (refusal().isEmpty()) {
                ++tally.unchanged;
                if (qEnvironmentVariableIsSet("QUILLORY_STRUCTURE_TRACE"))
                    fprintf(stderr, "unchanged: %s\n", qPrintable(label));
            } else {
                // In front of a guarded heading only a heading that cannot
                // read as it did at the level asked (two lines made one) may
                // be refused.
                QVERIFY2(!targeted || refusal().contains(QLatin1String("would read otherwise")),
                         qPrintable(QStringLiteral("refused in front of a quoted heading or the front matter (%1): %2")
                                        .arg(refusal(), label)));
                // A word put in front of a name or added at its end is
                // always written.
                const QString &was = before.headings.at(source).text;
                QVERIFY2(edit != Edit::Rename
                             || !(name.startsWith(was + QLatin1Char(' ')) || name.endsWith(QLatin1Char(' ') + was)),
                         qPrintable(QStringLiteral("rename refused (%1): %2").arg(refusal(), label)));
                ++tally.refused;
                if (targeted)
                    ++tally.refusedTargeted;
                ++tally.refusedBy[QString::fromLatin1(editName(edit))];
                // The reason, without the names of the blocks.
                static const QRegularExpression named(QStringLiteral("\u201c[^\u201d]*\u201d"));
                ++tally.refusedFor[refusal().replace(named, QStringLiteral("\u201c\u2026\u201d"))];
                if (qEnvironmentVariableIsSet("QUILLORY_STRUCTURE_TRACE"))
                    fprintf(stderr, "refused (%s): %s\n", qPrintable(refusal()), qPrintable(label));
            }
            ok = true;
            return;
        }
        ++tally.made;
        // The front matter stays first, as it was.
        QVERIFY2(after.startsWith(document.frontMatter),
                 qPrintable(QStringLiteral("front matter changed: ") + label + QStringLiteral("\n--- after:\n") + after));
        const Reading read = readAsPreview(after, labels, document.frontMatter);
        const auto failed = [&](const QString &what) {
            return (what + QStringLiteral(": ") + label + QStringLiteral("\n--- after:\n") + after).toLocal8Bit();
        };

        // The blocks the edit leaves alone, and those of its section.
        const bool deleted = edit == Edit::OutlineDelete || edit == Edit::MapDelete;
        const bool takes = deleted || edit == Edit::Before || edit == Edit::After || edit == Edit::Into
                           || edit == Edit::Cut || edit == Edit::Drop;
        const bool topic = edit == Edit::TopicInto || edit == Edit::TopicAtRoot;
        QVector<Reading::Block> kept;
        QVector<Reading::Block> section;
        int renamed = -1;
        for (const Reading::Block &block : before.blocks) {
            const bool inside = inSection(block.lastLine);
            if (inside)
                section.append(block);
            if (inside && takes)
                continue;
            if (edit == Edit::Rename && block.kind == QLatin1String("heading") && block.lastLine >= firstLine
                && renamed < 0)
                renamed = kept.size();
            kept.append(block);
        }
        const int putCount = read.blocks.size() - kept.size();
        const int expectedPut = deleted || edit == Edit::Rename ? 0 : topic ? 1 : section.size();
        QVERIFY2(putCount == expectedPut,
                 failed(QStringLiteral("%1 blocks put in for %2").arg(putCount).arg(expectedPut)).constData());
        // A delete keeps the definitions and footnotes text elsewhere
        // uses: every block left alone reads as it did, its references too.
        const auto alike = [&](const Reading::Block &a, const Reading::Block &b, bool levels) {
            if (a.kind != b.kind || (levels && a.level != b.level))
                return false;
            return a.words == b.words && a.tree == b.tree;
        };
        // Where the section went: between the blocks before and after it,
        // which read as they did.
        int prefix = 0;
        while (prefix < kept.size() && prefix < read.blocks.size() && prefix != renamed
               && alike(kept.at(prefix), read.blocks.at(prefix), true))
            ++prefix;
        int suffix = 0;
        while (suffix < kept.size() && suffix < read.blocks.size() && kept.size() - 1 - suffix != renamed
               && alike(kept.at(kept.size() - 1 - suffix), read.blocks.at(read.blocks.size() - 1 - suffix), true))
            ++suffix;
        if (edit == Edit::Rename && renamed == prefix && renamed == kept.size() - 1 - suffix) {
            const Reading::Block &is = read.blocks.at(renamed);
            QVERIFY2(is.kind == QLatin1String("heading") && is.level == kept.at(renamed).level
                         && is.words.trimmed() == name.trimmed(),
                     failed(QStringLiteral("renamed heading reads \"%1\"").arg(is.words)).constData());
            // A name that adds a word at either end leaves the markup there
            // was as it was.
            const QString &was = before.headings.at(source).text;
            if (name.startsWith(was + QLatin1Char(' ')) || name.endsWith(QLatin1Char(' ') + was)) {
                QVERIFY2(is.markup == kept.at(renamed).markup,
                         failed(QStringLiteral("renamed heading's markup reads \"%1\" for \"%2\"")
                                    .arg(is.markup, kept.at(renamed).markup))
                             .constData());
            }
            ++prefix;
        }
        // Where blocks alike stand side by side (a copy put in before its
        // section), the first place where the blocks put in read as the
        // section.
        int at = qMax(0, int(kept.size()) - suffix);
        const auto putAt = [&](int place) {
            for (int i = 0; i < putCount; ++i) {
                const bool same = topic ? read.blocks.at(place + i).kind == QLatin1String("heading")
                                        : alike(section.at(i), read.blocks.at(place + i), false);
                if (!same)
                    return false;
            }
            return true;
        };
        const QStringList chainsBefore = chainsOf(kept);
        const auto keptAt = [&](int place) { return read.blocks.mid(0, place) + read.blocks.mid(place + putCount); };
        while (at < qMin(prefix, int(kept.size())) && !(putAt(at) && chainsOf(keptAt(at)) == chainsBefore))
            ++at;
        QVERIFY2(prefix + suffix >= kept.size(),
                 failed(QStringLiteral("%1 lost or changed").arg(prefix < kept.size() ? kept.at(prefix).kind + QStringLiteral(" \"")
                                                                                          + kept.at(prefix).words + QLatin1Char('"')
                                                                                          + QStringLiteral(" (") + kept.at(prefix).tree
                                                                                          + QStringLiteral(" for ")
                                                                                          + read.blocks.value(prefix).tree
                                                                                          + QLatin1Char(')')
                                                                                    : QString())).constData());
        const QVector<Reading::Block> put = read.blocks.mid(at, putCount);

        // Each block left alone stands in the same quotes and list items.
        const QStringList chainsAfter = chainsOf(keptAt(at));
        for (int i = 0; i < kept.size(); ++i) {
            QVERIFY2(chainsBefore.at(i) == chainsAfter.at(i),
                     failed(QStringLiteral("%1 \"%2\" stands in %3 for %4")
                                .arg(kept.at(i).kind, kept.at(i).words, chainsAfter.at(i), chainsBefore.at(i))).constData());
        }
        // What the edit put in reads as the section did (its headings maybe
        // at other levels), or as the new topic's name; it stands in the
        // quotes and list items of the heading that follows it, where one
        // does at once, else in none.
        for (int i = 0; i < put.size(); ++i) {
            if (topic) {
                QVERIFY2(put.at(i).kind == QLatin1String("heading") && put.at(i).words.trimmed() == name.trimmed(),
                         failed(QStringLiteral("new topic reads \"%1\"").arg(put.at(i).words)).constData());
            } else {
                QVERIFY2(alike(section.at(i), put.at(i), false),
                         failed(QStringLiteral("%1 \"%2\" put in as %3 \"%4\"")
                                    .arg(section.at(i).kind, section.at(i).words, put.at(i).kind, put.at(i).words)).constData());
            }
        }
        // The section's heading stands at the level asked (the target's
        // beside it, one more in it), every heading below it one level
        // below the heading it stands in.
        if (!topic && !put.isEmpty()) {
            const int targetLevel = before.headings.at(target).level;
            const int asked = edit == Edit::Before || edit == Edit::After ? targetLevel : targetLevel + 1;
            QVector<QPair<int, int>> open;
            for (int i = 0; i < put.size(); ++i) {
                if (section.at(i).kind != QLatin1String("heading"))
                    continue;
                while (!open.isEmpty() && open.last().first >= section.at(i).level)
                    open.removeLast();
                const int level = open.isEmpty() ? asked : qMin(open.last().second + 1, 6);
                QVERIFY2(put.at(i).level == level, failed(QStringLiteral("heading \"%1\" put in at level %2 for %3")
                                                              .arg(put.at(i).words)
                                                              .arg(put.at(i).level)
                                                              .arg(level))
                                                       .constData());
                open.append(qMakePair(section.at(i).level, level));
            }
        }
        if (!put.isEmpty()) {
            const int first = put.first().line;
            QVector<QPair<QString, int>> place;
            if (at + putCount < read.blocks.size() && read.blocks.at(at + putCount).kind == QLatin1String("heading")) {
                for (const auto &container : read.blocks.at(at + putCount).containers) {
                    if (container.second < first)
                        place.append(container);
                }
            }
            for (const Reading::Block &block : put) {
                QVector<QPair<QString, int>> around;
                for (const auto &container : block.containers) {
                    if (container.second < first)
                        around.append(container);
                }
                QVERIFY2(around == place, failed(QStringLiteral("%1 \"%2\" put in another container").arg(block.kind, block.words)).constData());
            }
        }

        // Definitions and footnotes stay, but for those of a deleted section.
        for (const auto &definition : document.definitions) {
            if (deleted && inSection(definition.second))
                continue;
            QVERIFY2(read.definitions.value(definition.first) == before.definitions.value(definition.first),
                     failed(QStringLiteral("definition %1 lost").arg(definition.first)).constData());
        }
        for (auto it = before.footnotes.cbegin(); it != before.footnotes.cend(); ++it) {
            if (deleted && !read.footnotes.contains(it.key()))
                continue;
            QVERIFY2(read.footnotes.value(it.key()) == it.value(), failed(QStringLiteral("footnote %1 changed").arg(it.key())).constData());
        }

        // One undo gives the text back.
        DocumentEdit *editor = fixture.panel()->documentEdit();
        if (fromTheMap) {
            emit SignalBus::get()->undoMenuSelected();
        } else {
            editor->setFocus();
            QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
        }
        QTRY_VERIFY2(fixture.text() == document.text, qPrintable(QStringLiteral("undo: ") + label));
        QCOMPARE(history->currentIndex(), steps);
        ok = true;
    }();
    return ok;
}

QUILLORY_TEST_MAIN_GUI(TestStructureEditGenerator)
#include "tst_structureeditgenerator.moc"
