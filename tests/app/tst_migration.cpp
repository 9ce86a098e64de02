/*
 * Checks how migrateOldAppData brings data from an old application folder and an old settings
 * store into the current ones. Both sides are emptied before a test runs, then filled with files
 * of known content and age, and compared after the call. The age of the two database files decides
 * about the whole move: styles and settings come over together with the database or not at all.
 */
#include "app/startup/Migration.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

class TstMigration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void migration_data();
    void migration();
    void legacyCacheFileOnly();

private:
    static void writeFile(const QString &path, const QByteArray &content, const QDateTime &modified = {});
    static QByteArray readFile(const QString &path);
    QString m_current;
    QString m_old;
};

// The folder is created first, since QFile does not create missing ones. An existing file is
// overwritten.
void TstMigration::writeFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // The content has to reach the disk before the time is set, or a later write of the buffer
    // would change the modification time again.
    f.flush();
    if (modified.isValid())
        QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// A missing file reads as an empty array, so it can be compared like any other content.
QByteArray TstMigration::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Qt Test calls this before each test and each data row, so nothing a former migration copied can
// count for the next row. The current folder is made again; the old one appears when a test writes
// into it.
void TstMigration::init()
{
    m_current = QFileInfo(PathUtils::appConfigDbPath(QStringLiteral("appconfig"))).absolutePath();
    m_old = oldAppDataDir();
    QDir(m_current).removeRecursively();
    QDir(m_old).removeRecursively();
    QSettings().clear();
    QSettings(QStringLiteral("QYDesktop"), QStringLiteral("QYDesktop")).clear();
    QDir().mkpath(m_current);
}

// A positive age makes the current file newer: 3600 puts it an hour after the old one. The number
// has no effect in the row without a current file.
void TstMigration::migration_data()
{
    QTest::addColumn<bool>("hasOld");
    QTest::addColumn<bool>("hasCurrent");
    QTest::addColumn<int>("currentAgeSecs"); // relative to the old file
    QTest::addColumn<bool>("migrates");
    QTest::newRow("no old data") << false << true << 0 << false;
    QTest::newRow("old data, no current") << true << false << 0 << true;
    QTest::newRow("old data newer") << true << true << -3600 << true;
    QTest::newRow("current newer") << true << true << 3600 << false;
    // A tie keeps the current data: the old file has to be strictly newer to win.
    QTest::newRow("same moment") << true << true << 0 << false;
}

void TstMigration::migration()
{
    QFETCH(bool, hasOld);
    QFETCH(bool, hasCurrent);
    QFETCH(int, currentAgeSecs);
    QFETCH(bool, migrates);

    // A day back, so that the file an hour newer still lies in the past.
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-1);
    const QString currentDb = m_current + QStringLiteral("/appconfig");
    if (hasOld)
        writeFile(m_old + QStringLiteral("/appconfig"), "old-db", stamp);
    if (hasCurrent)
        writeFile(currentDb, "current-db", stamp.addSecs(currentAgeSecs));
    // Written in the first row too, where the old side has no database. Styles alone must not
    // start a migration.
    writeFile(m_old + QStringLiteral("/appearance/Night.json"), "old-night");
    writeFile(m_old + QStringLiteral("/preview_style/Paper.css"), "old-paper");
    writeFile(m_current + QStringLiteral("/appearance/Own.json"), "own");
    {
        // The inner block ends before the migration runs, because the destructor of QSettings
        // writes out pending values.
        QSettings old(QStringLiteral("QYDesktop"), QStringLiteral("QYDesktop"));
        old.setValue(QStringLiteral("general/appearance"), QStringLiteral("Night"));
        old.setValue(QStringLiteral("editor.font"), QStringLiteral("Mono"));
    }
    // A key both sides have: the old value replaces it on migration, otherwise it stays.
    QSettings().setValue(QStringLiteral("editor.font"), QStringLiteral("Sans"));
    QSettings().setValue(QStringLiteral("only.current"), 7);

    migrateOldAppData();

    if (migrates) {
        QCOMPARE(readFile(currentDb), QByteArray("old-db"));
        QCOMPARE(readFile(m_current + QStringLiteral("/appearance/Night.json")), QByteArray("old-night"));
        QCOMPARE(readFile(m_current + QStringLiteral("/preview_style/Paper.css")), QByteArray("old-paper"));
        QCOMPARE(QSettings().value(QStringLiteral("general/appearance")).toString(), QStringLiteral("Night"));
        QCOMPARE(QSettings().value(QStringLiteral("editor.font")).toString(), QStringLiteral("Mono"));
    } else {
        QCOMPARE(readFile(currentDb), hasCurrent ? QByteArray("current-db") : QByteArray());
        QVERIFY(!QFile::exists(m_current + QStringLiteral("/appearance/Night.json")));
        QVERIFY(!QSettings().contains(QStringLiteral("general/appearance")));
        QCOMPARE(QSettings().value(QStringLiteral("editor.font")).toString(), QStringLiteral("Sans"));
    }
    // Files and keys only the current side has always stay.
    QCOMPARE(readFile(m_current + QStringLiteral("/appearance/Own.json")), QByteArray("own"));
    QCOMPARE(QSettings().value(QStringLiteral("only.current")).toInt(), 7);
    // The old side is never touched.
    if (hasOld)
        QCOMPARE(readFile(m_old + QStringLiteral("/appconfig")), QByteArray("old-db"));

    // A replaced database survives as a dated copy beside the new one.
    const QStringList copies = QDir(m_current).entryList({QStringLiteral("appconfig.*.bak")}, QDir::Files);
    // A copy is due just when something was replaced. In the row without a current database a
    // migration happens but leaves no copy.
    if (migrates && hasCurrent) {
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(m_current + QLatin1Char('/') + copies.first()), QByteArray("current-db"));
    } else {
        QVERIFY(copies.isEmpty());
    }
}

// The type of the entry decides: a plain file named cache is removed, even with no old data
// present, while a folder of the same name stays.
void TstMigration::legacyCacheFileOnly()
{
    const QString legacy = m_current + QStringLiteral("/cache");
    writeFile(legacy, "legacy");
    migrateOldAppData();
    QVERIFY(!QFile::exists(legacy));

    // The cache folder of this release is left alone.
    QVERIFY(QDir().mkpath(legacy + QStringLiteral("/preview_cache")));
    migrateOldAppData();
    QVERIFY(QFileInfo(legacy).isDir());
}

QUILLORY_TEST_MAIN_CORE(TstMigration)
#include "tst_migration.moc"
