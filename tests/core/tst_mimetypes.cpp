/*
 * Checks the lookup from a path's suffix to a MIME type from two sides. Hand-picked paths are
 * compared with expected types row by row, and then the JSON table at MimeTypes::RESOURCE_PATH is
 * read directly and its entries are sent back through getMimeType(). The first part fixes how the
 * suffix is cut from a path, the second that the stored keys have a form the lookup can reach.
 */
#include "support/TestEnvironment.h"
#include "core/text/MimeTypes.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class TstMimeTypes : public QObject
{
    Q_OBJECT

private slots:
    void mimeType_data();
    void mimeType();
    void tableKeysAreLowerCaseSuffixes();
};

void TstMimeTypes::mimeType_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("upper-case JPG") << "/photos/Holiday.JPG" << "image/jpeg";
    QTest::newRow("tar.gz uses the last suffix") << "backup.tar.gz" << "application/gzip";
    QTest::newRow("no dot") << "/usr/share/doc/README" << "application/octet-stream";
    QTest::newRow("markdown") << "notes/chapter 1.md" << "text/plain";
    QTest::newRow("png") << "images/a.png" << "image/png";
    QTest::newRow("svg") << "logo.svg" << "image/svg+xml";
    QTest::newRow("woff2") << "fonts/x.woff2" << "font/woff2";
    QTest::newRow("3gp") << "clip.3gp" << "video/3gpp";
    QTest::newRow("mp4 is not in the table") << "movie.mp4" << "application/octet-stream";
    // The dot of site.d stands before the last slash, so Makefile has no suffix and gets the
    // fallback type.
    QTest::newRow("dot in folder only") << "/home/me/site.d/Makefile" << "application/octet-stream";
    QTest::newRow("trailing dot") << "file." << "application/octet-stream";
    QTest::newRow("hidden file") << "/p/.html" << "text/html";
    QTest::newRow("empty") << "" << "application/octet-stream";
}

void TstMimeTypes::mimeType()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(MimeTypes::getMimeType(path), expected);
}

// The lookup lower-cases the suffix, so an upper-case or dot-less key in the
// table would never be found.
void TstMimeTypes::tableKeysAreLowerCaseSuffixes()
{
    QFile file(MimeTypes::RESOURCE_PATH);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // A fixed count: adding or removing a table entry means changing this number too.
    QCOMPARE(object.size(), 84);
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QVERIFY2(it.key().startsWith(QLatin1Char('.')) && it.key() == it.key().toLower(), qPrintable(it.key()));
        // A key such as .html is looked up as x.HTML, so this also proves that the case of the
        // path does not matter.
        QCOMPARE(MimeTypes::getMimeType(QStringLiteral("x") + it.key().toUpper()), it.value().toString());
    }
}

QUILLORY_TEST_MAIN_CORE(TstMimeTypes)
#include "tst_mimetypes.moc"
