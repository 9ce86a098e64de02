/*
 * Checks that a partial named in a template is read from the Qt resources and from nowhere else.
 * The first test compares a resource read directly with the same text from the loader and from a
 * full render. The second feeds names that must yield nothing, both to the loader and through a
 * template.
 */
#include "support/TestEnvironment.h"
#include "core/text/PartialResourceLoader.h"
#include "utils/mustache/QtVariantContext.h"
#include "utils/mustache/Renderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Returns a null string when the file cannot be opened, so the caller must check for empty text
// before comparing.
QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TstPartialResourceLoader : public QObject
{
    Q_OBJECT

private slots:
    void resourcePartialIsRenderedInPlace();
    void unreadableOrForeignNamesRenderEmpty_data();
    void unreadableOrForeignNamesRenderEmpty();
};

void TstPartialResourceLoader::resourcePartialIsRenderedInPlace()
{
    const QString path = QStringLiteral(":/MimeTypes.json");
    const QString text = resourceText(path);
    QVERIFY(!text.isEmpty());

    PartialResourceLoader loader;
    QCOMPARE(loader.getPartial(path), text);

    Mustache::QtVariantContext context(QVariantHash{{QStringLiteral("name"), QStringLiteral("types")}}, &loader);
    Mustache::Renderer renderer;
    // The result must hold the text unchanged, so quotes in the JSON must not be HTML-escaped the
    // way a variable would be.
    const QString out = renderer.render(QStringLiteral("{{name}}: {{> :/MimeTypes.json}} end"), &context);
    QVERIFY2(!renderer.hasError(), qPrintable(renderer.error()));
    QCOMPARE(out, QStringLiteral("types: ") + text + QStringLiteral(" end"));
}

void TstPartialResourceLoader::unreadableOrForeignNamesRenderEmpty_data()
{
    // An existing file outside the resources: a template must not read it.
    const QString dir = TestEnvironment::makeTempDir();
    const QString secret = dir + QStringLiteral("/secret.txt");
    QFile file(secret);
    // The file really exists and can be read, so an empty result shows a refusal and not a failed
    // open.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("do not include me");
    file.close();

    QTest::addColumn<QString>("name");
    QTest::newRow("missing resource") << ":/no/such/partial.mustache";
    QTest::newRow("absolute file path") << secret;
    QTest::newRow("relative file path") << QDir::current().relativeFilePath(secret);
    QTest::newRow("empty name") << "";
}

void TstPartialResourceLoader::unreadableOrForeignNamesRenderEmpty()
{
    QFETCH(QString, name);
    PartialResourceLoader loader;
    QCOMPARE(loader.getPartial(name), QString());
    if (name.isEmpty())
        return; // "{{> }}" is a template error of its own

    Mustache::QtVariantContext context(QVariantHash(), &loader);
    Mustache::Renderer renderer;
    // A partial that yields nothing leaves no trace: "a" and "b" meet directly.
    QCOMPARE(renderer.render(QStringLiteral("a{{> ") + name + QStringLiteral("}}b"), &context), QStringLiteral("ab"));
}

QUILLORY_TEST_MAIN_CORE(TstPartialResourceLoader)
#include "tst_partialresourceloader.moc"
