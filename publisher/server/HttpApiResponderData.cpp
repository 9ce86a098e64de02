// Designer calls of general use: the live-reload port, page data in its four
// scopes, the project's pictures, scroll ratios and quitting.

#include "publisher/server/HttpApiResponder.h"

#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/files/ProjectNodeType.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/server/DesignerDataType.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/server/SaveConflict.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/site/SiteConfig.h"
#include "utils/QtLog.h"
#include "utils/files/ImageHeader.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocketServer>

#include <algorithm>

namespace {
// Ignores case but not surrounding spaces. Used for scopes and data names, so a request may write
// them in any mix of upper and lower case.
bool sameWord(const QString &text, const QString &word)
{
    return text.compare(word, Qt::CaseInsensitive) == 0;
}

// Builds the picture value in the shape that setData expects for avatars and covers. Both keys are
// present even when their texts are empty.
QJsonObject imageValue(const QString &url, const QString &altText)
{
    QJsonObject value;
    value.insert(QStringLiteral("imageUrl"), url);
    value.insert(QStringLiteral("imageAltText"), altText);
    return value;
}
} // namespace

void HttpApiResponder::getWebSocketPort()
{
    QtLog::debug() << "HttpApiResponder::getWebSocketPort - url=" << m_request->url().toString();
    QJsonObject object;
    // Port 0 tells the page that no live-reload socket is open.
    object.insert(QStringLiteral("port"), m_webSocketServer->isListening() ? m_webSocketServer->serverPort() : 0);
    replyWith("application/json", QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Reads through storedDataValue, the same lookup that the conflict checks use, so what a page
// receives here is what its later start value is compared with.
void HttpApiResponder::getData()
{
    const int blockId = idItem(QStringLiteral("blockId"));
    const QString dataName = queryItem(QStringLiteral("dataName"));
    const QString dataScope = queryItem(QStringLiteral("dataScope"));
    const QString sourceFile = queryItem(QStringLiteral("sourceFile"));
    QtLog::debug() << logPrefix("HttpApiResponder::getPageTemplateData ") << ", blockId=" << blockId
                   << ", dataName=" << dataName << ", dataScope=" << dataScope << ", sourceFile=" << sourceFile;

    const QJsonValue value = storedDataValue(blockId, dataName, dataScope);
    QByteArray answer;
    // Each kind of value has its own form in the answer: arrays and objects are written as JSON,
    // while a text is sent bare, without quotes. Anything else, such as a missing value, gives an
    // empty body and no error.
    if (value.isArray())
        answer = QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    else if (value.isObject())
        answer = QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    else if (value.isString())
        answer = value.toString().toUtf8();
    replyWith("application/json", answer);
}

// The single place that decides which value is in force for a name, fallbacks included. A change
// to a fallback here also changes what setData and resetDeletedElements regard as unchanged.
QJsonValue HttpApiResponder::storedDataValue(int blockId, const QString &dataName, const QString &dataScope) const
{
    QString json;
    if (sameWord(dataScope, SiteBlockData::SCOPE_PROJECT_METADATA)) {
        if (const ProjectMetadata::Ptr row = m_database->projectMetadataDao.findByDataName(dataName))
            json = row->dataJson();
    } else if (sameWord(dataScope, SiteBlockData::SCOPE_FILE_METADATA)) {
        const QString path = sourceFilePath();
        // Without a usable source file the value stays empty. The function has no way to report
        // that, so callers that need a file must test the path themselves, as setData does.
        if (!path.isEmpty()) {
            const FileMetadata::Ptr record = m_database->fileMetadataDao.findByFullPath(path);
            // Document values are separate fields of a record and not stored JSON. They are
            // wrapped as block data and written out, so that all scopes end in the same conversion
            // at the bottom.
            SiteBlockData data;
            data.setDataScope(SiteBlockData::FileMetadataScope);
            bool found = true;
            if (sameWord(dataName, FILE_METADATA_KEY_AUTHOR_NAME)) {
                QString name = record ? record->authorName() : QString();
                // An empty name counts like a missing record, so a document never given an author
                // answers with the system user and a page can send that name as its start value.
                if (name.isEmpty())
                    name = FileMetadata::getOsUserName();
                data.setDataType(SiteBlockData::StringType);
                data.setDataValue(name);
            } else if (sameWord(dataName, FILE_METADATA_KEY_AUTHOR_AVATAR)) {
                QString avatar = record ? record->authorAvatar() : QString();
                if (avatar.isEmpty())
                    avatar = ProjectContextBuilder::DEFAULT_AUTHOR_AVATAR_PATH;
                data.setDataType(SiteBlockData::ImageType);
                data.setDataValue(imageValue(avatar, QString()).toVariantMap());
            } else if (sameWord(dataName, FILE_METADATA_KEY_COVER_IMAGE)) {
                // The cover has no fallback: with no record both texts are empty. A removed cover
                // comes back with NO_COVER as its address.
                data.setDataType(SiteBlockData::ImageType);
                data.setDataValue(imageValue(record ? record->coverImageUrl() : QString(),
                                             record ? record->coverImageDesc() : QString())
                                      .toVariantMap());
            } else {
                found = false;
            }
            if (found)
                json = data.toJson();
        }
    } else {
        // The block's own value wins over the shared default. If block 12 has no row for a name,
        // the default for that name is answered. Every scope other than the two above lands here,
        // including an empty or unknown one.
        auto row = m_database->pageTemplateDao.findTemplateData(blockId, dataName);
        if (!row)
            row = m_database->pageTemplateDao.findDefaultTemplateData(dataName);
        if (row)
            json = row->dataJson();
    }

    return SiteBlockData::toJsonValue(SiteBlockData::fromJson(json).dataValue());
}

// Validates name, body, type and addresses first, then splits off the values meant for conflict
// checking, and at last stores by scope. Each failing step replies and returns, so the order of
// the tests decides which error a request with several faults gets.
void HttpApiResponder::setData()
{
    const int blockId = idItem(QStringLiteral("blockId"));
    const QString dataName = queryItem(QStringLiteral("dataName"));
    const QString dataScope = queryItem(QStringLiteral("dataScope"));
    const QString sourceFile = queryItem(QStringLiteral("sourceFile"));
    const QString dataJson = body();
    QtLog::debug() << logPrefix("HttpApiResponder::setPageTemplateData ") << ", blockId=" << blockId
                   << ", dataName=" << dataName << ", dataScope=" << dataScope << ", sourceFile=" << sourceFile
                   << ", dataJson=" << dataJson;

    // The names reserved for plain project values ("__…__") are no data names.
    if (!DesignerInput::isDataName(dataName)) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("missing or invalid dataName"));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(dataJson.toUtf8());
    if (!document.isObject()) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("the body is not block data JSON"));
        return;
    }
    // The expected type is looked up for the name in its scope and block, then held against the
    // body. An empty text means that they agree.
    const QString typeProblem = DesignerDataType::problem(
        dataName, DesignerDataType::typeOfName(*m_database, dataName, dataScope, blockId), document.object());
    if (!typeProblem.isEmpty()) {
        replyError(QtHttpResponse::BadRequest, typeProblem);
        return;
    }
    const SiteBlockData data = SiteBlockData::fromJson(dataJson);
    // The return sends no reply of its own, so it counts on the failing check to have answered.
    // The second check is skipped when the first fails, which keeps it to one answer. Only project
    // values go through these checks.
    if (sameWord(dataScope, SiteBlockData::SCOPE_PROJECT_METADATA)
        && (!snippetClosed(dataName, data.dataValue().toString())
            || !designerRunsWithSnippet(dataName, data.dataValue().toString())))
        return;
    if (!DesignerInput::hasSafeAddresses(dataName, data.dataValue())) {
        replyError(QtHttpResponse::BadRequest,
                   QStringLiteral("an image address leaves the site, or a link address is neither http:, https:, "
                                  "mailto:, a path nor a # anchor"));
        return;
    }

    // A save that names the value its edit started from is refused when the
    // stored value changed meanwhile; the start value itself is not stored.
    // The texts of the page's own earlier saves still under way count as
    // unchanged too; they are not stored either.
    QJsonObject stored = document.object();
    // take removes the key and returns its value, or undefined when there is none. A start value
    // of null therefore still counts as given and is compared.
    const QJsonValue startValue = stored.take(SaveConflict::START_VALUE_KEY);
    const QJsonValue earlierValues = stored.take(SaveConflict::EARLIER_VALUES_KEY);
    // Earlier values widen what counts as unchanged, so they make no sense without a start value.
    // A body with the list alone is refused, as is one where it is a text and not a list.
    if (!earlierValues.isUndefined() && (!earlierValues.isArray() || startValue.isUndefined())) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("earlierValues is a list that goes with a startValue"));
        return;
    }
    const bool checksStart = !startValue.isUndefined();
    // Without a start value the body is stored as it came. With one it is written again in compact
    // form from the object that has lost both helper keys.
    const QString storedJson = checksStart ? QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact))
                                           : dataJson;
    // Shared by all the scopes below and handed to storeInTransaction as its check. The stored
    // value is read when the check runs, not when the request is parsed, so a change made in
    // between is noticed.
    const std::function<bool()> unchanged = [&]() {
        if (!checksStart)
            return true;
        const QJsonValue current = storedDataValue(blockId, dataName, dataScope);
        // The new value is passed along with the start value and the earlier ones, so the decision
        // can take into account what is about to be stored.
        if (SaveConflict::maySave(current, startValue, stored.value(QStringLiteral("dataValue")), earlierValues.toArray()))
            return true;
        QtLog::warning() << "HttpApiResponder::setData - refused a stale save, dataName=" << dataName
                         << ", dataScope=" << dataScope;
        replyWith("application/json",
                  QJsonDocument(SaveConflict::refusal(dataName, current)).toJson(QJsonDocument::Compact),
                  QtHttpResponse::Conflict);
        return false;
    };

    if (sameWord(dataScope, SiteBlockData::SCOPE_PROJECT_METADATA)) {
        storeInTransaction([&]() {
            ProjectMetadata row;
            // Starting from the stored row keeps the fields not set here and makes this an update.
            // Without a row a new one is added.
            if (const ProjectMetadata::Ptr stored = m_database->projectMetadataDao.findByDataName(dataName))
                row = *stored;
            row.setDataName(dataName);
            row.setDataJson(storedJson);
            m_database->projectMetadataDao.addOrUpdate(row);
        }, unchanged);
        return;
    }

    if (sameWord(dataScope, SiteBlockData::SCOPE_FILE_METADATA)) {
        const bool author = sameWord(dataName, FILE_METADATA_KEY_AUTHOR_NAME);
        const bool avatar = sameWord(dataName, FILE_METADATA_KEY_AUTHOR_AVATAR);
        const bool cover = sameWord(dataName, FILE_METADATA_KEY_COVER_IMAGE);
        // Documents have three fields that can be set. Other names are refused here because there
        // is no column to put them in.
        if (!author && !avatar && !cover) {
            replyError(QtHttpResponse::BadRequest, QStringLiteral("unknown document data name"));
            return;
        }
        const QString path = sourceFilePath();
        if (path.isEmpty()) {
            replyError(QtHttpResponse::BadRequest, QStringLiteral("missing sourceFile, or one outside the project"));
            return;
        }
        // A path inside the project is not enough: the file must exist, or a record would be kept
        // for a document that is not there.
        if (!QFileInfo::exists(path)) {
            replyError(QtHttpResponse::NotFound, QStringLiteral("no such document"));
            return;
        }
        const QVariantMap image = data.dataValue().toMap();
        // The key must be present but may be empty, since an empty cover address is how a cover is
        // removed. A value that is not an object gives an empty map and fails here too.
        if ((avatar || cover) && !image.contains(QStringLiteral("imageUrl"))) {
            replyError(QtHttpResponse::BadRequest, QStringLiteral("the image value has no imageUrl"));
            return;
        }
        storeInTransaction([&]() {
            const FileMetadata::Ptr stored = m_database->fileMetadataDao.findByFullPath(path);
            // Copies the existing record so that setting one field keeps the others, or begins a
            // new one for this path.
            FileMetadata record = stored ? *stored : FileMetadata(path);
            if (author) {
                record.setAuthorName(data.dataValue().toString());
            } else if (avatar) {
                record.setAuthorAvatar(image.value(QStringLiteral("imageUrl")).toString());
            } else {
                const QString url = image.value(QStringLiteral("imageUrl")).toString();
                // An empty address is stored as NO_COVER, which keeps "removed by the owner" apart
                // from "never set". The empty field is what resetDeletedElements writes to undo
                // the removal.
                record.setCoverImageUrl(url.isEmpty() ? ProjectContextBuilder::NO_COVER : url);
                record.setCoverImageDesc(image.value(QStringLiteral("imageAltText")).toString());
            }
            m_database->fileMetadataDao.addOrUpdate(record);
        }, unchanged);
        return;
    }

    const bool blockScope = sameWord(dataScope, SiteBlockData::SCOPE_TEMPLATE_BLOCK);
    const bool globalScope = sameWord(dataScope, SiteBlockData::SCOPE_TEMPLATE_GLOBAL);
    if (!blockScope && !globalScope) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("missing or unknown dataScope"));
        return;
    }
    // Tests the text of the query item and not the number, so an id that was sent but is unusable
    // leads to "no such block" and is not taken as absent. The global scope works without a block,
    // the block scope does not.
    const bool blockGiven = !queryItem(QStringLiteral("blockId")).isEmpty();
    if ((blockScope || blockGiven) && !blockExists(blockId)) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block"));
        return;
    }
    // The check looks at the identity of the block first and at the value second, stopping at the
    // first refusal, so just one of them replies. With no block given the first part is skipped.
    storeInTransaction([&]() {
        if (blockScope) {
            m_database->pageTemplateDao.updateTemplateData(blockId, dataName, storedJson);
        } else {
            // The block's own value goes, so that the new default applies to it.
            if (blockGiven)
                m_database->pageTemplateDao.removeTemplateDataList(blockId, dataName);
            m_database->pageTemplateDao.updateDefaultTemplateData(dataName, storedJson);
        }
    }, [&]() { return (!blockGiven || blockStillShown(blockId)) && unchanged(); });
}

// Describes one picture for the designer: the path it is shown under and the groups it can be
// filtered by. The path for the answer and the file to measure are separate because theme assets
// lie elsewhere than their relative path says.
QJsonObject HttpApiResponder::toImageJsonObject(const QString &imgRelativePath, const QString &imageFile)
{
    QJsonObject object;
    object.insert(QStringLiteral("imagePath"), imgRelativePath);
    const QSize size = ImageHeader::size(imageFile);
    const int w = size.isValid() ? size.width() : -1;
    const int h = size.isValid() ? size.height() : -1;
    QtLog::debug() << "HttpApiResponder::toImageJsonObject " << "- size=(" << w << "," << h << ")"
                   << ", imgRelativePath=" << imgRelativePath;
    QJsonArray groups;
    // Exactly one of these four groups is given, with the vector format decided by the ending
    // before the size is looked at. One long side is enough: 1024 x 300 is Large, 512 x 100 is
    // Medium and 511 x 511 is Small.
    if (imgRelativePath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        groups.append(QStringLiteral("Svg"));
    else if (w > 1023 || h > 1023)
        groups.append(QStringLiteral("Large"));
    else if (w > 511 || h > 511)
        groups.append(QStringLiteral("Medium"));
    else
        groups.append(QStringLiteral("Small"));
    if (w == h)
        groups.append(QStringLiteral("Square"));
    const double ratio = double(w) / double(h);
    // The comparison allows for rounding of doubles and nothing more. 1920 x 1080 matches, while
    // 1366 x 768 has a ratio of about 1.7786 against 1.7778 and does not.
    if (qFuzzyCompare(ratio, 16.0 / 9.0))
        groups.append(QStringLiteral("Size16x9"));
    if (qFuzzyCompare(ratio, 4.0 / 3.0))
        groups.append(QStringLiteral("Size4x3"));
    object.insert(QStringLiteral("groups"), groups);
    return object;
}

// Joins two sources in one list: pictures found under the project folder first, in the order the
// directory walk gives them, then those among the site configuration's assets, sorted by path.
void HttpApiResponder::getProjectImages()
{
    QtLog::debug() << logPrefix("HttpApiResponder::getProjectImages ");
    QJsonArray images;
    const ProjectSiteGenerator *generator = m_runner->siteGenerator();
    const QDir project(m_runner->projectPath());
    QDirIterator it(project, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Both tests are needed: the generator decides whether the file belongs to the site's
        // resources, the node type whether it is a picture.
        if (generator->isProjectResource(path) && ProjectNodeType::isImageFile(path))
            images.append(toImageJsonObject(project.relativeFilePath(path), path));
    }
    if (const auto config = generator->siteConfig()) {
        const QHash<QString, QString> assets = config->assetFiles();
        QStringList paths = assets.keys();
        // The keys of a QHash come in no defined order, so sorting keeps the list steady from call
        // to call.
        std::sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (const QString &relativePath : paths) {
            // The kind is judged by the relative path, while the size is read from the file that
            // the hash gives for it.
            if (ProjectNodeType::isImageFile(relativePath))
                images.append(toImageJsonObject(relativePath, assets.value(relativePath)));
        }
    }
    replyWith("application/json", QJsonDocument(images).toJson(QJsonDocument::Compact));
}

void HttpApiResponder::getScrollRatio()
{
    const QString filePath = queryItem(QStringLiteral("filePath"));
    QtLog::debug() << logPrefix("HttpApiResponder::getScrollRatio ") << ", filePath=" << filePath;
    // Six significant digits are sent, so 0.123456789 arrives as 0.123457.
    replyWith("text/plain", QString::number(m_runner->getScrollRatio(filePath), 'g', 6).toUtf8());
}

void HttpApiResponder::setScrollRatio()
{
    const QString filePath = queryItem(QStringLiteral("filePath"));
    const QString ratioText = queryItem(QStringLiteral("scrollRatio"));
    QtLog::debug() << logPrefix("HttpApiResponder::updateScrollRatio ") << ", filePath=" << filePath
                   << ", scrollRatio=" << ratioText;
    bool ok = false;
    double ratio = ratioText.toDouble(&ok);
    // A missing or unreadable ratio, such as "0,5" with a comma, is stored as 0 and not refused.
    // The call therefore replies in the same way for bad input.
    if (!ok)
        ratio = 0;
    m_runner->setScrollRatio(filePath, ratio);
    replyEmptyObject();
}

void HttpApiResponder::requestQuit()
{
    QtLog::debug() << "HttpApiResponder::requestQuit - path=" << m_request->path();
    if (m_webSocketServer->isListening())
        m_webSocketServer->close();
    // The reply follows the close, so it depends on the current connection outliving the server's
    // listening.
    m_httpServer->close();
    replyEmptyObject();
    // Comes last because whoever receives the signal may end the program, and the answer has to be
    // handed over before that.
    emit quit();
}
