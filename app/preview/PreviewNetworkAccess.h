#pragma once

#include <QNetworkAccessManager>
#include <QStringList>

// The network access of the preview pages: local files inside the allowed
// folders (the document's project, its preview folder and the shared folders
// of the preview cache) and the compiled-in
// resources; every other address, whatever its scheme, is refused. A picture
// larger than the preview can show comes as a scaled copy made on a pool
// thread (PreviewPictureReply). A document
// keeps its raw HTML, so a script in it must neither read the reader's files
// nor reach the network.
class PreviewNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit PreviewNetworkAccess(QObject *parent = nullptr);

    // The folders of the shown document (its project, or its own folder
    // outside every project); their preview folders in the cache come with
    // them, on top of the cache's shared folders.
    void setDocumentFolders(const QStringList &folders);
    QStringList allowedFolders() const;
    bool isAllowed(const QUrl &url) const;
    // True for a file in the preview folder of one of the document folders:
    // the only pages a preview view shows.
    bool isPreviewPage(const QUrl &url) const;
    // The engine decodes a picture whole, on the window's thread, the
    // first time it paints it: tens of milliseconds a million pixels. The
    // view on screen has its pictures of at most this many pixels (a
    // full-HD screen's worth), however tall they are.
    static const qint64 PICTURE_MAX_PIXELS = 1920 * 1080;

    // Pictures wider than maxWidth pixels or of more than maxPixels are
    // scaled down to fit both; by default the widest screen's width in
    // device pixels and ScaledImageReader::MAX_DECODED_PIXELS.
    void setPictureLimits(int maxWidth, qint64 maxPixels);
    // The width of the view on screen showing the pages, in device pixels
    // (0, the default, for a view that prints or saves them): no picture
    // is shown wider. A picture of a page loaded while the view was
    // narrower keeps its copy's width until the page is loaded again.
    void setViewWidth(int devicePixels);
    int pictureMaxWidth() const;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    static QStringList foldersFor(const QStringList &documentFolders);

    QStringList m_allowedFolders;
    QStringList m_previewFolders;
    int m_pictureMaxWidth = 0;
    int m_viewWidth = 0;
    qint64 m_pictureMaxPixels;
};
