#pragma once

#include "app/worker/PreviewRequestQueue.h"

#include <QObject>
#include <QString>

#include <memory>

// Renders the preview pages of documents on a thread of its own, beside the
// background worker, so that a preview never waits behind an export, a copy
// or a git run. Requests wait in a PreviewRequestQueue, at most one per
// document; their jobs run one at a time in the order queued, so the last
// page announced is that of the last request.
class PreviewRenderer : public QObject
{
    Q_OBJECT

public:
    explicit PreviewRenderer(QObject *parent = nullptr);
    ~PreviewRenderer() override;

    // The requests waiting for their job; filled by the front.
    const std::shared_ptr<PreviewRequestQueue> &requests() const { return m_requests; }
    static const void *handOverKey();
    // The folder whose preview folder holds the document's page: its project,
    // or, outside every project, its own folder.
    static QString previewOwnerFolder(const QString &projectPath, const QString &filePath);

signals:
    // Renders the newest waiting request of the document (requests()),
    // unless a later job of the same document took its place.
    void createPreviewHtml5(const QString &filePath, quint64 ticket);

    // The page of the document lies in previewFile (the preview cache), shown
    // in the style styleName. Emitted only when the page was written whole.
    void previewHtml5FileCreated(const QString &previewFile, const QString &styleName);

protected:
    // Jobs arrive here as queued calls from the GUI thread.
    bool event(QEvent *event) override;

private slots:
    void doCreatePreviewHtml5(const QString &filePath, quint64 ticket);

private:
    // Writes the page into the preview cache and announces it when it was written.
    void writePreviewPage(const QString &projectPath, const QString &filePath, const QString &stylePath,
                          const QString &page);

    const std::shared_ptr<PreviewRequestQueue> m_requests = std::make_shared<PreviewRequestQueue>();
};
