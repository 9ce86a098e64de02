#pragma once

#include "app/preview/PreviewHtmlBlocks.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

// Preview pages cut up for the web view beside the thread that wrote them:
// the renderer prepares each page it writes (the part around the document,
// the document's HTML cut into blocks), and the view takes the prepared page
// when it shows the file, so that a long document is never cut on the GUI
// thread. Each file keeps only its newest page until it is taken.
class PreviewPreparedPages
{
public:
    struct Page
    {
        QString html;
        bool split = false;
        QString frameKey;
        bool scripts = true;
        PreviewHtmlBlocks blocks;
    };

    static PreviewPreparedPages *get();

    // Blocks of this many characters or more are split into their own
    // blocks ahead, their hashes made (PreviewHtmlBlocks::splitLongBlocks()):
    // a long list or table. A shorter block is split when needed, from the
    // same reading of the page, its hashes made when compared, where making
    // them for each group of a long page ahead would hash the whole page once
    // more on every render.
    static const int SPLIT_AHEAD_MIN_CHARS = 64 * 1024;

    // Cuts the page as the view needs it.
    static std::shared_ptr<const Page> prepare(const QString &html);
    // The page as it is written to its file, cut: a long document's blocks
    // (one the view loads in parts) go into groups, see
    // PreviewHtmlBlocks::groupedHtml(); other pages are left as they are.
    static std::shared_ptr<const Page> prepareToWrite(const QString &html);
    void put(const QString &previewFile, std::shared_ptr<const Page> page);
    // The newest prepared page of the file, or none; it is no longer held.
    std::shared_ptr<const Page> take(const QString &previewFile);

private:
    static std::shared_ptr<Page> cut(const QString &html);

    QMutex m_mutex;
    QHash<QString, std::shared_ptr<const Page>> m_pages;
};
