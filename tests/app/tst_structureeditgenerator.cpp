// Structure edits of generated documents: documents drawn from the block
// forms a writer meets, each put through random edits of every kind by the
// routes the program uses (the outline's requests and menu commands, the
// map's topics and drops). After each edit the text is read again with the
// preview's parser and extensions, here and apart from the program's own
// check: every heading the edit did not touch keeps its text, level and list
// depth, every other block its kind and words, every definition its address;
// or the edit was refused with a word and the text left as it was, with no
// step to undo. One undo gives the text back, and the file its bytes.
//
// The suite runs a few documents from a fixed seed; QUILLORY_STRUCTURE_SEED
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
    // Each definition's label and line.
    QVector<QPair<QString, int>> definitions;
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
        if (chance(15))
            add({QStringLiteral("---"), QStringLiteral("title: Notes ") + word(), QStringLiteral("---")}, 1);
        const int blocks = 4 + int(m_random.bounded(8));
        for (int i = 0; i < blocks; ++i)
            addBlock();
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
        const int parts = int(m_random.bounded(3));
        for (int i = 0; i < parts; ++i) {
            switch (m_random.bounded(9)) {
            case 0: words += QStringLiteral(" *") + word() + QLatin1Char('*'); break;
            case 1: words += QStringLiteral(" `") + word() + QLatin1Char('`'); break;
            case 2: words += QStringLiteral(" <https://") + word() + QStringLiteral(".example>"); break;
            case 3: words += QStringLiteral(" www.") + word() + QStringLiteral(".example"); break;
            case 4: words += QStringLiteral(" &amp; ") + word(); break;
            case 5: words += QStringLiteral(" ~~") + word() + QStringLiteral("~~"); break;
            case 6: words += QStringLiteral(" [") + word() + QStringLiteral("](/") + word() + QLatin1Char(')'); break;
            case 7: words += QStringLiteral(" <em>") + word() + QStringLiteral("</em>"); break;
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
    void add(const QStringList &lines, int headingLine = -1)
    {
        if (!m_lines.isEmpty())
            m_lines << QString();
        if (headingLine >= 0)
            m_out.headingLines.append(m_lines.size() + headingLine);
        m_lines << lines;
    }

    void addDefinition(QStringList &lines, const QString &prefix)
    {
        const QString label = QStringLiteral("ref") + QString::number(++m_serial);
        m_out.definitions.append({label, m_lines.size() + (m_lines.isEmpty() ? 0 : 1) + lines.size()});
        lines << prefix + QLatin1Char('[') + label + QStringLiteral("]: /") + word();
        m_usedLabels << label;
    }

    void addBlock()
    {
        const int level = 1 + int(m_random.bounded(3));
        const QString hashes(level, QLatin1Char('#'));
        switch (m_random.bounded(12)) {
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
            add({lead});
            add({indent() + hashes + QLatin1Char(' ') + inlineWords(true)}, 0);
            add({indent() + QStringLiteral("body ") + word()});
            break;
        }
        case 5:
            add({QStringLiteral("> ") + hashes + QLatin1Char(' ') + inlineWords(true), QStringLiteral("> quoted ") + word()}, 0);
            break;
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
        default: {
            QString paragraph = inlineWords(false);
            if (!m_usedLabels.isEmpty() && chance(50))
                paragraph += QStringLiteral(" see [") + word() + QStringLiteral("][")
                             + m_usedLabels.at(int(m_random.bounded(m_usedLabels.size()))) + QLatin1Char(']');
            add(paragraph.split(QLatin1Char('\n')));
            break;
        }
        }
    }

    QRandomGenerator m_random;
    Generated m_out;
    QStringList m_lines;
    QStringList m_usedLabels;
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
    QVector<Heading> headings;
    // "kind:words" of every other block, and the line each starts on.
    QVector<QPair<QString, int>> blocks;
    // Label → address of each label defined.
    QMap<QString, QString> definitions;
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

Reading readAsPreview(const QString &text, const QStringList &labels)
{
    Reading reading;
    // References to the labels in front of the text, each a paragraph: a
    // label defined anywhere makes its reference a link.
    QString probe;
    for (const QString &label : labels)
        probe += QStringLiteral("[") + label + QStringLiteral("]\n\n");
    const int probeLines = int(probe.count(QLatin1Char('\n')));
    const CmarkDocument document = CmarkDocument::parse((probe + text).toUtf8(), CmarkDocument::Extensions::Standard);
    cmark_node *child = cmark_node_first_child(document.root());
    for (const QString &label : labels) {
        cmark_node *link = child ? cmark_node_first_child(child) : nullptr;
        if (link && cmark_node_get_type(link) == CMARK_NODE_LINK)
            reading.definitions.insert(label, QString::fromUtf8(cmark_node_get_url(link)));
        child = child ? cmark_node_next(child) : nullptr;
    }
    cmark_iter *iter = cmark_iter_new(document.root());
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        const int line = cmark_node_get_start_line(node) - 1 - probeLines;
        if (event != CMARK_EVENT_ENTER || line < 0)
            continue;
        if (type == CMARK_NODE_HEADING) {
            int depth = 0;
            for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up))
                depth += cmark_node_get_type(up) == CMARK_NODE_ITEM ? 1 : 0;
            reading.headings.append({wordsOf(node), cmark_node_get_heading_level(node), depth});
        } else if (type == CMARK_NODE_PARAGRAPH) {
            reading.blocks.append({QStringLiteral("paragraph:") + wordsOf(node), line});
        } else if (type == CMARK_NODE_CODE_BLOCK) {
            reading.blocks.append({QStringLiteral("code:") + QString::fromUtf8(cmark_node_get_literal(node)), line});
        } else if (type == CMARK_NODE_HTML_BLOCK) {
            // An HTML block left open is closed when text comes after it.
            const QString literal = QString::fromUtf8(cmark_node_get_literal(node));
            reading.blocks.append({QStringLiteral("html:") + literal.section(QLatin1Char('\n'), 0, 0), line});
        } else if (type == CMARK_NODE_THEMATIC_BREAK) {
            reading.blocks.append({QStringLiteral("rule"), line});
        } else if (type == CMARK_NODE_TABLE) {
            reading.blocks.append({QStringLiteral("table:") + wordsOf(node), line});
        }
    }
    cmark_iter_free(iter);
    return reading;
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
    QMap<QString, int> refusedBy;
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
    const quint32 seed = qEnvironmentVariableIsSet("QUILLORY_STRUCTURE_SEED")
                             ? quint32(qEnvironmentVariableIntValue("QUILLORY_STRUCTURE_SEED"))
                             : 20261218u;
    const int documents = qEnvironmentVariableIsSet("QUILLORY_STRUCTURE_DOCUMENTS")
                              ? qEnvironmentVariableIntValue("QUILLORY_STRUCTURE_DOCUMENTS")
                              : 3;
    const int editsPerDocument = qEnvironmentVariableIsSet("QUILLORY_STRUCTURE_EDITS")
                                     ? qEnvironmentVariableIntValue("QUILLORY_STRUCTURE_EDITS")
                                     : 4;
    DocumentGenerator generator(seed);
    Tally tally;
    for (int d = 0; d < documents; ++d) {
        const Generated document = generator.next();
        const QString where = QStringLiteral("seed %1, document %2").arg(seed).arg(d);
        QStringList labels;
        for (const auto &definition : document.definitions)
            labels << definition.first;
        const Reading reading = readAsPreview(document.text, labels);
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
        const Reading before = readAsPreview(document.text, labels);

        // The edit, its section (by heading numbers) and its target.
        QRandomGenerator &random = generator.random();
        const Edit edit = Edit(random.bounded(int(Edit::Drop) + 1));
        const int source = int(random.bounded(indexes.size()));
        int sectionEnd = source + 1;
        while (sectionEnd < indexes.size() && before.headings.at(sectionEnd).level > before.headings.at(source).level)
            ++sectionEnd;
        const int firstLine = document.headingLines.at(source);
        const int endLine = sectionEnd < indexes.size() ? document.headingLines.at(sectionEnd) : INT_MAX;
        const auto inSection = [&](int line) { return firstLine <= line && line < endLine; };
        int target = int(random.bounded(indexes.size()));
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
            } else {
                ++tally.refused;
                ++tally.refusedBy[QString::fromLatin1(editName(edit))];
                if (qEnvironmentVariableIsSet("QUILLORY_STRUCTURE_TRACE"))
                    fprintf(stderr, "refused: %s\n", qPrintable(label));
            }
            ok = true;
            return;
        }
        ++tally.made;
        const Reading read = readAsPreview(after, labels);

        // Headings: those outside the section keep text, level and depth.
        QVector<Reading::Heading> kept;
        QStringList free;
        for (int i = 0; i < before.headings.size(); ++i) {
            const bool taken = edit == Edit::Rename ? i == source
                               : edit == Edit::Copy || edit == Edit::TopicInto || edit == Edit::TopicAtRoot
                                   ? false
                                   : i >= source && i < sectionEnd;
            if (!taken)
                kept.append(before.headings.at(i));
            else if (edit != Edit::OutlineDelete && edit != Edit::MapDelete && edit != Edit::Rename)
                free << before.headings.at(i).text;
        }
        if (edit == Edit::Copy) {
            for (int i = source; i < sectionEnd; ++i)
                free << before.headings.at(i).text;
        }
        if (edit == Edit::Rename || edit == Edit::TopicInto || edit == Edit::TopicAtRoot)
            free << name.trimmed();
        QVector<Reading::Heading> left = read.headings;
        for (const Reading::Heading &heading : qAsConst(kept)) {
            const auto found = std::find_if(left.begin(), left.end(), [&](const Reading::Heading &h) {
                return h.text == heading.text && h.level == heading.level && h.depth == heading.depth;
            });
            QVERIFY2(found != left.end(), qPrintable(QStringLiteral("heading \"%1\" lost or changed: ").arg(heading.text)
                                                     + label + QStringLiteral("\n--- after:\n") + after));
            left.erase(found);
        }
        QStringList leftTexts;
        for (const Reading::Heading &heading : qAsConst(left))
            leftTexts << heading.text;
        std::sort(leftTexts.begin(), leftTexts.end());
        std::sort(free.begin(), free.end());
        QVERIFY2(leftTexts == free, qPrintable(QStringLiteral("headings [%1] for [%2]: ").arg(leftTexts.join(QLatin1String(" | ")), free.join(QLatin1String(" | ")))
                                               + label + QStringLiteral("\n--- after:\n") + after));

        // Blocks: each keeps its kind and words; a delete takes the
        // section's, a copy adds them once more.
        // A reference may lose its definition with a deleted section, and
        // show its brackets: after a delete, paragraphs keep their kind.
        const bool deleted = edit == Edit::OutlineDelete || edit == Edit::MapDelete;
        const auto compared = [deleted](const QString &key) {
            return deleted && key.startsWith(QLatin1String("paragraph:")) ? QStringLiteral("paragraph") : key;
        };
        QStringList expected;
        for (const auto &block : before.blocks) {
            const bool inside = inSection(block.second);
            if (!(inside && deleted))
                expected << compared(block.first);
            if (inside && edit == Edit::Copy)
                expected << block.first;
        }
        QStringList found;
        for (const auto &block : read.blocks)
            found << compared(block.first);
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        QVERIFY2(found == expected, qPrintable(QStringLiteral("blocks changed: ") + label + QStringLiteral("\n--- after:\n") + after));

        // Definitions stay, but for those of a deleted section.
        for (const auto &definition : document.definitions) {
            if ((edit == Edit::OutlineDelete || edit == Edit::MapDelete) && inSection(definition.second))
                continue;
            QVERIFY2(read.definitions.value(definition.first) == before.definitions.value(definition.first),
                     qPrintable(QStringLiteral("definition %1 lost: ").arg(definition.first) + label
                                + QStringLiteral("\n--- after:\n") + after));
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
