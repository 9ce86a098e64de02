#pragma once

#include "core/db/FileMetadata.h"

#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QThread;

// What one judgement of a project's rows (FileRowReconciler) asks for.
struct RowJudgementRequest
{
    QString projectPath;
    // The folders whose entries are none of the project's documents.
    QStringList leftOutFolders;
};

// What one judgement found, handed to the window's thread.
struct RowJudgement
{
    QString projectPath;
    bool ok = false;
    // Why the project database could not be used; empty when it could.
    QString problem;
    // No database stood at its path (a sync tool or git stash between
    // taking it away and putting it back): nothing was judged, and none
    // was made in its place.
    bool databaseMissing = false;
    // No file added was still open to proof (FileRowReconciler::Result);
    // the project is judged again a little later where one was.
    bool settled = true;
    // Each item a file proved moved: old absolute path => new one.
    QMap<QString, QString> moves;
    // Every folder walked, the project folder first.
    QStringList folders;
    // Every row of the table once the judgement was stored, as read on the
    // judging thread; null when they could not be read.
    FileMetadata::ListPtr rows;
    // The database file the judgement read and wrote (device and inode at
    // its opening); both 0 when none was opened.
    quint64 databaseDevice = 0;
    quint64 databaseInode = 0;
};

Q_DECLARE_METATYPE(RowJudgementRequest)
Q_DECLARE_METATYPE(RowJudgement)

// Judges which row each file of a project is on a thread of its own: the
// walk, the hashing of changed files and git's rename detection never hold
// the window. Each judgement opens the project database anew (the file that
// stands at its path at that moment) with a connection of its own, stores
// what it found, carries the open-document records of the moved items along,
// and reads the rows back for the window, which only shows them.
class RowJudgementWorker : public QObject
{
    Q_OBJECT

public:
    // Runs on the given thread from now on.
    explicit RowJudgementWorker(QThread *thread);

    // Called on the judging thread before each judgement starts (tests
    // watch or hold the judgement there); none by default.
    using Observer = std::function<void(const QString &projectPath)>;
    void setObserver(Observer observer);

    // The device and inode of the file at the path; false when there is none.
    static bool fileIdentityOf(const QString &path, quint64 *device, quint64 *inode);

signals:
    // Asks for a judgement; answered by rowsJudged.
    void judgeRows(const RowJudgementRequest &request);
    void rowsJudged(const RowJudgement &judgement);

private slots:
    void doJudgeRows(const RowJudgementRequest &request);

private:
    Observer m_observer;
};
