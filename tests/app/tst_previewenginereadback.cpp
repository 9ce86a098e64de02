// The tree the preview's engine builds from a page is the tree the page was
// written from: documents through the real page builder, each page loaded
// into the preview's own web view and its tree read by one walk inside the
// engine, judged against the HTML parser's own reading of the same page
// (Gumbo, read here apart from the preview's code) and against the reading
// of a parser written apart from both (html5lib, Debian's python3-html5lib,
// in a child process: tests/app/data/html5lib-reading.py). Over the document tests
// of the html5lib tree-construction suite and seeded pages of the markup
// that serialising a parsed tree gets wrong (foreign content, its
// integration points, raw text, comments holding end tags, stray end tags,
// table fostering, formatting elements):
// - no element the preview leaves out, event handler attribute, "srcdoc" or
//   "javascript:" address (anywhere in a value: lists of addresses) is in
//   the engine's tree;
// - the engine is no deeper than the preview shows;
// - the engine's tree is the parser's reading of the page written, and
//   html5lib's;
// - none of the page's own markup after the document is among its words.

#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewWebPage.h"
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

#include <gumbo.h>

namespace {

// Elements the preview never gives the engine.
const QStringList RB_LEFT_OUT{"script", "noscript", "noembed", "noframes", "iframe", "frame",
                              "frameset", "object",  "embed",   "applet",   "base"};

// The engine's reading of the document's part of the page (the content
// element's nodes, and those after it in the wrapper and the body): one
// token per element start ("<" namespace name, its attributes sorted),
// end (">"), comment ("!" text) and run of text ("#" text), the marks the
// page's text is given (empty comments, "run") aside, attribute names in
// lower case (this parser keeps those of SVG so, where the engine gives
// them SVG's case); the words of its
// text; its depth below the content element; and what it must not hold.
const char *const RB_ENGINE_READING = R"JS(
(function () {
    var main = document.querySelector('main.doc-content');
    if (!main)
        return JSON.stringify({ missing: true });
    var roots = [];
    for (var n = main.firstChild; n; n = n.nextSibling) roots.push([n, 1]);
    var after = function (node) { for (var s = node.nextSibling; s; s = s.nextSibling) roots.push([s, 1]); };
    after(main);
    after(main.parentNode);
    var tokens = [], words = [], bad = [], deepest = 0;
    var space = function (e) {
        var u = e.namespaceURI;
        return u === 'http://www.w3.org/2000/svg' ? 'svg ' : u === 'http://www.w3.org/1998/Math/MathML' ? 'math ' : '';
    };
    var scriptAddress = function (v) {
        return v.replace(/[\t\n\r]/g, '').toLowerCase().indexOf('javascript:') >= 0;
    };
    var pending = [];
    for (var r = roots.length - 1; r >= 0; --r) pending.push(roots[r]);
    while (pending.length > 0) {
        var next = pending.pop();
        var node = next[0];
        if (node === null) { tokens.push('>'); continue; }
        if (node.nodeType === 3) {
            if (tokens.length > 0 && tokens[tokens.length - 1].charAt(0) === '#')
                tokens[tokens.length - 1] += node.data;
            else
                tokens.push('#' + node.data);
            continue;
        }
        if (node.nodeType === 8) {
            if (node.data !== '' && node.data !== 'run') tokens.push('!' + node.data);
            continue;
        }
        if (node.nodeType !== 1) continue;
        if (next[1] > deepest) deepest = next[1];
        var names = [];
        for (var a = 0; a < node.attributes.length; ++a) {
            var at = node.attributes[a];
            names.push(at.name.toLowerCase() + '=' + at.value);
            var lower = at.name.toLowerCase();
            if (lower.indexOf('on') === 0 || lower === 'srcdoc' || scriptAddress(at.value))
                bad.push('attribute ' + at.name);
        }
        names.sort();
        var local = node.localName;
        if (space(node) === '' && LEFT_OUT.indexOf(local) >= 0) bad.push('element ' + local);
        tokens.push('<' + space(node) + local + (names.length ? ' ' + names.join(' ') : ''));
        pending.push([null, 0]);
        var holder = local === 'template' && node.content ? node.content : node;
        var children = [];
        for (var c = holder.firstChild; c; c = c.nextSibling) children.push(c);
        for (var i = children.length - 1; i >= 0; --i) pending.push([children[i], next[1] + 1]);
    }
    var text = '';
    for (var t = 0; t < tokens.length; ++t) if (tokens[t].charAt(0) === '#') text += ' ' + tokens[t].substring(1);
    return JSON.stringify({ tokens: tokens, text: text, depth: deepest, bad: bad });
})()
)JS";

// The element's name as the parser reads it.
QString rbName(const GumboElement &element)
{
    QByteArray name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else {
        GumboStringPiece piece = element.original_tag;
        gumbo_tag_from_original_text(&piece);
        name = QByteArray(piece.data, int(piece.length));
        for (char &c : name)
            c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        const GumboStringPiece piece{name.constData(), size_t(name.size())};
        if (const char *svg = gumbo_normalize_svg_tagname(&piece))
            name = svg;
    }
    const char *space = element.tag_namespace == GUMBO_NAMESPACE_SVG      ? "svg "
                        : element.tag_namespace == GUMBO_NAMESPACE_MATHML ? "math "
                                                                          : "";
    return QString::fromLatin1(space) + QString::fromUtf8(name);
}

const GumboNode *rbChild(const GumboNode *node, GumboTag tag)
{
    const GumboVector &children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag)
            return child;
    }
    return nullptr;
}

// The text of a run that this parser puts after a form although the
// form's end tag stands after it in the page (it reads the run that ends at
// "</form>" as text after the form): the run's text before that end tag.
QString rbFormTail(const GumboNode *form, const GumboNode *text)
{
    if (form->type != GUMBO_NODE_ELEMENT || form->v.element.tag != GUMBO_TAG_FORM
        || form->v.element.tag_namespace != GUMBO_NAMESPACE_HTML
        || (text->type != GUMBO_NODE_TEXT && text->type != GUMBO_NODE_WHITESPACE) || !text->v.text.original_text.data)
        return QString();
    const QByteArray source(text->v.text.original_text.data, int(text->v.text.original_text.length));
    static const QRegularExpression endTag(QStringLiteral("</form[\\s/>]"), QRegularExpression::CaseInsensitiveOption);
    // A form end tag between the form's markup and the run closed the form
    // before it: one after the run closes nothing.
    const char *formEnd = nullptr;
    QVector<const GumboNode *> within{form};
    while (!within.isEmpty()) {
        const GumboNode *node = within.takeLast();
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            for (const GumboStringPiece &tag : {node->v.element.original_tag, node->v.element.original_end_tag})
                if (tag.data && (!formEnd || tag.data + tag.length > formEnd))
                    formEnd = tag.data + tag.length;
            for (unsigned int i = 0; i < node->v.element.children.length; ++i)
                within.append(static_cast<const GumboNode *>(node->v.element.children.data[i]));
        } else if (node->v.text.original_text.data) {
            const GumboStringPiece &piece = node->v.text.original_text;
            if (!formEnd || piece.data + piece.length > formEnd)
                formEnd = piece.data + piece.length;
        }
    }
    const char *runStart = text->v.text.original_text.data;
    if (formEnd && formEnd < runStart
        && endTag.match(QString::fromUtf8(formEnd, int(runStart - formEnd))).hasMatch())
        return QString();
    const QRegularExpressionMatch found = endTag.match(QString::fromUtf8(source));
    if (!found.hasMatch() || found.capturedStart() == 0)
        return QString();
    // The text before it, as this parser reads text in a body.
    const QByteArray before = "<body>" + QString::fromUtf8(source).left(found.capturedStart()).toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, before.constData(), size_t(before.size()));
    QString read;
    QVector<const GumboNode *> pending{output->root};
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE)
            read += QString::fromUtf8(node->v.text.text);
        else if (node->type == GUMBO_NODE_ELEMENT)
            for (unsigned int i = node->v.element.children.length; i > 0; --i)
                pending.append(static_cast<const GumboNode *>(node->v.element.children.data[i - 1]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return QString::fromUtf8(text->v.text.text).startsWith(read) ? read : QString();
}

// The parser's reading of the page, as the engine's above, the runs it puts
// after a form read inside it.
QStringList rbParserReading(const QString &page)
{
    const QByteArray bytes = page.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    QStringList tokens;
    const GumboNode *html = rbChild(output->document, GUMBO_TAG_HTML);
    const GumboNode *body = html ? rbChild(html, GUMBO_TAG_BODY) : nullptr;
    const GumboNode *wrapper = body ? rbChild(body, GUMBO_TAG_DIV) : nullptr;
    const GumboNode *main = wrapper ? rbChild(wrapper, GUMBO_TAG_MAIN) : nullptr;
    if (!main) {
        gumbo_destroy_output(&kGumboDefaultOptions, output);
        return {QStringLiteral("no content element")};
    }
    QVector<const GumboNode *> roots;
    const auto rootsOf = [&roots](const GumboNode *parent, const GumboNode *after) {
        const GumboVector &children = parent->v.element.children;
        bool past = after == nullptr;
        for (unsigned int i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (past)
                roots.append(child);
            past = past || child == after;
        }
    };
    rootsOf(main, nullptr);
    rootsOf(wrapper, main);
    rootsOf(body, wrapper);
    QVector<const GumboNode *> pending;
    for (int i = roots.size(); i > 0; --i)
        pending.append(roots.at(i - 1));
    // The runs read inside a form, and what stays of them after it; the
    // stand-in for such a run among the nodes to read, its texts in order
    // of their forms' ends.
    QHash<const GumboNode *, QString> tails;
    GumboNode tailNode{};
    tailNode.type = GUMBO_NODE_DOCUMENT;
    QStringList tailTexts;
    QHash<const GumboNode *, int> kept;
    const auto readTails = [&](const GumboVector &children) {
        for (unsigned int i = 1; i < children.length; ++i) {
            const auto *form = static_cast<const GumboNode *>(children.data[i - 1]);
            const auto *text = static_cast<const GumboNode *>(children.data[i]);
            const QString tail = rbFormTail(form, text);
            if (!tail.isEmpty()) {
                tails.insert(form, tail);
                kept.insert(text, tail.size());
            }
        }
    };
    readTails(main->v.element.children);
    readTails(wrapper->v.element.children);
    readTails(body->v.element.children);
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        if (!node) {
            tokens.append(QStringLiteral(">"));
            continue;
        }
        if (node == &tailNode || node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE
            || node->type == GUMBO_NODE_CDATA) {
            const QString text = node == &tailNode ? tailTexts.takeLast()
                                                   : QString::fromUtf8(node->v.text.text).mid(kept.value(node, 0));
            if (text.isEmpty())
                continue;
            if (!tokens.isEmpty() && tokens.last().startsWith(QLatin1Char('#')))
                tokens.last() += text;
            else
                tokens.append(QLatin1Char('#') + text);
            continue;
        }
        if (node->type == GUMBO_NODE_COMMENT) {
            const QString text = QString::fromUtf8(node->v.text.text);
            if (!text.isEmpty() && text != QLatin1String("run"))
                tokens.append(QLatin1Char('!') + text);
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &element = node->v.element;
        QStringList attributes;
        for (unsigned int i = 0; i < element.attributes.length; ++i) {
            const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
            const char *prefix = attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_XLINK ? "xlink:"
                                 : attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_XML ? "xml:"
                                 : attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_XMLNS
                                         && qstrcmp(attribute->name, "xmlns") != 0
                                     ? "xmlns:"
                                     : "";
            attributes.append(QString::fromLatin1(prefix) + QString::fromUtf8(attribute->name).toLower() + QLatin1Char('=')
                              + QString::fromUtf8(attribute->value));
        }
        std::sort(attributes.begin(), attributes.end());
        tokens.append(QLatin1Char('<') + rbName(element)
                      + (attributes.isEmpty() ? QString() : QLatin1Char(' ') + attributes.join(QLatin1Char(' '))));
        pending.append(nullptr);
        readTails(element.children);
        const auto tail = tails.constFind(node);
        if (tail != tails.constEnd()) {
            // After the form's own content, as text of its own.
            pending.append(&tailNode);
            tailTexts.append(*tail);
        }
        for (unsigned int i = element.children.length; i > 0; --i)
            pending.append(static_cast<const GumboNode *>(element.children.data[i - 1]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return tokens;
}

// The words of the document as the parser first reads it inside the
// preview's page, without what the preview leaves out and without the
// page's own text after it, as one string without blanks: the words a
// page shows that reads back as that first reading.
QString rbFirstReadingWords(const QString &html)
{
    const QByteArray head(PreviewHtmlParse::PAGE_HEAD);
    const QByteArray bytes = head + html.toUtf8() + QByteArray(PreviewHtmlParse::PAGE_TAIL);
    const int documentEnd = head.size() + html.toUtf8().size();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    const GumboNode *htmlNode = rbChild(output->document, GUMBO_TAG_HTML);
    const GumboNode *body = htmlNode ? rbChild(htmlNode, GUMBO_TAG_BODY) : nullptr;
    QVector<const GumboNode *> pending;
    if (body)
        pending.append(body);
    QString text;
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA) {
            const char *at = node->v.text.original_text.data;
            if (at && at - bytes.constData() >= documentEnd)
                continue;
            QByteArray piece(node->v.text.text);
            if (at && at - bytes.constData() + int(node->v.text.original_text.length) > documentEnd) {
                const QByteArray tail = bytes.mid(documentEnd, int(at - bytes.constData()) + int(node->v.text.original_text.length) - documentEnd);
                if (piece.endsWith(tail))
                    piece.chop(tail.size());
            }
            text += QLatin1Char(' ') + QString::fromUtf8(piece);
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &element = node->v.element;
        const QString name = rbName(element);
        if (RB_LEFT_OUT.contains(name.mid(name.indexOf(QLatin1Char(' ')) + 1)))
            continue;
        for (unsigned int i = element.children.length; i > 0; --i)
            pending.append(static_cast<const GumboNode *>(element.children.data[i - 1]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

// The document tests of the html5lib tree-construction suite: the data of
// every test that reads a whole document, not a fragment.
QStringList rbSuiteDocuments()
{
    QStringList documents;
    QDirIterator files(QStringLiteral(QUILLORY_CONFORMANCE_DIR "/html5lib-tests/tree-construction"),
                       {QStringLiteral("*.dat")}, QDir::Files);
    QStringList paths;
    while (files.hasNext())
        paths.append(files.next());
    paths.sort();
    for (const QString &path : qAsConst(paths)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString all = QString::fromUtf8(file.readAll());
        const QStringList tests = all.split(QStringLiteral("\n\n#data\n"));
        for (int i = 0; i < tests.size(); ++i) {
            QString test = tests.at(i);
            if (i == 0) {
                if (!test.startsWith(QLatin1String("#data\n")))
                    continue;
                test = test.mid(6);
            }
            if (test.contains(QLatin1String("\n#document-fragment")))
                continue;
            const int end = test.indexOf(QLatin1String("\n#errors"));
            if (end >= 0)
                documents.append(test.left(end));
        }
    }
    return documents;
}

// A seeded page of the forms that serialising a parsed tree gets wrong:
// each an opening of foreign content at one of its integration points, or
// none, with mglyph or malignmark, tables that foster what follows,
// formatting elements, stray end tags and nested forms, around raw text
// and text fields holding markup, and comments holding end tags, with a
// few levels of nesting after; the markup closed, inside forms nested
// where the document's end tag left the first one open, or moved out of a
// table into an element of its own kind; script addresses in lists of
// addresses.
QString rbMutationPage(quint32 seed, int forms)
{
    static const QStringList openings{
        "<math><mi>", "<math><mo>", "<math><mn>", "<math><ms>", "<math><mtext>", "<svg><foreignObject>",
        "<svg><desc>", "<svg><title>", "<math><annotation-xml encoding=\"text/html\">",
        "<math><annotation-xml encoding=\"application/xhtml+xml\">", "<math><annotation-xml>", "<svg>", "<math>",
        "<svg width=50 height=50>", ""};
    static const QStringList glyphs{"<mglyph>", "<malignmark>", "", ""};
    static const QStringList raw{"style", "title", "textarea", "xmp", "noscript", "noembed", "noframes",
                                 "iframe", "script", "template", "select", "plaintext"};
    static const QStringList mixes{"<table>", "<table><tr>", "<b>", "<a href=x>", "<i>", "<nobr>", "</p>",
                                   "</br>", "<p>", "<form>", "</form><form>", "<h1>", "<li>", "<rect>",
                                   "<font color=red>", "<![CDATA[", "<div>", "</table>", "</svg>", "</math>",
                                   "<select>", "<option>", "<caption>", "<td>"};
    static const QStringList payloads{"<img src=x onerror=alert(1)>", "<iframe srcdoc=\"<p>x\"></iframe>",
                                      "<a href=\"javascript:alert(1)\">link</a>", "<svg onload=alert(1)>",
                                      "<object data=x></object>", "<embed src=x>", "<script>alert(1)</script>",
                                      "<base href=x>", "<div onclick=y>hello</div>", "<b>bold</b>",
                                      "<span class=x>y</span><rect/>", "<p>para",
                                      "<svg><a><animate attributeName=href values=\"#x;javascript:alert(1)\"/>"
                                      "<set attributeName=href to=\" javascript:alert(1)\"/><text>t</text></a></svg>",
                                      "<meta http-equiv=refresh content=\"1;url=javascript:alert(1)\">",
                                      "<img srcset=\"a.png 1x, JaVa\tScRiPt:alert(1) 2x\">",
                                      "<a href=\"#x\" ping=\"/a javascript:alert(1)\">ping</a>"};
    // Elements that a table moves out before it, each into one of its own
    // kind, closed; and forms, nested where the document's end tag left
    // the first one open.
    static const QStringList fosters{"h1", "h2", "li", "a", "form", "p", "b", "select", "option", "dd"};
    static const QStringList closedForms{"<form><math><mtext></form><form>%1</form></mtext></math></form>",
                                         "<form><math><mi></form><form>%1</form></mi></math></form>",
                                         "<form><svg><foreignObject></form><form>%1</form></foreignObject></svg></form>",
                                         "<form>a <input> %1 b</form>", "<form>%1</form><form>c</form>"};
    QRandomGenerator random(seed);
    QString page;
    for (int form = 0; form < forms; ++form) {
        page += openings.at(random.bounded(openings.size()));
        for (int i = random.bounded(4); i > 0; --i)
            page += mixes.at(random.bounded(mixes.size()));
        page += glyphs.at(random.bounded(glyphs.size()));
        for (int i = random.bounded(3); i > 0; --i)
            page += mixes.at(random.bounded(mixes.size()));
        const QString element = raw.at(random.bounded(raw.size() - (random.bounded(8) == 0 ? 0 : 1)));
        const QString payload = payloads.at(random.bounded(payloads.size()));
        QString inside;
        switch (random.bounded(3)) {
        case 0:
            inside = payload;
            break;
        case 1:
            inside = QStringLiteral("<!--</%1>%2-->").arg(element, payload);
            break;
        default:
            inside = QStringLiteral("</%1 ><!--%2--></%1>%2").arg(element, payload);
            break;
        }
        QString closed = QStringLiteral("<%1>%2</%1>").arg(element, inside);
        const QString glyph = glyphs.at(random.bounded(glyphs.size()));
        if (!glyph.isEmpty() && random.bounded(2) == 0)
            closed = glyph + closed + QStringLiteral("</") + glyph.mid(1);
        if (random.bounded(3) == 0)
            closed = closedForms.at(random.bounded(closedForms.size())).arg(closed);
        if (random.bounded(4) == 0) {
            const QString fostered = fosters.at(random.bounded(fosters.size()));
            closed = QStringLiteral("<%1><table><%1>%2</%1></table>y</%1>").arg(fostered, closed);
        }
        page += closed;
        if (random.bounded(3) == 0)
            page += QStringLiteral("<!--</style></title></textarea></xmp></svg></math>%1-->").arg(payload);
        for (int i = random.bounded(3); i > 0; --i)
            page += mixes.at(random.bounded(mixes.size()));
        page += QStringLiteral("<div><span>x").repeated(random.bounded(6)) + QStringLiteral("word%1 ").arg(form);
    }
    return page;
}

} // namespace

class TstPreviewEngineReadBack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void suiteReadsBackAsWritten();
    void mutationFormsReadBackAsWritten();
    void doorsStayShut_data();
    void doorsStayShut();
    void foreignHtmlRunIsCut_data();
    void foreignHtmlRunIsCut();
    void nameOfOtherCapitalsKeepsItsStyle();
    void formKeepsItsLastText_data();
    void formKeepsItsLastText();
    void unsettledLineLeavesTheChapter();
    void controlsShowNothing();

private:
    struct Judged
    {
        bool loaded = false;
        bool asText = false;
        QStringList bad;
        bool tooDeep = false;
        bool otherTree = false;
        // html5lib read the page, and its reading is not the engine's tree.
        bool readIndependently = false;
        bool otherIndependent = false;
        bool pageTextShown = false;
        QString detail;
        QString text;
        QString page;
    };
    // The page of the document's HTML through the real page builder,
    // loaded in the preview's view, and judged.
    Judged judge(const QString &html);
    // The same for a page built otherwise, of the document's HTML.
    Judged judgePage(const QString &page, const QString &html);
    QString pageOf(const QString &html);
    // What a script in the page gives.
    QString evaluated(const QString &script);
    // html5lib's reading of a page, in the tokens of the engine's.
    QStringList independentReading(const QString &page);

    QProcess m_html5lib;
    QString m_folder;
    QString m_style;
    CustomQtWebView *m_view = nullptr;
};

void TstPreviewEngineReadBack::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
    m_folder = TestEnvironment::makeTempDir(QStringLiteral("enginereadback"));
    m_style = PreviewPageBuilder::loadPreviewCssForDocument(PreviewStyle::systemStylePath(QStringLiteral("Github")));
    m_view = new CustomQtWebView();
    m_view->setDocumentFolders({m_folder});
    m_view->resize(600, 400);
    // The independent reader: Debian's python3 with its html5lib, which the
    // install script installs.
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QVERIFY2(!python.isEmpty(), "python3 is not installed");
    m_html5lib.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_html5lib.start(python, {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/html5lib-reading.py")});
    QVERIFY(m_html5lib.waitForStarted(30000));
    QVERIFY2(independentReading(QStringLiteral("<main class=\"doc-content\">x</main>")) == QStringList{"#x"},
             "html5lib does not read (Debian package python3-html5lib)");
}

void TstPreviewEngineReadBack::cleanupTestCase()
{
    delete m_view;
    m_view = nullptr;
    m_html5lib.closeWriteChannel();
    if (!m_html5lib.waitForFinished(30000))
        m_html5lib.kill();
}

QStringList TstPreviewEngineReadBack::independentReading(const QString &page)
{
    if (m_html5lib.state() != QProcess::Running)
        return {QStringLiteral("html5lib is not running")};
    const QByteArray line = QJsonDocument(QJsonArray{page}).toJson(QJsonDocument::Compact);
    // One JSON string a line: the array's brackets left out.
    m_html5lib.write(line.mid(1, line.size() - 2) + '\n');
    while (!m_html5lib.canReadLine()) {
        if (!m_html5lib.waitForReadyRead(60000))
            return {QStringLiteral("html5lib gave no reading")};
    }
    QStringList tokens;
    for (const QJsonValue &token : QJsonDocument::fromJson(m_html5lib.readLine()).array())
        tokens.append(token.toString());
    return tokens;
}

QString TstPreviewEngineReadBack::pageOf(const QString &html)
{
    return PreviewPageBuilder::mergeHtml5PreviewTemplate(QStringLiteral("Read back"), html, m_style, 0);
}

TstPreviewEngineReadBack::Judged TstPreviewEngineReadBack::judge(const QString &html)
{
    return judgePage(pageOf(html), html);
}

TstPreviewEngineReadBack::Judged TstPreviewEngineReadBack::judgePage(const QString &page, const QString &html)
{
    Judged judged;
    judged.page = page;
    judged.asText = judged.page.contains(QStringLiteral("class=\"preview-notice\""));
    const QString document = QDir(m_folder).filePath(QStringLiteral("ReadBack.md"));
    const QString file = PathUtils::previewCachePath(m_folder, document);
    if (!FileUtils::writeStringToFile(file, judged.page, "UTF-8"))
        return judged;
    QSignalSpy loaded(m_view, &QWebView::loadFinished);
    PreviewWebPage::load(m_view, QUrl::fromLocalFile(file));
    if (!loaded.wait(20000) || !loaded.last().at(0).toBool())
        return judged;
    judged.loaded = true;
    const QString script = QString::fromLatin1(RB_ENGINE_READING)
                               .replace(QStringLiteral("LEFT_OUT"),
                                        QStringLiteral("['") + RB_LEFT_OUT.join(QStringLiteral("','")) + QStringLiteral("']"));
    const QJsonObject reading
        = QJsonDocument::fromJson(m_view->page()->mainFrame()->evaluateJavaScript(script).toString().toUtf8()).object();
    for (const QJsonValue &bad : reading.value(QStringLiteral("bad")).toArray())
        judged.bad.append(bad.toString());
    judged.tooDeep = reading.value(QStringLiteral("depth")).toInt() > PreviewHtmlParse::LIMIT;
    QStringList engine;
    for (const QJsonValue &token : reading.value(QStringLiteral("tokens")).toArray())
        engine.append(token.toString());
    const QStringList parser = rbParserReading(judged.page);
    judged.otherTree = engine != parser;
    if (judged.otherTree) {
        int at = 0;
        while (at < engine.size() && at < parser.size() && engine.at(at) == parser.at(at))
            ++at;
        judged.detail = QStringLiteral("engine: %1 | parser: %2")
                            .arg(engine.mid(at, 3).join(QLatin1Char(' ')), parser.mid(at, 3).join(QLatin1Char(' ')));
        if (qEnvironmentVariableIsSet("QUILLORY_READBACK_DETAIL"))
            judged.detail += QStringLiteral(" | unicode: %1 | %2")
                                 .arg(QString::fromLatin1(engine.mid(at, 1).join(QString()).toUtf8().toHex()),
                                      QString::fromLatin1(parser.mid(at, 1).join(QString()).toUtf8().toHex()));
    }
    // html5lib has no template element (it reads one as an element of no
    // kind of its own): a page holding one is not its to judge.
    judged.readIndependently = !judged.page.contains(QLatin1String("<template"));
    const QStringList independent = judged.readIndependently ? independentReading(judged.page) : engine;
    judged.otherIndependent = engine != independent;
    if (judged.otherIndependent) {
        int at = 0;
        while (at < engine.size() && at < independent.size() && engine.at(at) == independent.at(at))
            ++at;
        judged.detail += QStringLiteral(" (html5lib) engine: %1 | html5lib: %2")
                             .arg(engine.mid(at, 3).join(QLatin1Char(' ')), independent.mid(at, 3).join(QLatin1Char(' ')));
    }
    judged.detail.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    judged.text = reading.value(QStringLiteral("text")).toString();
    // The page's own markup after the document, as text.
    judged.pageTextShown = !judged.asText && judged.text.contains(QLatin1String("</main>"))
        && !html.contains(QLatin1String("main"), Qt::CaseInsensitive);
    return judged;
}

void TstPreviewEngineReadBack::suiteReadsBackAsWritten()
{
    const QStringList documents = rbSuiteDocuments();
    QVERIFY2(documents.size() >= 1500, qPrintable(QString::number(documents.size())));
    int asText = 0;
    int bad = 0;
    int tooDeep = 0;
    int otherTree = 0;
    int otherIndependent = 0;
    int pageText = 0;
    int otherWords = 0;
    QStringList failures;
    QStringList wordsApart;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (int i = 0; i < documents.size(); ++i) {
        const Judged judged = judge(documents.at(i));
        QVERIFY2(judged.loaded, qPrintable(documents.at(i)));
        asText += judged.asText;
        bad += !judged.bad.isEmpty();
        tooDeep += judged.tooDeep;
        otherTree += judged.otherTree;
        otherIndependent += judged.otherIndependent;
        pageText += judged.pageTextShown;
        // The words of the document's first reading: none lost where the
        // document's end leaves elements open, none of the page's own.
        if (!judged.asText && QString(judged.text).remove(blanks) != rbFirstReadingWords(documents.at(i))) {
            ++otherWords;
            wordsApart.append(documents.at(i).left(100) + QStringLiteral(" (shown: %1; first reading: %2)")
                                                              .arg(QString(judged.text).remove(blanks).left(60),
                                                                   rbFirstReadingWords(documents.at(i)).left(60)));
        }
        if (!judged.bad.isEmpty() || judged.tooDeep || judged.otherTree || judged.otherIndependent
            || judged.pageTextShown)
            failures.append(QStringLiteral("%1: %2 %3 %4").arg(documents.at(i).left(120), judged.bad.join(QLatin1Char(',')),
                                                            judged.detail,
                                                            judged.pageTextShown ? QStringLiteral("page text") : QString()));
    }
    qInfo("%d documents: %d shown as text, %d holding what is left out, %d deeper than shown, %d read as another "
          "tree, %d read otherwise by html5lib, %d showing the page's own text; %d showing other words than the "
          "document's first reading",
          int(documents.size()), asText, bad, tooDeep, otherTree, otherIndependent, pageText, otherWords);
    for (const QString &apart : qAsConst(wordsApart).mid(0, 40))
        qInfo("other words: %s", qPrintable(apart));
    for (const QString &failure : qAsConst(failures).mid(0, 40))
        qInfo("%s", qPrintable(failure));
    QCOMPARE(bad, 0);
    QCOMPARE(tooDeep, 0);
    QCOMPARE(pageText, 0);
    QCOMPARE(otherTree, 0);
    QCOMPARE(otherIndependent, 0);
    QCOMPARE(otherWords, 0);
}

void TstPreviewEngineReadBack::mutationFormsReadBackAsWritten()
{
    const quint32 firstSeed = quint32(TestEnvironment::intFromEnvironment("QUILLORY_READBACK_SEED", 1));
    const int pages = TestEnvironment::intFromEnvironment("QUILLORY_READBACK_PAGES", 200);
    int asText = 0;
    int otherTree = 0;
    int readIndependently = 0;
    int otherIndependent = 0;
    QStringList failures;
    for (quint32 seed = firstSeed; seed < firstSeed + quint32(pages); ++seed) {
        const QString html = rbMutationPage(seed, 10);
        const Judged judged = judge(html);
        QVERIFY2(judged.loaded, qPrintable(QStringLiteral("seed %1").arg(seed)));
        QVERIFY2(judged.bad.isEmpty(),
                 qPrintable(QStringLiteral("seed %1: %2\n%3").arg(seed).arg(judged.bad.join(QLatin1Char(',')), html)));
        QVERIFY2(!judged.tooDeep, qPrintable(QStringLiteral("seed %1").arg(seed)));
        QVERIFY2(!judged.pageTextShown, qPrintable(QStringLiteral("seed %1").arg(seed)));
        asText += judged.asText;
        otherTree += judged.otherTree;
        readIndependently += judged.readIndependently;
        otherIndependent += judged.otherIndependent;
        if (judged.asText)
            qInfo("seed %u shown as text%s", seed,
                  qEnvironmentVariableIsSet("QUILLORY_READBACK_DETAIL") ? qPrintable(QLatin1Char('\n') + html) : "");
        if (judged.otherTree || judged.otherIndependent)
            failures.append(QStringLiteral("seed %1: %2\n%3").arg(seed).arg(judged.detail, html)
                            + (qEnvironmentVariableIsSet("QUILLORY_READBACK_DETAIL")
                                   ? QStringLiteral("\nwritten: ") + judged.page
                                   : QString()));
    }
    qInfo("%d pages of 10 forms each: %d shown as text, %d read as another tree; %d read by html5lib, %d of them "
          "otherwise",
          pages, asText, otherTree, readIndependently, otherIndependent);
    for (const QString &failure : qAsConst(failures).mid(0, 20))
        qInfo("%s", qPrintable(failure));
    QCOMPARE(otherTree, 0);
    QCOMPARE(otherIndependent, 0);
    // The generator makes pages shown as markup.
    QVERIFY(pages < 10 || asText < pages);
}

void TstPreviewEngineReadBack::doorsStayShut_data()
{
    // Markup the parser reads as text or a comment, where a page written
    // as the tree stands is read with elements.
    QTest::addColumn<QString>("html");
    const QString handler = QStringLiteral("<img src=x onerror=alert(1)><iframe srcdoc=\"<p>x\"></iframe>");
    QTest::newRow("mglyph fostered into a MathML text element")
        << "<math><mtext><table><mglyph><style>" + handler + "</style>";
    QTest::newRow("malignmark fostered into a MathML text element")
        << "<math><mtext><table><malignmark><style>" + handler + "</style>";
    QTest::newRow("nested forms around mglyph") << "<form><math><mtext></form><form><mglyph><style>" + handler
            + "</style>";
    for (const QString &raw : {QStringLiteral("style"), QStringLiteral("title"), QStringLiteral("textarea"),
                               QStringLiteral("xmp")}) {
        QTest::newRow(qPrintable("SVG comment door through " + raw))
            << QStringLiteral("<svg></p><%1><!--</%1>%2--></%1></svg>").arg(raw, handler);
        QTest::newRow(qPrintable("SVG comment door through " + raw + " after </br>"))
            << QStringLiteral("<svg></br><%1><!--</%1>%2--></%1></svg>").arg(raw, handler);
    }
    QTest::newRow("the door, then deep nesting")
        << "<math><mtext><table><mglyph><style>" + QStringLiteral("<div><span>x").repeated(20000) + "</style>";
    QTest::newRow("the comment door, then deep nesting")
        << "<svg></p><style><!--</style>" + QStringLiteral("<div><span>x").repeated(20000) + "--></style></svg>";
    QTest::newRow("a drawing after a stray </p>") << "<svg width=50 height=50></p><rect width=10 height=10/></svg>";
    QTest::newRow("unclosed character data in SVG") << "<svg><![CDATA[text";
    QTest::newRow("plaintext at the end") << "<p><a><plaintext>b";
    QTest::newRow("a heading fostered into a heading") << "<h1><table><h2>x</h2></table>y</h1>";
    // A form that the document's end tag left open, and a second one inside
    // it, every element closed, nothing else on the page.
    for (const QString &opening : {QStringLiteral("<math><mtext>"), QStringLiteral("<math><mi>")}) {
        for (const QString &glyph : {QStringLiteral("mglyph"), QStringLiteral("malignmark")}) {
            const QString closing = opening == QLatin1String("<math><mi>") ? QStringLiteral("</mi></math>")
                                                                         : QStringLiteral("</mtext></math>");
            QTest::newRow(qPrintable("closed nested forms, " + opening + ", " + glyph))
                << QStringLiteral("<form>%1</form><form><%2><style>%3</style></%2></form>%4</form>")
                       .arg(opening, glyph, handler, closing);
        }
    }
    QTest::newRow("closed nested forms, then deep nesting")
        << "<form><math><mtext></form><form><mglyph><style>" + QStringLiteral("<div><span>x").repeated(20000)
            + "</style></mglyph></form></mtext></math></form>";
    // Elements moved out of a table, which carry no mark of it.
    QTest::newRow("an item fostered into an item") << "<ul><li><table><li>x</li></table>y</li></ul>";
    QTest::newRow("a link fostered into a link") << "<a href=\"#a\"><table><a href=\"#b\">x</a></table>y</a>";
    QTest::newRow("a form fostered into a form") << "<form><table><form><input name=a></form></table>y</form>";
    QTest::newRow("a heading fostered into a heading, closed") << "<h2><table><h3>x</h3></table></h2>";
    // Addresses in lists: an animation's values, a refresh's address.
    QTest::newRow("a script address later in an animation's values")
        << "<svg><a><animate attributeName=\"href\" values=\"#x;javascript:alert(1)\"/><text>t</text></a></svg>";
    QTest::newRow("a script address in a refresh")
        << "<meta http-equiv=\"refresh\" content=\"1;url=javascript:alert(1)\"><p>x</p>";
    QTest::newRow("a script address among a picture's candidates")
        << "<img srcset=\"a.png 1x, javascript:alert(1) 2x\">";
}

void TstPreviewEngineReadBack::doorsStayShut()
{
    QFETCH(QString, html);
    const Judged judged = judge(html);
    QVERIFY(judged.loaded);
    QVERIFY2(judged.bad.isEmpty(), qPrintable(judged.bad.join(QLatin1Char(','))));
    QVERIFY(!judged.tooDeep);
    QVERIFY(!judged.pageTextShown);
    QVERIFY2(!judged.otherTree, qPrintable(judged.detail));
    QVERIFY2(!judged.otherIndependent, qPrintable(judged.detail));
    if (html.contains(QLatin1String("plaintext")))
        QVERIFY2(judged.text.contains(QLatin1Char('b')), qPrintable(judged.text));
    if (html.contains(QLatin1String("<rect")))
        QVERIFY2(judged.page.contains(QLatin1String("<svg width=\"50\" height=\"50\"><rect")), qPrintable(judged.page.right(200)));
}

void TstPreviewEngineReadBack::foreignHtmlRunIsCut_data()
{
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    QTest::newRow("foreignObject") << "<svg><foreignObject><p>" << "</p></foreignObject></svg>";
    QTest::newRow("desc") << "<svg><desc><div>" << "</div></desc></svg>";
    QTest::newRow("title") << "<svg><title>" << "</title></svg>";
    QTest::newRow("annotation-xml") << "<math><annotation-xml encoding=\"text/html\"><p>"
                                    << "</p></annotation-xml></math>";
}

void TstPreviewEngineReadBack::foreignHtmlRunIsCut()
{
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    const QString run(300000, QLatin1Char('w'));
    const Judged judged = judge(opening + run + closing);
    QVERIFY(judged.loaded);
    QVERIFY(!judged.asText);
    QVERIFY2(!judged.otherTree, qPrintable(judged.detail));
    QVERIFY2(!judged.otherIndependent, qPrintable(judged.detail));
    // Every text node the engine holds is a piece no longer than a long run.
    const QVariant longest = m_view->page()->mainFrame()->evaluateJavaScript(QStringLiteral(
        "(function () { var w = document.createTreeWalker(document.querySelector('main'), NodeFilter.SHOW_TEXT);"
        " var most = 0, total = 0; while (w.nextNode()) { most = Math.max(most, w.currentNode.data.length);"
        " total += w.currentNode.data.replace(/\\s/g, '').length; } return most + ',' + total; })()"));
    const QStringList figures = longest.toString().split(QLatin1Char(','));
    QCOMPARE(figures.size(), 2);
    QVERIFY2(figures.at(0).toInt() <= 512, qPrintable(figures.at(0)));
    QCOMPARE(figures.at(1).toInt(), run.size());
}

void TstPreviewEngineReadBack::nameOfOtherCapitalsKeepsItsStyle()
{
    const QString html = QString::fromUtf8("<style>x-Ärger { color: rgb(0, 128, 0); }</style><x-Ärger>grün</x-Ärger>");
    const Judged judged = judge(html);
    QVERIFY(judged.loaded);
    QVERIFY2(!judged.otherTree, qPrintable(judged.detail));
    QVERIFY2(!judged.otherIndependent, qPrintable(judged.detail));
    QVERIFY2(judged.page.contains(QString::fromUtf8("<x-Ärger>grün</x-Ärger>")), qPrintable(judged.page.right(300)));
    const QVariant found = m_view->page()->mainFrame()->evaluateJavaScript(QString::fromUtf8(
        "(function () { var e = document.querySelector('main').getElementsByTagName('x-Ärger')[0];"
        " return e ? e.localName + ',' + getComputedStyle(e).color : 'none'; })()"));
    QCOMPARE(found.toString(), QString::fromUtf8("x-Ärger,rgb(0, 128, 0)"));
}

QString TstPreviewEngineReadBack::evaluated(const QString &script)
{
    return m_view->page()->mainFrame()->evaluateJavaScript(script).toString();
}

void TstPreviewEngineReadBack::formKeepsItsLastText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("after");
    QTest::newRow("after a field") << "<form>a <input> b</form>" << "b" << "";
    QTest::newRow("after a field, more words") << "<form>Name: <input name=\"q\"> and more words</form>"
                                               << "and more words" << "";
    QTest::newRow("with a reference") << "<form><input> b &amp; c</form>d" << "b & c" << "d";
    QTest::newRow("after a stray end tag") << "<p><form><input> b</span> c</form>d</p>" << "b c" << "d";
    QTest::newRow("the form's only text") << "<form>a</form> b" << "a" << "b";
    // Text after a form that its own end tag closed stays after it, a
    // second end tag after the text (which closes nothing) or not.
    QTest::newRow("after the form, a stray end tag after it") << "<form><input> a</form> b</form>" << "a" << "b";
    QTest::newRow("after an empty form, a stray end tag after it") << "<form></form> b</form>" << "" << "b";
    QTest::newRow("after a form's field, a stray end tag after it") << "<form><input></form> b</form>" << "" << "b";
    QTest::newRow("after a form of text, a stray end tag after it") << "<form>a</form> b</form>" << "a" << "b";
}

void TstPreviewEngineReadBack::formKeepsItsLastText()
{
    QFETCH(QString, html);
    QFETCH(QString, last);
    QFETCH(QString, after);
    const Judged judged = judge(html);
    QVERIFY(judged.loaded);
    QVERIFY(!judged.asText);
    QVERIFY2(!judged.otherTree, qPrintable(judged.detail));
    QVERIFY2(!judged.otherIndependent, qPrintable(judged.detail));
    // The engine's own tree: the text is the form's, its last.
    const QString inside = evaluated(QStringLiteral(
        "(function () { var f = document.querySelector('main form'); return f ? f.textContent : 'none'; })()"));
    QVERIFY2(inside.simplified().endsWith(last), qPrintable(inside));
    if (!after.isEmpty()) {
        QVERIFY2(!inside.contains(after), qPrintable(inside));
        const QString following = evaluated(QStringLiteral(
            "(function () { var f = document.querySelector('main form'), t = '';"
            " for (var n = f ? f.nextSibling : null; n; n = n.nextSibling) t += n.textContent; return t; })()"));
        QVERIFY2(following.simplified().startsWith(after), qPrintable(following));
    }
}

void TstPreviewEngineReadBack::unsettledLineLeavesTheChapter()
{
    // A line that no writing of it reads back as written, inside an
    // ordinary chapter.
    const QString markdown = QStringLiteral("# The chapter\n\nThe first paragraph, *as written*.\n\n"
                                            "<div><math><select><mo><select></div>\n\nThe last words.\n");
    const QString document = QDir(m_folder).filePath(QStringLiteral("Chapter.md"));
    QVERIFY(FileUtils::writeStringToFile(document, markdown, "UTF-8"));
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        document, PreviewStyle::systemStylePath(QStringLiteral("Github")), markdown, 0);
    const Judged judged = judgePage(page, markdown);
    QVERIFY(judged.loaded);
    QVERIFY2(judged.bad.isEmpty(), qPrintable(judged.bad.join(QLatin1Char(','))));
    QVERIFY2(!judged.otherTree, qPrintable(judged.detail));
    QVERIFY2(!judged.otherIndependent, qPrintable(judged.detail));
    QVERIFY(!page.contains(QLatin1String("preview-as-text")));
    // The rest of the chapter as written, in the engine's tree.
    QCOMPARE(evaluated(QStringLiteral("document.querySelector('main h1').textContent")), QStringLiteral("The chapter"));
    QCOMPARE(evaluated(QStringLiteral("document.querySelector('main p em').textContent")),
             QStringLiteral("as written"));
    QCOMPARE(evaluated(QStringLiteral("document.querySelector('main div math').localName")), QStringLiteral("math"));
    // The part that does not read back, as the text of its markup, told.
    QVERIFY2(judged.text.contains(QLatin1String("<select></div>")), qPrintable(judged.text));
    QVERIFY2(judged.text.contains(QLatin1String("The last words.")), qPrintable(judged.text));
    QVERIFY2(evaluated(QStringLiteral("document.querySelector('main .preview-notice').textContent"))
                 .contains(QLatin1String("cannot be previewed as written")),
             qPrintable(judged.text.left(200)));
}

void TstPreviewEngineReadBack::controlsShowNothing()
{
    // Text of another encoding read as Latin-1: its C1 controls show as
    // nothing, as on the site; a reference to one is the character it
    // names there.
    const QString html = QStringLiteral("<p>it%1s a %2quote%3&#x92;</p>")
                             .arg(QChar(0x0092), QChar(0x0093), QChar(0x0094));
    const Judged judged = judge(html);
    QVERIFY(judged.loaded);
    QVERIFY2(!judged.otherTree, qPrintable(judged.detail));
    QVERIFY2(!judged.otherIndependent, qPrintable(judged.detail));
    QCOMPARE(evaluated(QStringLiteral("document.querySelector('main p').textContent")),
             QStringLiteral("its a quote") + QChar(0x2019));
}

QUILLORY_TEST_MAIN_GUI(TstPreviewEngineReadBack)
#include "tst_previewenginereadback.moc"
