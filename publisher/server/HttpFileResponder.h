#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class ProjectSiteGenerator;
class QtHttpRequest;
class QtHttpResponse;

// Answers one request of the local site server that is not a designer call:
// serves the generated site from the output folder, lists folders, and keeps
// pages fresh while the site runs (a page older than the last project change
// is regenerated before it is sent; a missing page is generated from its
// document or from a custom page, any other name is answered as missing).
// Only GET is answered; paths are confined to the output folder. Pages get
// the run's token as they are sent, never on disk.
class HttpFileResponder : public QObject
{
    Q_OBJECT

public:
    HttpFileResponder(QtHttpRequest *request, QtHttpResponse *response, ProjectSiteGenerator *generator);
    ~HttpFileResponder() override;

    void replyDirectoryList(const QString &path, const QString &dirPath);
    void replyFileContent(const QString &filePath);

    // The file inside the output folder that a decoded request path names, or
    // an empty text when the path would lead outside it (also through a link).
    static QString confinedOutputPath(const QString &outputPath, const QString &requestPath);

private slots:
    void receiveRequestData(QByteArray data);
    void reply();

private:
    // 404 naming the request path.
    void replyNotFound();
    // 500, or 503 with a time to ask again when the server is out of descriptors.
    void replyUnreadable(bool outOfDescriptors);
    // Sends the browser to a folder's address with plain slashes.
    void replyFolderAddress(const QString &relativeFolder);
    void regeneratePage(const QString &relativePath, const QString &htmlFilePath);

    QtHttpRequest *m_request;
    QtHttpResponse *m_response;
    ProjectSiteGenerator *m_generator;
    QByteArray m_body;
};
