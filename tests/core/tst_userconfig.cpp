/*
 * Checks that a user's preferences, projects and file states survive being packed into Qt's binary
 * JSON and read back. Helpers build filled-in records and convert between objects and bytes, so
 * the stored form can be inspected or made by hand without UserConfig. Two tests put leftovers
 * into the receiving object first, because reading must replace what was there, even when the
 * bytes cannot be used.
 */
#include "core/backup/UserConfig.h"
#include "support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// The name is the last section of the path, so /home/me/Novel gives Novel. Apart from path, name
// and opened, the projects made here are alike.
Project makeProject(const QString &path, bool opened)
{
    Project project(path);
    project.setName(path.section(QLatin1Char('/'), -1));
    project.setOpened(opened);
    project.setRecent(true);
    project.setSubdomain(QStringLiteral("my-site"));
    project.setSiteVersion(QStringLiteral("3"));
    project.setCreationTime(QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5, 6)));
    project.setLastModified(QDateTime(QDate(2022, 7, 8), QTime(9, 10, 11, 12)));
    return project;
}

ProjectFile makeFile(const QString &path, bool opened)
{
    ProjectFile file(path);
    file.setName(path.section(QLatin1Char('/'), -1));
    file.setOpened(opened);
    file.setCursorPosition(42);
    file.setScrollContentY(300);
    file.setExpandedHeadingPathsJson(QStringLiteral("[[0,1]]"));
    file.setLastOpened(QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9, 10)));
    return file;
}

// The binary JSON functions are deprecated in Qt, so the warning is switched off around this call
// and restored after it.
QByteArray binaryOf(const QJsonObject &object)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument(object).toBinaryData();
    QT_WARNING_POP
}

QJsonObject objectOf(const QByteArray &data)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument::fromBinaryData(data).object();
    QT_WARNING_POP
}

} // namespace

class TstUserConfig : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip();
    void storedFormHasItsThreeMembers();
    void unreadableBytesGiveEmptyRecord_data();
    void unreadableBytesGiveEmptyRecord();
    void missingMemberStaysEmpty();
};

void TstUserConfig::roundTrip()
{
    UserConfig config;
    const QJsonObject prefs{{"editor_font", "IBM Plex Mono"}, {"editor_text_size", 18}, {"update_enabled", false}};
    config.setPreferences(prefs);
    config.setProjects({makeProject("/home/me/Novel", true), makeProject("/home/me/Blog", false)});
    config.setProjectFiles({makeFile("/home/me/Novel/one.md", true), makeFile("/home/me/Blog/two.md", false)});

    UserConfig copy;
    // This key is not in prefs, so it would remain in copy if reading merged the preferences
    // instead of replacing them.
    copy.setPreferences(QJsonObject{{"stale", true}});
    copy.fromBinaryData(config.toBinaryData());

    QCOMPARE(copy.preferences(), prefs);
    // Sizes are checked before the loop, since at(i) requires a valid index.
    QCOMPARE(copy.projects().size(), 2);
    QCOMPARE(copy.projectFiles().size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(copy.projects().at(i).toJsonObject(), config.projects().at(i).toJsonObject());
        QCOMPARE(copy.projectFiles().at(i).toJsonObject(), config.projectFiles().at(i).toJsonObject());
    }
    QCOMPARE(copy.projects().at(0).fullPath(), QStringLiteral("/home/me/Novel"));
    QVERIFY(copy.projects().at(0).opened());
    QCOMPARE(copy.projectFiles().at(0).cursorPosition(), 42);
}

void TstUserConfig::storedFormHasItsThreeMembers()
{
    UserConfig config;
    config.setPreferences(QJsonObject{{"general_language", "fr_FR"}});
    config.setProjects({makeProject("/p", true)});
    config.setProjectFiles({makeFile("/p/a.md", false)});

    const QByteArray data = config.toBinaryData();
    // Qt's binary JSON begins with the tag qbjs, whereas an object in text JSON would start with a
    // brace.
    QVERIFY(data.startsWith("qbjs"));
    const QJsonObject object = objectOf(data);
    QStringList keys = object.keys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"preferences", "project_files", "projects"}));
    QCOMPARE(object.value("preferences").toObject().value("general_language").toString(), QStringLiteral("fr_FR"));
    QCOMPARE(object.value("projects").toArray().at(0).toObject(), config.projects().at(0).toJsonObject());
    QCOMPARE(object.value("project_files").toArray().at(0).toObject(),
             config.projectFiles().at(0).toJsonObject());
}

void TstUserConfig::unreadableBytesGiveEmptyRecord_data()
{
    QTest::addColumn<QByteArray>("data");
    UserConfig full;
    full.setProjects({makeProject("/p", true)});
    const QByteArray valid = full.toBinaryData();

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text JSON") << QByteArray(R"({"preferences":{"editor_font":"x"}})");
    // The first half of a valid record still has the right tag at its start, so the missing end
    // has to be noticed.
    QTest::newRow("truncated") << valid.left(valid.size() / 2);
    // Readable binary JSON, but with an array at the root where an object is expected.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QTest::newRow("array document") << QJsonDocument(QJsonArray{1, 2}).toBinaryData();
    QT_WARNING_POP
}

void TstUserConfig::unreadableBytesGiveEmptyRecord()
{
    QFETCH(QByteArray, data);
    UserConfig config;
    // Unreadable input clears the record and does not keep its former state, so leftovers are put
    // into all three members.
    config.setPreferences(QJsonObject{{"left", "over"}});
    config.setProjects({makeProject("/left/over", false)});
    config.setProjectFiles({makeFile("/left/over.md", false)});
    config.fromBinaryData(data);
    QVERIFY(config.preferences().isEmpty());
    QVERIFY(config.projects().isEmpty());
    QVERIFY(config.projectFiles().isEmpty());
}

void TstUserConfig::missingMemberStaysEmpty()
{
    UserConfig config;
    // Built by hand, because toBinaryData writes all three members. An absent member reads as
    // empty and does not spoil the one that is present.
    config.fromBinaryData(binaryOf(QJsonObject{{"projects", QJsonArray{makeProject("/p", false).toJsonObject()}}}));
    QVERIFY(config.preferences().isEmpty());
    QCOMPARE(config.projects().size(), 1);
    QVERIFY(config.projectFiles().isEmpty());
}

QUILLORY_TEST_MAIN_CORE(TstUserConfig)
#include "tst_userconfig.moc"
