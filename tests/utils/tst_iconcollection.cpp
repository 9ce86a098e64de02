/*
 * Compares two independent lists of pictures: the resource paths written in the source tree,
 * gathered by a text search, and the files found by walking the resource directories. The first
 * list is only tested for existence. The second feeds one data row per file to a test that decodes
 * or renders it and looks for a pixel that is not fully transparent. Both have a minimum count,
 * since an empty list would pass without testing anything.
 */
#include "support/TestEnvironment.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QtTest>

// Every icon the sources name must be in the compiled-in collection and draw
// something, so that a missing or broken icon fails here instead of showing a
// blank button.
class TestIconCollection : public QObject
{
    Q_OBJECT

private slots:
    void namesUsedInSourcesExist();
    void everyPictureRendersSomething_data();
    void everyPictureRendersSomething();
    void doubleDensityCursor();

private:
    static QStringList collection();
    static bool drawsSomething(const QImage &image);
};

QStringList TestIconCollection::collection()
{
    QStringList paths;
    for (const QString &root : {QStringLiteral(":/icons"), QStringLiteral(":/images")}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths.append(it.next());
    }
    // The iterator promises no order, so sorting keeps the test rows in the same sequence on each
    // machine.
    paths.sort();
    return paths;
}

bool TestIconCollection::drawsSomething(const QImage &image)
{
    // Stops at the first pixel with any opacity. A null image has no rows and so counts as drawing
    // nothing.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

void TestIconCollection::namesUsedInSourcesExist()
{
    static const QRegularExpression iconName(
        QStringLiteral(R"(:/(?:icons|images)/[A-Za-z0-9_@.\-]+\.(?:svg|png))"));
    static const QStringList suffixes{QStringLiteral("cpp"), QStringLiteral("h"), QStringLiteral("ui"),
                                      QStringLiteral("qss"), QStringLiteral("json"), QStringLiteral("css"),
                                      QStringLiteral("qrc"), QStringLiteral("mustache")};
    QSet<QString> used;
    int filesRead = 0;
    for (const char *area : {"app", "utils", "core", "appearance", "publisher", "tidytree", "resources"}) {
        QDirIterator it(QStringLiteral(QUILLORY_SOURCE_DIR "/") + QLatin1String(area), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!suffixes.contains(QFileInfo(path).suffix()))
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++filesRead;
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = iconName.globalMatch(text);
            while (matches.hasNext())
                used.insert(matches.next().captured(0));
        }
    }
    // An area that does not exist yields no files and no error, so a wrong source directory would
    // otherwise leave nothing missing and pass.
    QVERIFY(filesRead > 100);
    QStringList missing;
    for (const QString &name : qAsConst(used)) {
        if (!QFile::exists(name))
            missing.append(name);
    }
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing from resources/icons/icons.map: ")
                                           + missing.join(QStringLiteral(", "))));
}

void TestIconCollection::everyPictureRendersSomething_data()
{
    QTest::addColumn<QString>("path");
    const QStringList paths = collection();
    QVERIFY(paths.size() > 150);
    for (const QString &path : paths)
        QTest::newRow(qPrintable(path)) << path;
}

void TestIconCollection::everyPictureRendersSomething()
{
    QFETCH(QString, path);
    QImage image;
    if (path.endsWith(QStringLiteral(".png"))) {
        QVERIFY(image.load(path));
        // Without an alpha channel each pixel reads as opaque, and the drawing check below would
        // accept a blank picture.
        QVERIFY(image.hasAlphaChannel());
    } else {
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        QVERIFY(!renderer.defaultSize().isEmpty());
        image = QImage(renderer.defaultSize(), QImage::Format_ARGB32);
        // A new QImage holds uninitialised memory, and leftover bytes could be taken for something
        // drawn.
        image.fill(Qt::transparent);
        // The painter ends with this block, before the image is read.
        QPainter painter(&image);
        renderer.render(&painter);
    }
    // The placeholder icon of item views is blank on purpose.
    if (path == QStringLiteral(":/icons/empty.svg"))
        QVERIFY(!drawsSomething(image));
    else
        QVERIFY(drawsSomething(image));
}

void TestIconCollection::doubleDensityCursor()
{
    QImage normal(QStringLiteral(":/icons/cursor_screenshot.png"));
    QImage twice(QStringLiteral(":/icons/cursor_screenshot@2x.png"));
    QCOMPARE(normal.size(), QSize(32, 32));
    QCOMPARE(twice.size(), QSize(64, 64));
    QCOMPARE(QImage(QStringLiteral(":/icons/cursor_ibeam.png")).size(), QSize(32, 32));
}

QUILLORY_TEST_MAIN_GUI(TestIconCollection)
#include "tst_iconcollection.moc"
