#pragma once

#include <QNetworkAccessManager>
#include <QStringList>

// The network access of the preview pages: local files inside the allowed
// folders (the preview cache and the document's project) and the compiled-in
// resources; every other address, whatever its scheme, is refused. A document
// keeps its raw HTML, so a script in it must neither read the reader's files
// nor reach the network.
class PreviewNetworkAccess : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit PreviewNetworkAccess(QObject *parent = nullptr);

    // The preview cache is always allowed; these folders come on top of it.
    void setDocumentFolders(const QStringList &folders);
    QStringList allowedFolders() const;
    bool isAllowed(const QUrl &url) const;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QStringList m_documentFolders;
};
