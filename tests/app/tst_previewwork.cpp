#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

class TstPreviewWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void markdownPageInCache();
    void sameDocumentSameFile();
    void richTextPage();
    void failedWriteIsNotAnnounced();
    void documentOutsideProjects();

private:
    QString m_project;
    BackgroundTask *m_task = nullptr;
};

void TstPreviewWork::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_task = new BackgroundTask(this);
}

void TstPreviewWork::markdownPageInCache()
{
    const QString document = QDir(m_project).filePath("plan.md");
    {
        const auto database = ProjectConfigDatabase::create(m_project);
        FileMetadata metadata(document);
        metadata.setPreviewStyle(QStringLiteral("Cherry"));
        database->fileMetadataDao.addOrUpdate(metadata);
    }
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(m_project, document, "# Plan\n\n```python\nprint(1)\n```\n", 0.5);
    QVERIFY(created.wait(10000));
    QCOMPARE(created.size(), 1);
    const QString previewFile = PathUtils::previewCachePath(document);
    QCOMPARE(created.at(0).at(0).toString(), previewFile);
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Cherry"));
    QCOMPARE(QFileInfo(previewFile).dir(), PathUtils::previewCacheDir());

    const QByteArray bytes = FileUtils::readFileToByteArray(previewFile);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE html>"));
    const QString page = QString::fromUtf8(bytes);
    QVERIFY(page.contains("<title>Plan</title>"));
    QVERIFY(page.contains("--code-highlight-mode: Dark;"));
    QVERIFY(page.contains("scrollToRatio(0.5)"));
    // The scripts and include files the page loads lie beside it.
    QVERIFY(QFileInfo::exists(PathUtils::previewCacheDir().filePath("scripts/preview.js")));
    QVERIFY(QFileInfo::exists(PathUtils::previewCacheDir().filePath("inc/Base.css")));
}

void TstPreviewWork::sameDocumentSameFile()
{
    const QString first = QDir(m_project).filePath("a.md");
    const QString second = QDir(m_project).filePath("b.md");
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(m_project, first, "# One", 0);
    m_task->createMarkdownPreviewHtml5(m_project, first, "# Two", 0);
    m_task->createMarkdownPreviewHtml5(m_project, second, "# Three", 0);
    QTRY_COMPARE_WITH_TIMEOUT(created.size(), 3, 10000);
    QCOMPARE(created.at(0).at(0), created.at(1).at(0));
    QVERIFY(created.at(1).at(0) != created.at(2).at(0));
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Github"));
    const QString page = FileUtils::readFileToString(PathUtils::previewCachePath(first));
    QVERIFY(page.contains("<title>Two</title>"));
    QVERIFY(!page.contains("One"));
}

void TstPreviewWork::richTextPage()
{
    const QString document = QDir(m_project).filePath("letter.rtxt");
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createRichTextPreviewHtml5(m_project, document,
                                       "<html><body><h1>Dear friend</h1><p>Hello</p></body></html>", 0);
    QVERIFY(created.wait(10000));
    QCOMPARE(created.at(0).at(0).toString(), PathUtils::previewCachePath(document));
    const QString page = FileUtils::readFileToString(PathUtils::previewCachePath(document));
    QVERIFY(page.contains("<title>Dear friend</title>"));
    QVERIFY(page.contains("<p>Hello</p>"));
}

void TstPreviewWork::failedWriteIsNotAnnounced()
{
    const QString blocked = QDir(m_project).filePath("blocked.md");
    const QString after = QDir(m_project).filePath("after.md");
    // A folder where the page should go: the page cannot be written.
    QVERIFY(QDir().mkpath(PathUtils::previewCachePath(blocked)));
    LogCapture log;
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(m_project, blocked, "# Blocked", 0);
    m_task->createMarkdownPreviewHtml5(m_project, after, "# After", 0);
    QVERIFY(created.wait(10000));
    // Requests run in order: the first had ended when the second answered.
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).at(0).toString(), PathUtils::previewCachePath(after));
    QCOMPARE(log.texts(QtWarningMsg).filter("BackgroundTaskWorker::writePreviewPage").size(), 1);
}

void TstPreviewWork::documentOutsideProjects()
{
    const QString loose = TestEnvironment::makeTempDir(QStringLiteral("loose"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(loose));
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(QString(), QDir(loose).filePath("note.md"), "# Note", 0);
    QVERIFY(created.wait(10000));
    QDir::setCurrent(previous);
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Github"));
    QVERIFY(QDir(loose).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

QUILLORY_TEST_MAIN_GUI(TstPreviewWork)
#include "tst_previewwork.moc"
