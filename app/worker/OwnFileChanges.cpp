/*
 * Keeps a map from cleaned paths to the clock time until which changes there count as the
 * application's own. The touch method writes deadlines and isOwn drops the expired ones before it
 * compares a reported path with the rest. The signal connections of followResultsOf feed touch
 * again when an operation's result arrives, so a long operation gets a fresh deadline at its end.
 */
#include "app/worker/OwnFileChanges.h"

#include "app/worker/BackgroundTask.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPointer>

// In milliseconds, like the clock. It is only the starting value of m_graceMs; a later setGraceMs
// counts for later touches and leaves stored deadlines alone.
const int OwnFileChanges::GRACE_MS = 3000;

OwnFileChanges *OwnFileChanges::get()
{
    // The application object owns the instance and deletes it; QPointer then turns null, so no
    // dangling pointer is returned.
    static QPointer<OwnFileChanges> instance;
    if (!instance) {
        instance = new OwnFileChanges(QCoreApplication::instance());
        QtLog::debug() << "OwnFileChanges::get - created new OwnFileChanges instance.";
    }
    return instance;
}

OwnFileChanges::OwnFileChanges(QObject *parent)
    : QObject(parent)
{
    // Must run before the first touch or isOwn, because elapsed() is undefined on a timer that was
    // not started.
    m_clock.start();
}

void OwnFileChanges::touch(const QStringList &paths)
{
    // With the clock at 10000 and a grace of 3000 the deadline is 13000. Touching a path again
    // replaces its deadline.
    const qint64 until = m_clock.elapsed() + m_graceMs;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            m_until.insert(QDir::cleanPath(path), until);
    }
}

bool OwnFileChanges::isSafeWriteTemporary(const QString &path)
{
    // The safe write's temporary file lies beside its target, named after it
    // with a dot and six random letters or digits.
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    // For "a/notes.md.Xy12Ab" the first group is "a/notes.md", and the answer is true only while
    // that is an existing file.
    const QRegularExpressionMatch match = pattern.match(path);
    return match.hasMatch() && QFileInfo(match.captured(1)).isFile();
}

bool OwnFileChanges::isOwn(const QString &path)
{
    // The loop below does not look at deadlines, so expired entries have to go first.
    prune();
    const QString cleaned = QDir::cleanPath(path);
    if (isSafeWriteTemporary(cleaned))
        return true;
    // A scan rather than a hash lookup, since a touched folder must also match the paths below it.
    for (auto it = m_until.cbegin(); it != m_until.cend(); ++it) {
        if (it.key() == cleaned || FileUtils::isParent(it.key(), cleaned))
            return true;
    }
    return false;
}

void OwnFileChanges::prune()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_until.begin(); it != m_until.end();) {
        // An entry still counts at its exact deadline: 13000 is kept at 13000 and erased at 13001.
        // Since erase returns the next iterator, only the other branch advances.
        if (it.value() < now)
            it = m_until.erase(it);
        else
            ++it;
    }
}

void OwnFileChanges::followResultsOf(BackgroundTask *task)
{
    // A rename shows up at both the old and the new path, so both are touched.
    connect(task, &BackgroundTask::fileRenamed, this,
            [this](const QString &oldPath, const QString &newPath) { touch({oldPath, newPath}); });
    connect(task, &BackgroundTask::projectRenamed, this,
            [this](const QString &oldPath, const QString &newPath, const QString &) { touch({oldPath, newPath}); });
    connect(task, &BackgroundTask::filesDeleted, this,
            [this](const QStringList &filePaths, const QStringList &) { touch(filePaths); });
    // The map's keys and values are both touched, and the target with them.
    const auto moved = [this](const QMap<QString, QString> &filePathsMap, const QString &target) {
        touch(filePathsMap.keys() + filePathsMap.values() + QStringList{target});
    };
    connect(task, &BackgroundTask::filesMovedInto, this, moved);
    connect(task, &BackgroundTask::filesMovedBefore, this, moved);
    connect(task, &BackgroundTask::filesMovedAfter, this, moved);
    // Copying leaves the source unchanged, so only the target is recorded; for several files the
    // target folder covers everything below it.
    connect(task, &BackgroundTask::fileCopied, this,
            [this](const QString &, const QString &targetFilePath, bool) { touch(targetFilePath); });
    connect(task, &BackgroundTask::filesCopied, this,
            [this](const QStringList &, const QString &targetFolder, const QStringList &) { touch(targetFolder); });
    connect(task, &BackgroundTask::emptyProjectCreated, this,
            [this](const QString &, const QString &projectPath, bool) { touch(projectPath); });
}
