#pragma once

#include "MarkdownTypes.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <atomic>
#include <mutex>
#include <thread>

// The Markdown documents of a project read and parsed on a thread of their
// own while an export still opens its databases and reads its rows, when the
// other cores have nothing to do yet. What it gives is only an offer: whoever
// takes a result compares the text it read itself with the text the result
// was parsed from, and parses again when they differ (the writer saved
// meanwhile). Nothing but regular files is opened, and linked folders are
// not followed. The thread runs only on a core that would otherwise be idle,
// and whoever takes the results never waits for it.
class MarkdownAhead
{
public:
    struct Parsed
    {
        QString text;
        QString html; // as MarkdownParser::parseAllToHtml gives it
        QVector<MarkdownHeading> headings;
    };
    using ParsedByPath = QHash<QString, Parsed>;

    explicit MarkdownAhead(const QString &projectPath);
    ~MarkdownAhead();
    MarkdownAhead(const MarkdownAhead &) = delete;
    MarkdownAhead &operator=(const MarkdownAhead &) = delete;

    void start();
    // Stops the thread and gives what it has parsed so far, by the absolute
    // path of each file, without waiting for the batch under way (which is
    // dropped); empty when called again.
    ParsedByPath finish();
    // Waits until every document is parsed (or finish() was called).
    void waitForAll();

    // Documents parsed together, from one arena.
    static constexpr int DOCUMENTS_PER_BATCH = 4;

private:
    void run();
    void walk(const QString &root);
    void parseBatch();

    const QString m_projectPath;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_parsedLock;
    ParsedByPath m_parsed; // guarded by m_parsedLock
    // The batch being gathered (the thread's own).
    QVector<QString> m_paths;
    QVector<QString> m_texts;
};
