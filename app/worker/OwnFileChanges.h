#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

class BackgroundTask;

// The paths the application's own file operations touch (renames, moves,
// copies and deletions on the worker, documents and folders the tree
// creates, files it writes itself), each remembered for a short while after
// the operation was asked for and again after it finished. The file-system
// monitor reports those changes too: they are told apart from changes made
// by other programs by this record, not by whether a window is active.
// GUI thread only.
class OwnFileChanges : public QObject
{
    Q_OBJECT

public:
    // How long a touched path stays the application's own.
    static const int GRACE_MS;

    static OwnFileChanges *get();
    explicit OwnFileChanges(QObject *parent = nullptr);

    void setGraceMs(int graceMs) { m_graceMs = graceMs; }
    // The paths (files or folders, and everything below a folder) are being
    // or were just changed by the application.
    void touch(const QStringList &paths);
    void touch(const QString &path) { touch(QStringList{path}); }
    void forgetAll() { m_until.clear(); }
    // Whether a change reported at the path is the application's own: a
    // recently touched path or one below it, or the temporary file of a safe
    // write (a document's save) beside an existing file.

    bool isOwn(const QString &path);
    // Records the paths of the worker's file operations as their results
    // arrive (the requests record theirs themselves).
    void followResultsOf(BackgroundTask *task);

    static bool isSafeWriteTemporary(const QString &path);

private:
    void prune();

    int m_graceMs = GRACE_MS;
    QElapsedTimer m_clock;
    // Path and the clock time until which it counts as the application's own.
    QHash<QString, qint64> m_until;
};
