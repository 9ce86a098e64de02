#pragma once

#include "publisher/designer/PageTemplateInfo.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class PageTemplate;
class PageTemplateBlock;
class ProjectConfigDatabase;
class ProjectSiteRunner;
class QWebSocketServer;
class QtHttpRequest;
class QtHttpResponse;
class QtHttpServer;
class ToolbarState;
class UserSiteSettings;

// Answers one designer call ("/__api__/<call>") of the local site server:
// reads the query and body once the request is complete, runs the handler of
// the call, writes one reply and deletes itself when the reply is done.
//
// The handlers live in three files by what they touch: page data, images,
// scroll ratios and quitting (HttpApiResponderData.cpp); the blocks of page
// templates (HttpApiResponderBlocks.cpp); site settings, template choices,
// toolbar state and element styles (HttpApiResponderSite.cpp).
//
// Writes check what they are given before they change anything: a body that
// is not the expected JSON, a missing item or an unsafe name, path or value
// gets 400, an id that names nothing 404, each with {"error": "..."}; a
// "set-data", a dialog's save or a block move that names the value (or
// order) it started from gets 409 when the stored one changed meanwhile
// (SaveConflict); every write runs in one transaction of the project
// database.
class HttpApiResponder : public QObject
{
    Q_OBJECT

public:
    static const QString FILE_METADATA_KEY_AUTHOR_NAME;
    static const QString FILE_METADATA_KEY_AUTHOR_AVATAR;
    static const QString FILE_METADATA_KEY_COVER_IMAGE;

    HttpApiResponder(QtHttpRequest *request, QtHttpResponse *response, ProjectSiteRunner *runner,
                     QtHttpServer *httpServer, std::shared_ptr<ToolbarState> toolbarState);
    ~HttpApiResponder() override;

    // Calls that change something wait this long before they act (0: none),
    // for checks that need a busy server: the server goes on answering
    // other requests meanwhile.
    void setDelay(int ms) { m_delayMs = ms; }

    // True for calls that change the project or the server: they need the
    // per-run token. Reading calls ("ws", "get-…") do not.
    static bool changesState(const QString &call);
    // The call name of a request path, empty when the path names none.
    static QString callName(const QString &path);
    // Every call name, in the order of the call table.
    static QStringList callNames();
    // The most body bytes a call takes: 0 for calls without a body and for
    // names that are no call.
    static qint64 bodyLimit(const QString &call);

    // One entry of the image list: the reported path and the groups of the
    // picture in imageFile.
    static QJsonObject toImageJsonObject(const QString &imgRelativePath, const QString &imageFile);

signals:
    void quit();

private slots:
    void receiveRequestData(QByteArray data);
    void reply();
    void act();

private:
    using Handler = void (HttpApiResponder::*)();
    struct Route
    {
        const char *name;
        Handler handler;
        qint64 maxBodyBytes;
        // The call reads or writes the project database: without it, the
        // call cannot be answered.
        bool usesDatabase = true;
    };
    static const QList<Route> &handlers();
    // Closes the call's database connection once it has answered.
    void releaseDatabase();

    // Request
    QString queryItem(const QString &name) const;
    bool hasQueryItem(const QString &name) const;
    int idItem(const QString &name) const;
    QString body() const;
    QString logPrefix(const char *head) const;

    // Replies
    void replyWith(const char *contentType, const QByteArray &body, int status = 200);
    void replyEmptyObject();
    void replyError(int status, const QString &message);
    // Runs the writes of a call in one transaction of the project database
    // and replies "{}" once it is committed, or 500 when it is not. A check,
    // when given, runs first inside the transaction, on the rows as the
    // writes find them; when it returns false it has replied, and nothing is
    // written.
    void storeInTransaction(const std::function<void()> &writes, const std::function<bool()> &check = nullptr);

    // Shared look-ups
    std::shared_ptr<PageTemplate> findTemplateById(int templateId) const;
    bool blockExists(int blockId) const;
    // Whether the block still holds the library block a page showed in its
    // place (start; true when the request names none, hasStart false);
    // replies with the conflict and answers false otherwise. refusedWork
    // names what was not done ("deleted", "moved"); empty: the conflict of a
    // save.
    bool blockUnchanged(int blockId, bool hasStart, const QString &start, const QString &refusedWork);
    // The source document of the page, confined to the project; empty when
    // missing or refused.
    QString sourceFilePath() const;

    // Page data (HttpApiResponderData.cpp)
    void getWebSocketPort();
    void getData();
    void setData();
    // The value "get-data" answers for the data: the block's own value or the
    // template-wide default, the project value, or the document's field.
    QJsonValue storedDataValue(int blockId, const QString &dataName, const QString &dataScope) const;
    void getProjectImages();
    void getScrollRatio();
    void setScrollRatio();
    void requestQuit();

    // Blocks (HttpApiResponderBlocks.cpp)
    void getLibraryBlocks();
    void createNewBlock();
    void insertBlockBefore();
    void insertBlockAfter();
    void insertBlock(bool before);
    void moveUpBlock();
    void moveDownBlock();
    void moveBlock(bool up);
    void getBlockCode();
    void updateBlockCode();
    void replaceBlock();
    void deleteBlock();
    void resetDeletedElements();
    // The library block named by the request body, or null after an error reply.
    std::shared_ptr<PageTemplateBlock> blockFromBody();
    // The blocks of the template in position order, once the template is
    // known to exist and to hold the block; false after an error reply.
    bool loadTemplateBlocks(int templateId, int blockId, std::vector<std::shared_ptr<PageTemplateBlock>> *blocks);
    // Block ids separated by commas (none for an empty text); false when a
    // part is no id.
    static bool parseBlockOrder(const QString &text, QList<int> *order);

    // Site settings, templates, toolbar, styles (HttpApiResponderSite.cpp)
    void getSiteSettings();
    void setSiteSettings();
    // The stored settings, without the template lists.
    // Replies 400 and false when the designer's scripts would not run in a
    // page with these code settings (or the stored ones, one replaced).
    // Replies 409 and false when the call names the library block the page
    // showed (startBlockName) and the block was replaced by another since.
    bool blockStillShown(int blockId);
    bool designerRunsWith(const UserSiteSettings &settings);
    bool designerRunsWithSnippet(const QString &dataName, const QString &code);
    UserSiteSettings storedSiteSettings() const;
    // Whether the stored values are still the ones a dialog started from
    // (start: a JSON object of value names, or undefined for a save that
    // names none), or already the ones it saves (saved); replies with the
    // conflict and answers false otherwise.
    bool recordUnchanged(const QJsonObject &stored, const QJsonValue &start, const QJsonObject &saved);
    // Whether a value stored under the name may go into the pages: true for
    // any name but the page code snippets'; replies with the refusal and
    // answers false for a snippet that leaves an element open.
    bool snippetClosed(const QString &dataName, const QString &code);
    void getToolbarState();
    void setToolbarState();
    void getElementStyle();
    void setElementStyle();
    void getContentTemplates();
    void setContentTemplate();
    void getDirectoryTemplates();
    void setDirectoryTemplate();
    void replyTemplateInfos(const char *head, const QList<PageTemplateInfo> &infos);
    void setTemplateChoice(bool content);
    QList<PageTemplateInfo> loadContentTemplates() const;
    QList<PageTemplateInfo> loadDirectoryTemplates() const;
    QList<PageTemplateInfo> loadTemplatesByNameToken(const QString &token) const;
    // Empty, or a template of that kind the site knows.
    bool isKnownTemplate(const QString &relativePath, bool content) const;

    QtHttpRequest *m_request;
    QPointer<QtHttpResponse> m_response;
    ProjectSiteRunner *m_runner;
    QWebSocketServer *m_webSocketServer;
    QtHttpServer *m_httpServer;
    std::shared_ptr<ProjectConfigDatabase> m_database;
    std::shared_ptr<ToolbarState> m_toolbarState;
    QByteArray m_body;
    QString m_callName;
    int m_delayMs = 0;
};
