// Small jobs that must not block the user interface: the word count of the
// current document, revealing a file in the desktop's file manager and the
// lists of installed writing systems and font families. Front slots, do-slots
// on the worker thread and their connections.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"

#include "core/text/WordCounter.h"
#include "utils/QtLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

// How long the file manager may take to answer (it may have to start first).
const int SHOW_ITEMS_TIMEOUT_MS = 10000;

// Asks the desktop's file manager over the session bus to show the file
// selected in its folder; false when there is no bus, no file manager on it,
// or it answered with an error.
bool showItemInFileManager(const QString &filePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, SHOW_ITEMS_TIMEOUT_MS);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        QtLog::debug() << "BackgroundTaskWorker::doShowInGraphicalShell - file manager not reached: "
                       << reply.errorName();
        return false;
    }
    return true;
}

} // namespace

// ---- Front (GUI thread) ----

void BackgroundTask::countWords(const QString &documentText, int blockCount)
{
    emit m_worker->countWords(documentText, blockCount);
}

void BackgroundTask::showInGraphicalShell(const QString &filePath)
{
    emit m_worker->showInGraphicalShell(filePath);
}

void BackgroundTask::loadFontWritingSystems()
{
    emit m_worker->loadFontWritingSystems();
}

void BackgroundTask::loadFontFamilies(QFontDatabase::WritingSystem writingSystem)
{
    emit m_worker->loadFontFamilies(writingSystem);
}

void BackgroundTask::connectInfoResults()
{
    connect(m_worker, &BackgroundTaskWorker::wordsCounted, this, &BackgroundTask::wordsCounted);
    connect(m_worker, &BackgroundTaskWorker::fontWritingSystemsLoad, this, &BackgroundTask::fontWritingSystemsLoad);
    connect(m_worker, &BackgroundTaskWorker::fontFamiliesLoaded, this, &BackgroundTask::fontFamiliesLoaded);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectInfoRequests()
{
    connect(this, &BackgroundTaskWorker::countWords, this, &BackgroundTaskWorker::doCountWords);
    connect(this, &BackgroundTaskWorker::showInGraphicalShell, this, &BackgroundTaskWorker::doShowInGraphicalShell);
    connect(this, &BackgroundTaskWorker::loadFontWritingSystems, this,
            &BackgroundTaskWorker::doLoadFontWritingSystems);
    connect(this, &BackgroundTaskWorker::loadFontFamilies, this, &BackgroundTaskWorker::doLoadFontFamilies);
}

void BackgroundTaskWorker::doCountWords(const QString &documentText, int blockCount)
{
    QtLog::debug() << "BackgroundTaskWorker::doCountWords - start";
    const int wordsCount = WordCounter().countWords(documentText);
    QtLog::debug() << "BackgroundTaskWorker::doCountWords - wordCount=" << wordsCount;
    emit wordsCounted(wordsCount, documentText.length(), blockCount);
}

void BackgroundTaskWorker::doShowInGraphicalShell(const QString &filePath)
{
    const QFileInfo info(filePath);
    const QString absolutePath = info.absoluteFilePath();
    if (showItemInFileManager(absolutePath))
        return;
    // No file manager answered: open the folder that holds the file, or the
    // folder itself when a folder was asked for. The path is one argument,
    // never a shell word.
    const QString folder = info.isDir() ? absolutePath : info.absolutePath();
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
        QtLog::warning() << "BackgroundTaskWorker::doShowInGraphicalShell - cannot open the folder: " << folder;
}

void BackgroundTaskWorker::doLoadFontWritingSystems()
{
    emit fontWritingSystemsLoad(QFontDatabase().writingSystems());
}

void BackgroundTaskWorker::doLoadFontFamilies(QFontDatabase::WritingSystem writingSystem)
{
    emit fontFamiliesLoaded(writingSystem, QFontDatabase().families(writingSystem));
}
