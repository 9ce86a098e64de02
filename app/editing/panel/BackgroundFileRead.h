#pragma once

#include "core/files/DocumentFileContent.h"

#include <QFutureWatcher>
#include <QObject>
#include <QString>

// Reads a document's file on a thread of the pool (the bytes, their digest,
// the text decoded and the form of the file) and hands the result back on
// the owner's thread. The owner may stop the read (another document, the tab
// closing), whose result is then dropped, or take the result at once,
// waiting for the read, before anything that needs the text.
class BackgroundFileRead : public QObject
{
    Q_OBJECT

public:
    explicit BackgroundFileRead(QObject *parent = nullptr);
    ~BackgroundFileRead() override;

    // Starts reading the file; a read still under way is dropped.
    void start(const QString &path);
    bool isRunning() const { return m_running; }
    QString path() const { return m_path; }
    // Waits for the read under way and emits read() now.
    void finish();
    // Drops the read under way; emits nothing.
    void stop();

signals:
    // The file was read (or found unreadable: its state says so).
    void read(const QString &path, const DocumentFileContent &content);

private:
    void deliver();

    QFutureWatcher<DocumentFileContent> *m_watcher = nullptr;
    QString m_path;
    bool m_running = false;
};
