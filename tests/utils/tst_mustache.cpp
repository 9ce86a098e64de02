/*
 * Checks the template engine and the objects it is built from. Template holds parsed text,
 * Renderer turns a template and a context into output, and QtVariantContext looks up names in
 * nested Qt data, from the innermost scope outwards, and passes on a PartialResolver for included
 * templates. Broken input still gives the text before the fault, and the fault is kept in the
 * renderer until its next render. The later tests reuse or nest one renderer, or share one
 * template between threads, to show what state belongs to which object.
 */
#include "support/TestEnvironment.h"
#include "utils/mustache/Mustache.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <thread>
#include <vector>

using namespace Mustache;

namespace {

// Mustache's own language tests, kept with ours.
QString conformanceDir()
{
    // QUILLORY_CONFORMANCE_DIR must expand to a string literal, which the compiler joins to the
    // one after it.
    return QStringLiteral(QUILLORY_CONFORMANCE_DIR "/mustache");
}

// Same data with every QVariantMap turned into a QVariantHash.
QVariant toHashes(const QVariant &value)
{
    // Goes down through maps and lists, so maps inside lists are converted too. Other values come
    // back as they are, which suffices for data from JSON, where toVariant() yields just these two
    // container types.
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantHash hash;
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            hash.insert(it.key(), toHashes(it.value()));
        return hash;
    }
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list;
        for (const QVariant &item : value.toList())
            list.append(toHashes(item));
        return list;
    }
    return value;
}

// Context and renderer live for one call, so a test that needs the error state must make its own.
// The resolver stays with the caller and may be left out for templates without partials.
QString render(const QString &text, const QVariant &data, PartialResolver *resolver = nullptr)
{
    QtVariantContext context(data, resolver);
    Renderer renderer;
    return renderer.render(text, &context);
}

} // namespace

// Offers its data through Qt properties, one of which leads to another object. The friend pointer
// is not owned and may be null.
class Person : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int age READ age CONSTANT)
    Q_PROPERTY(Person *friendPerson READ friendPerson CONSTANT)

public:
    Person(const QString &name, int age, Person *friendPerson = nullptr)
        : m_name(name), m_age(age), m_friend(friendPerson)
    {
    }
    QString name() const { return m_name; }
    int age() const { return m_age; }
    Person *friendPerson() const { return m_friend; }

private:
    QString m_name;
    int m_age;
    Person *m_friend;
};

// Supplies keys on demand and remembers which ones were asked for.
class CountingProvider : public ValueProvider
{
public:
    explicit CountingProvider(const QString &title)
        : m_title(title)
    {
    }
    // Reports a known key by filling *out and returning true; for other keys it returns false and
    // leaves *out alone, which lets the lookup go on in the enclosing scope.
    bool value(const QString &key, QVariant *out) const override
    {
        m_asked.append(key);
        if (key == QLatin1String("title")) {
            *out = m_title;
            return true;
        }
        if (key == QLatin1String("expensive")) {
            *out = QStringLiteral("costly");
            return true;
        }
        return false;
    }
    mutable QStringList m_asked;

private:
    QString m_title;
};

// Shows how a subclass can serve the outermost scope by code. Other scopes go to the base class,
// so after "page" has been made here, "name" inside its hash is found by the ordinary lookup.
class LazyRootContext : public QtVariantContext
{
public:
    mutable QStringList computed;

protected:
    bool lookupKey(const QVariant &scope, const QString &key, QVariant *value) const override
    {
        // The root (an invalid variant here) makes its keys on demand.
        if (!scope.isValid()) {
            if (key == QLatin1String("page") || key == QLatin1String("site")) {
                computed.append(key);
                *value = QVariantHash{{QStringLiteral("name"), key.toUpper()}};
                return true;
            }
            return false;
        }
        return QtVariantContext::lookupKey(scope, key, value);
    }
};

class TstMustache : public QObject
{
    Q_OBJECT

private slots:
    void conformance_data();
    void conformance();
    void values_data();
    void values();
    void sectionTruthiness_data();
    void sectionTruthiness();
    void qobjectProperties();
    void hashMapAndJsonNestTogether();
    void syntaxErrors_data();
    void syntaxErrors();
    void errorStateIsPerRender();
    void partialErrorNamesThePartial();
    void endlessPartialRecursionStops();
    void fileLoaderConfinesNames_data();
    void fileLoaderConfinesNames();
    void parsedTemplateRendersManyTimes();
    void shortPageAfterLongOneKeepsNoSpareRoom();
    void changedPartialTextIsSeen();
    void partialNamesReachResolverUnchanged();
    void lookupSubclassComputesOnlyUsedKeys();
    void lazyProvidersInLists();
    void sharedTemplateAcrossThreads();
    void providerMayRenderWithTheSameRenderer();
};

void TstMustache::conformance_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<QVariantHash>("partials");
    QTest::addColumn<QString>("expected");

    const QString dir = conformanceDir();
    const QStringList files{"comments", "delimiters", "interpolation", "inverted", "partials", "sections"};
    for (const QString &name : files) {
        QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        QVERIFY2(parseError.error == QJsonParseError::NoError, qPrintable(parseError.errorString()));
        const QJsonArray tests = doc.object().value(QStringLiteral("tests")).toArray();
        // A file without tests would add no rows and go unnoticed, so it counts as a failure.
        QVERIFY(!tests.isEmpty());
        for (const QJsonValue &test : tests) {
            const QJsonObject t = test.toObject();
            const QVariant data = t.value(QStringLiteral("data")).toVariant();
            const QVariantHash partials = t.value(QStringLiteral("partials")).toObject().toVariantHash();
            const QString caseName = name + QStringLiteral(": ") + t.value(QStringLiteral("name")).toString();
            const QString templateText = t.value(QStringLiteral("template")).toString();
            const QString expected = t.value(QStringLiteral("expected")).toString();
            // Each case runs twice, with maps as the JSON conversion makes them and with hashes,
            // since the context must treat the two alike.
            QTest::newRow(qPrintable(caseName + QStringLiteral(" [map]")))
                << templateText << data << partials << expected;
            QTest::newRow(qPrintable(caseName + QStringLiteral(" [hash]")))
                << templateText << toHashes(data) << partials << expected;
        }
    }
}

void TstMustache::conformance()
{
    QFETCH(QString, templateText);
    QFETCH(QVariant, data);
    QFETCH(QVariantHash, partials);
    QFETCH(QString, expected);
    PartialMap resolver;
    for (auto it = partials.constBegin(); it != partials.constEnd(); ++it)
        resolver.insert(it.key(), it.value().toString());
    QtVariantContext context(data, &resolver);
    Renderer renderer;
    QCOMPARE(renderer.render(templateText, &context), expected);
    QVERIFY2(!renderer.hasError(), qPrintable(renderer.error()));
    // A depth of 1 means just the root is left: each scope entered by a section has been left
    // again.
    QCOMPARE(context.depth(), 1);
}

void TstMustache::values_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("all five HTML characters escaped")
        << "{{v}}" << QVariant(QStringLiteral("<a href='x'>&\"</a>"))
        << "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;";
    // Escaping does not look for existing entities: the "&" that begins one is escaped like a lone
    // "&".
    QTest::newRow("already escaped text escaped once more")
        << "{{v}}" << QVariant(QStringLiteral("&amp;")) << "&amp;amp;";
    QTest::newRow("triple braces raw") << "{{{v}}}" << QVariant(QStringLiteral("<b>&</b>")) << "<b>&</b>";
    QTest::newRow("ampersand raw") << "{{& v }}" << QVariant(QStringLiteral("<b>")) << "<b>";
    QTest::newRow("bool true") << "{{v}}" << QVariant(true) << "true";
    QTest::newRow("long long") << "{{v}}" << QVariant(qint64(1609459200000)) << "1609459200000";
    QTest::newRow("double") << "{{v}}" << QVariant(0.1) << "0.1";
    QTest::newRow("whole double") << "{{v}}" << QVariant(42.0) << "42";
    QTest::newRow("list prints nothing") << "[{{v}}]" << QVariant(QVariantList{1, 2}) << "[]";
    QTest::newRow("hash prints nothing") << "[{{v}}]" << QVariant(QVariantHash{{"a", 1}}) << "[]";
    // Bytes are read as UTF-8: the last two become one character, where Latin-1 would give two.
    QTest::newRow("utf-8 bytes") << "{{v}}" << QVariant(QByteArray("caf\xc3\xa9")) << QString::fromUtf8("caf\xc3\xa9");
    QTest::newRow("root path with blanks inside braces")
        << "{{ v }}/images/logo.png" << QVariant(QStringLiteral("..")) << "../images/logo.png";
    QTest::newRow("root path in triple braces with blanks")
        << "{{{ v }}}/a.png" << QVariant(QStringLiteral("../..")) << "../../a.png";
    QTest::newRow("other keys render empty") << "Hello {{name}}" << QVariant(QStringLiteral(".")) << "Hello ";
    QTest::newRow("no tags unchanged") << "plain { text } }}" << QVariant() << "plain { text } }}";
}

void TstMustache::values()
{
    QFETCH(QString, templateText);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(render(templateText, QVariantHash{{QStringLiteral("v"), value}}), expected);
}

void TstMustache::sectionTruthiness_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("missing") << QVariant() << "no";
    QTest::newRow("false") << QVariant(false) << "no";
    QTest::newRow("true") << QVariant(true) << "yes";
    QTest::newRow("empty string") << QVariant(QString()) << "no";
    // Text counts by its length, so "0" is true, unlike the number 0 in the next row.
    QTest::newRow("text") << QVariant(QStringLiteral("0")) << "yes";
    QTest::newRow("zero") << QVariant(0) << "no";
    QTest::newRow("zero double") << QVariant(0.0) << "no";
    QTest::newRow("number") << QVariant(7) << "yes";
    QTest::newRow("empty list") << QVariant(QVariantList()) << "no";
    QTest::newRow("empty string list") << QVariant(QStringList()) << "no";
    QTest::newRow("empty hash") << QVariant(QVariantHash()) << "no";
    QTest::newRow("empty map") << QVariant(QVariantMap()) << "no";
    QTest::newRow("hash") << QVariant(QVariantHash{{"a", 1}}) << "yes";
    QTest::newRow("null object") << QVariant::fromValue(static_cast<QObject *>(nullptr)) << "no";
    QTest::newRow("null provider") << QtVariantContext::lazy(nullptr) << "no";
}

void TstMustache::sectionTruthiness()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QVariantHash data;
    if (value.isValid())
        data.insert(QStringLiteral("v"), value);
    // The normal and the inverted section stand side by side, so a value taken as both or neither
    // would print "yesno" or nothing.
    QCOMPARE(render(QStringLiteral("{{#v}}yes{{/v}}{{^v}}no{{/v}}"), data), expected);
}

void TstMustache::qobjectProperties()
{
    Person bob(QStringLiteral("Bob"), 40);
    Person ann(QStringLiteral("Ann <3"), 30, &bob);
    // nickname is not declared with Q_PROPERTY; setProperty() adds it to this one object at run
    // time, and the lookup must find it like the others.
    ann.setProperty("nickname", QStringLiteral("Annie"));

    const QVariantHash data{
        {QStringLiteral("person"), QVariant::fromValue(&ann)},
        {QStringLiteral("people"), QVariantList{QVariant::fromValue(&ann), QVariant::fromValue(&bob)}},
        {QStringLiteral("city"), QStringLiteral("Oslo")},
    };
    QCOMPARE(render(QStringLiteral("{{person.name}} {{person.age}} {{person.nickname}} {{person.friendPerson.name}}"), data),
             QStringLiteral("Ann &lt;3 30 Annie Bob"));
    // A missing property is empty and lets the lookup fall back to outer values.
    QCOMPARE(render(QStringLiteral("[{{person.height}}]{{#person}}{{name}} in {{city}}{{/person}}"), data),
             QStringLiteral("[]Ann &lt;3 in Oslo"));
    // Inside the friendPerson section, name refers to the friend. Bob has none, so his null
    // pointer makes the section false and leaves "Bob:;".
    QCOMPARE(render(QStringLiteral("{{#people}}{{name}}:{{#friendPerson}}{{name}}{{/friendPerson}};{{/people}}"), data),
             QStringLiteral("Ann &lt;3:Bob;Bob:;"));
    // An object as the root.
    QCOMPARE(render(QStringLiteral("{{name}}/{{age}}"), QVariant::fromValue(&bob)), QStringLiteral("Bob/40"));
}

void TstMustache::hashMapAndJsonNestTogether()
{
    // The JSON object goes in unconverted, so the context itself has to read QJsonObject and
    // QJsonArray.
    const QJsonObject json{{"tags", QJsonArray{"a", "b"}}, {"title", "J"}};
    const QVariantMap inner{{QStringLiteral("items"), QVariantList{QVariantHash{{"n", 1}}, QVariantMap{{"n", 2}}}}};
    const QVariantHash data{
        {QStringLiteral("inner"), inner},
        {QStringLiteral("words"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("json"), json},
    };
    QCOMPARE(render(QStringLiteral("{{#inner.items}}{{n}}{{/inner.items}}|{{#words}}{{.}},{{/words}}|"
                                   "{{json.title}}{{#json.tags}}-{{.}}{{/json.tags}}"),
                    data),
             QStringLiteral("12|x,y,|J-a-b"));
}

void TstMustache::syntaxErrors_data()
{
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("errorPos");
    QTest::addColumn<QString>("message");

    QTest::newRow("unclosed tag") << "ab {{name" << "ab " << 3 << "Unclosed tag";
    QTest::newRow("unclosed triple") << "x{{{name}}" << "x" << 1 << "Unclosed tag";
    QTest::newRow("unclosed section")
        << "a\n{{v}} {{#list}}\nitem" << "a\nV " << 8 << "Unclosed section \"list\" at line 2, column 7";
    // Here the closing tag is the fault: "k", the opening tag and "x" fill 0 to 7, so it stands at
    // 8. The output ends before the unfinished section.
    QTest::newRow("mismatched closing tag")
        << "k{{#a}}x{{/b}}y" << "k" << 8 << "does not match the open section \"a\"";
    QTest::newRow("closing tag without section") << "k{{/a}}y" << "k" << 1 << "has no open section";
    QTest::newRow("bad delimiter change") << "k{{=<%=}}y" << "k" << 1 << "Invalid delimiter change";
    QTest::newRow("empty name") << "k{{ }}y" << "k" << 1 << "Empty tag name";
    QTest::newRow("error after closed section")
        << "{{#v}}[{{v}}]{{/v}} {{^v}}" << "[V] " << 20 << "Unclosed section";
}

void TstMustache::syntaxErrors()
{
    QFETCH(QString, templateText);
    QFETCH(QString, expected);
    QFETCH(int, errorPos);
    QFETCH(QString, message);

    QtVariantContext context(QVariantHash{{QStringLiteral("v"), QStringLiteral("V")}});
    Renderer renderer;
    QCOMPARE(renderer.render(templateText, &context), expected);
    QVERIFY(renderer.hasError());
    QVERIFY2(renderer.error().contains(message), qPrintable(renderer.error()));
    QCOMPARE(renderer.errorPos(), errorPos);
    // An empty name says that the fault is in the page itself and not in a partial.
    QVERIFY(renderer.errorPartial().isEmpty());
    QCOMPARE(context.depth(), 1);

    // Syntax faults are found while parsing, so the template knows them without a context or a
    // render.
    const Template parsed(templateText);
    QVERIFY(parsed.hasError());
    QCOMPARE(parsed.errorPos(), errorPos);
}

void TstMustache::errorStateIsPerRender()
{
    QtVariantContext context(QVariantHash{{QStringLiteral("v"), 1}});
    Renderer renderer;
    // The section is never closed; the next render must start with a clean state, in which the
    // position is -1.
    renderer.render(QStringLiteral("{{#v}}"), &context);
    QVERIFY(renderer.hasError());
    QCOMPARE(renderer.render(QStringLiteral("{{v}}"), &context), QStringLiteral("1"));
    QVERIFY(!renderer.hasError());
    QVERIFY(renderer.error().isEmpty());
    QCOMPARE(renderer.errorPos(), -1);
}

void TstMustache::partialErrorNamesThePartial()
{
    PartialMap partials({{QStringLiteral("good"), QStringLiteral("G")},
                         {QStringLiteral("bad"), QStringLiteral("ok\n{{#open}}never")}});
    QtVariantContext context(QVariantHash(), &partials);
    // A partial alone on its line passes its indent to each of its lines. The second line of "bad"
    // therefore begins with two blanks before its fault cuts it off, and they end up in front of
    // "end".
    Renderer renderer;
    // The broken partial gives what precedes its fault; the rest goes on.
    QCOMPARE(renderer.render(QStringLiteral("<{{>bad}}|{{>good}}>\n  {{>bad}}\nend"), &context),
             QStringLiteral("<ok\n|G>\n  ok\n  end"));
    QVERIFY(renderer.hasError());
    QCOMPARE(renderer.errorPartial(), QStringLiteral("bad"));
    QCOMPARE(renderer.errorPos(), 3);
    QVERIFY2(renderer.error().contains(QStringLiteral("line 2, column 1")), qPrintable(renderer.error()));
}

void TstMustache::endlessPartialRecursionStops()
{
    PartialMap partials({{QStringLiteral("loop"), QStringLiteral("x{{>loop}}")}});
    QtVariantContext context(QVariantHash(), &partials);
    Renderer renderer;
    const QString out = renderer.render(QStringLiteral("{{>loop}}"), &context);
    // Each level prints one "x" before it includes itself, so the count of "x" is the number of
    // levels that ran. At the limit the inclusion is refused and reported as an error of "loop".
    QCOMPARE(out, QString(Renderer::MAX_PARTIAL_DEPTH, QLatin1Char('x')));
    QVERIFY(renderer.hasError());
    QCOMPARE(renderer.errorPartial(), QStringLiteral("loop"));

    // Data-driven recursion that ends by itself is not cut short.
    QVariantHash node{{QStringLiteral("n"), 0}, {QStringLiteral("kids"), QVariantList()}};
    // Wraps the node 30 times, with 30 outermost and 0 innermost. That nests 31 uses of the
    // partial, which MAX_PARTIAL_DEPTH has to allow; the empty kids list of node 0 ends the
    // recursion.
    for (int i = 1; i <= 30; ++i)
        node = QVariantHash{{QStringLiteral("n"), i}, {QStringLiteral("kids"), QVariantList{node}}};
    PartialMap tree({{QStringLiteral("node"), QStringLiteral("{{n}}{{#kids}}({{>node}}){{/kids}}")}});
    QtVariantContext treeContext(node, &tree);
    const QString rendered = renderer.render(QStringLiteral("{{>node}}"), &treeContext);
    QVERIFY2(!renderer.hasError(), qPrintable(renderer.error()));
    QString expected = QStringLiteral("0");
    for (int i = 1; i <= 30; ++i)
        expected = QString::number(i) + QLatin1Char('(') + expected + QLatin1Char(')');
    QCOMPARE(rendered, expected);
}

void TstMustache::fileLoaderConfinesNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    QTest::newRow("file in folder") << "header.html" << "HEADER";
    QTest::newRow("file in subfolder") << "parts/footer.html" << "FOOTER";
    QTest::newRow("missing file") << "nothing.html" << "";
    QTest::newRow("parent folder") << "../secret.txt" << "";
    QTest::newRow("parent through subfolder") << "parts/../../secret.txt" << "";
    QTest::newRow("backslash parent") << "parts\\..\\..\\secret.txt" << "";
    // Replaced in the test by the full path of the secret file, as the temporary folder is known
    // only at run time.
    QTest::newRow("absolute path") << "@SECRET@" << "";
    QTest::newRow("resource path") << ":/qss/menu.qss.mustache" << "";
    QTest::newRow("folder itself") << "parts" << "";
}

void TstMustache::fileLoaderConfinesNames()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    const QString base = TestEnvironment::makeTempDir(QStringLiteral("partials"));
    const QString folder = base + QStringLiteral("/site");
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/parts")));
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(folder + QStringLiteral("/header.html"), "HEADER");
    write(folder + QStringLiteral("/parts/footer.html"), "FOOTER");
    // The file does exist, one level above the loader's folder, so for "../secret.txt" an empty
    // result means that the name was refused and not that nothing was there.
    write(base + QStringLiteral("/secret.txt"), "SECRET");
    name.replace(QStringLiteral("@SECRET@"), base + QStringLiteral("/secret.txt"));

    PartialFileLoader loader(folder);
    QCOMPARE(render(QStringLiteral("{{> ") + name + QStringLiteral(" }}"), QVariant(), &loader), expected);
}

void TstMustache::parsedTemplateRendersManyTimes()
{
    PartialMap partials({{QStringLiteral("item"), QStringLiteral("<li>{{title}}</li>\n")}});
    // Tags alone on a line take the whole line with them, so the section adds no blank lines. The
    // two-blank indent before the partial is put in front of each item, and the line break comes
    // from the partial's own text.
    const Template page(QStringLiteral("<h1>{{site}}</h1>\n<ul>\n  {{#docs}}\n  {{>item}}\n  {{/docs}}\n</ul>\n"));
    QVERIFY(!page.hasError());
    Renderer renderer;

    const QVariantHash first{{QStringLiteral("site"), QStringLiteral("A&B")},
                             {QStringLiteral("docs"), QVariantList{QVariantHash{{"title", "one"}}, QVariantHash{{"title", "two"}}}}};
    const QVariantHash second{{QStringLiteral("site"), QStringLiteral("C")},
                              {QStringLiteral("docs"), QVariantList{QVariantHash{{"title", "three"}}}}};
    QtVariantContext c1(first, &partials);
    QtVariantContext c2(second, &partials);
    const QString out1 = renderer.render(page, &c1);
    const QString out2 = renderer.render(page, &c2);
    QCOMPARE(out1, QStringLiteral("<h1>A&amp;B</h1>\n<ul>\n  <li>one</li>\n  <li>two</li>\n</ul>\n"));
    QCOMPARE(out2, QStringLiteral("<h1>C</h1>\n<ul>\n  <li>three</li>\n</ul>\n"));
    // Copies share the tree and render the same; rendering again gives the same text.
    const Template copy = page;
    // A fresh renderer, a copied template and a context that has been used before must give the
    // same text, so a render must not use up the template or the context.
    QCOMPARE(Renderer().render(copy, &c1), out1);
    QCOMPARE(renderer.render(page, &c1), out1);
}

void TstMustache::shortPageAfterLongOneKeepsNoSpareRoom()
{
    // A renderer gives each page the room its last one took: a short page
    // after a long one is the same text, without the long one's room.
    const Template page(QStringLiteral("<p>{{text}}</p>"));
    Renderer renderer;
    QtVariantContext longContext(QVariantHash{{QStringLiteral("text"), QString(100000, QLatin1Char('x'))}});
    QtVariantContext shortContext(QVariantHash{{QStringLiteral("text"), QStringLiteral("a<b")}});
    const QString longPage = renderer.render(page, &longContext);
    QCOMPARE(longPage.size(), 100007);
    const QString shortPage = renderer.render(page, &shortContext);
    QCOMPARE(shortPage, QStringLiteral("<p>a&lt;b</p>"));
    // The short page has 13 characters. A string that kept room for the 100007 of the long page
    // would hold that memory for as long as the caller keeps the page.
    QVERIFY2(shortPage.capacity() < 1000, qPrintable(QString::number(shortPage.capacity())));
    QCOMPARE(renderer.render(page, &longContext), longPage);
}

void TstMustache::changedPartialTextIsSeen()
{
    PartialMap partials({{QStringLiteral("p"), QStringLiteral("one")}});
    QtVariantContext context(QVariantHash(), &partials);
    Renderer renderer;
    QCOMPARE(renderer.render(QStringLiteral("[{{>p}}]"), &context), QStringLiteral("[one]"));
    // The name stays and the text changes, so a parsed partial kept by name alone would still
    // print "one".
    partials.insert(QStringLiteral("p"), QStringLiteral("two"));
    QCOMPARE(renderer.render(QStringLiteral("[{{>p}}]"), &context), QStringLiteral("[two]"));

    // A partial whose text changes while an outer use of it is still rendering.
    struct Shifting : PartialResolver
    {
        int calls = 0;
        QString getPartial(const QString &) override
        {
            ++calls;
            // Calls 1 to 4 return "1{{>p}}1" to "4{{>p}}4", call 5 returns "|". Each outer level
            // still has its closing digit to print after the same name has been given new text, so
            // its parsed form must stay alive until then.
            return calls < 5 ? QStringLiteral("%1{{>p}}%1").arg(calls) : QStringLiteral("|");
        }
    } shifting;
    QtVariantContext shiftingContext(QVariantHash(), &shifting);
    QCOMPARE(renderer.render(QStringLiteral("{{>p}}"), &shiftingContext), QStringLiteral("1234|4321"));
}

void TstMustache::partialNamesReachResolverUnchanged()
{
    // Blanks around a name are dropped, but colons, slashes, dots, underscores and inner blanks
    // pass through. The name is a plain string for the resolver and not a dotted path into the
    // data.
    struct Recorder : PartialResolver
    {
        QStringList names;
        QString getPartial(const QString &name) override
        {
            names.append(name);
            return QStringLiteral("[") + name + QStringLiteral("]");
        }
    } recorder;
    const QString out = render(QStringLiteral("{{> :/qss/menu.qss.mustache}}{{>sub/_block_01.html}}{{>  a b.css  }}"),
                               QVariant(), &recorder);
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    QCOMPARE(recorder.names, (QStringList{QStringLiteral(":/qss/menu.qss.mustache"),
                                          QStringLiteral("sub/_block_01.html"), QStringLiteral("a b.css")}));
    QCOMPARE(out, QStringLiteral("[:/qss/menu.qss.mustache][sub/_block_01.html][a b.css]"));
}

void TstMustache::lookupSubclassComputesOnlyUsedKeys()
{
    LazyRootContext context;
    Renderer renderer;
    QCOMPARE(renderer.render(QStringLiteral("{{page.name}}{{#page}}-{{name}}{{/page}}{{missing}}"), &context),
             QStringLiteral("PAGE-PAGE"));
    // "site" would be served if asked for, so its absence shows that keys are not made in advance.
    // How often "page" is made is left open.
    QVERIFY(!context.computed.contains(QStringLiteral("site")));
    QVERIFY(context.computed.contains(QStringLiteral("page")));
}

void TstMustache::lazyProvidersInLists()
{
    auto a = std::make_shared<CountingProvider>(QStringLiteral("Alpha"));
    auto b = std::make_shared<CountingProvider>(QStringLiteral("Beta"));
    const QVariantHash data{
        {QStringLiteral("docs"), QVariantList{QtVariantContext::lazy(a), QtVariantContext::lazy(b)}},
        {QStringLiteral("label"), QStringLiteral("doc")},
    };
    // {{docs.title}} finds nothing, since docs is a list and a list has no such key; the output
    // ends with the last section item.
    QCOMPARE(render(QStringLiteral("{{#docs}}{{label}}:{{title}};{{/docs}}{{docs.title}}"), data),
             QStringLiteral("doc:Alpha;doc:Beta;"));
    QVERIFY(a->m_asked.contains(QStringLiteral("title")));
    QVERIFY(!a->m_asked.contains(QStringLiteral("expensive")));
    // A key the provider lacks is looked up in the enclosing data.
    QVERIFY(a->m_asked.contains(QStringLiteral("label")));
}

void TstMustache::sharedTemplateAcrossThreads()
{
    // The threads have this template in common; renderer and context are made inside each thread.
    const Template shared(QStringLiteral("{{#items}}<{{.}}>{{/items}}"));
    const int jobs = 8;
    // int and not bool, because std::vector<bool> packs its elements into shared words, and writes
    // from different threads would then conflict.
    std::vector<int> ok(jobs, 0);
    std::vector<std::thread> threads;
    for (int job = 0; job < jobs; ++job) {
        // job is captured by value because the loop changes it; the template and the results
        // outlive the threads, which are joined below. The outcome goes into ok and is checked on
        // the main thread.
        threads.emplace_back([&shared, &ok, job]() {
            QVariantList items;
            QString expected;
            for (int i = 0; i < 5; ++i) {
                items.append(job * 10 + i);
                expected += QStringLiteral("<%1>").arg(job * 10 + i);
            }
            Renderer renderer;
            for (int round = 0; round < 200; ++round) {
                QtVariantContext context(QVariantHash{{QStringLiteral("items"), items}});
                if (renderer.render(shared, &context) != expected)
                    return;
            }
            ok[job] = 1;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int job = 0; job < jobs; ++job)
        QVERIFY2(ok[job] == 1, qPrintable(QString::number(job)));
}

void TstMustache::providerMayRenderWithTheSameRenderer()
{
    // A key whose value is itself rendered, on demand, by the same renderer.
    struct Nested : ValueProvider
    {
        // Set after construction and not owned. It points to the renderer that is in the middle of
        // rendering when value() is called.
        Renderer *renderer = nullptr;
        bool value(const QString &key, QVariant *out) const override
        {
            if (key != QLatin1String("summary"))
                return false;
            PartialMap partials({{QStringLiteral("p"), QStringLiteral("<{{n}}>")}});
            QtVariantContext inner(QVariantHash{{QStringLiteral("n"), 7}}, &partials);
            *out = renderer->render(QStringLiteral("{{>p}}{{>p}}"), &inner);
            return true;
        }
    };
    Renderer renderer;
    auto nested = std::make_shared<Nested>();
    nested->renderer = &renderer;
    // Triple braces keep the angle brackets of the nested result from being escaped.
    PartialMap partials({{QStringLiteral("outer"), QStringLiteral("({{{doc.summary}}})")}});
    QtVariantContext context(QVariantHash{{QStringLiteral("doc"), QtVariantContext::lazy(nested)}}, &partials);
    // While "outer" is being rendered, looking up doc.summary starts a full render on the same
    // renderer. That inner run must not disturb the outer output or partial, nor clear the error
    // of the unclosed section, which belongs to the outer run.
    QCOMPARE(renderer.render(QStringLiteral("{{>outer}}{{>outer}}{{#broken}}"), &context),
             QStringLiteral("(<7><7>)(<7><7>)"));
    QVERIFY(renderer.error().contains(QStringLiteral("Unclosed section")));
    QCOMPARE(renderer.render(QStringLiteral("{{>outer}}"), &context), QStringLiteral("(<7><7>)"));
    QVERIFY(!renderer.hasError());
}

QUILLORY_TEST_MAIN_CORE(TstMustache)
#include "tst_mustache.moc"
