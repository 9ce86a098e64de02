// Designer calls on the site as a whole: site settings, the page template of
// a document or folder, the toolbar state and the styles of elements.

#include "publisher/server/HttpApiResponder.h"

#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "core/pagetemplate/PageTemplateStyle.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/designer/ElementStyle.h"
#include "publisher/designer/PageCodeSnippet.h"
#include "publisher/designer/ToolbarState.h"
#include "publisher/designer/UserSiteSettings.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/server/SaveConflict.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/site/SiteBlocks.h"
#include "publisher/site/SiteConfig.h"
#include "utils/QtLog.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Matched as a substring of a template's relative path, so a path such as
// "blog/content_template_1" counts as a content template. A path that holds both tokens is listed
// under both kinds.
const QString CONTENT_TOKEN = QStringLiteral("content_template");
const QString DIRECTORY_TOKEN = QStringLiteral("directory_template");

// Wraps plain text in the JSON form that storedSiteSettings unwraps with SiteBlockData::fromJson
// and dataValue. The two must agree on this form, or a setting written here would not read back as
// the same text.
QString settingJson(const QString &text)
{
    SiteBlockData data;
    data.setDataType(SiteBlockData::StringType);
    data.setDataScope(SiteBlockData::ProjectMetadataScope);
    data.setDataValue(text);
    return data.toJson();
}

// Picks the check a style value has to pass in setElementStyle. The gradient field counts as a
// colour here, so its value goes through isCssColor like a plain colour. An unrecognised field
// falls to the default and is refused there by the later test for Unknown.
bool isColourField(PageTemplateStyle::StyleField field)
{
    switch (field) {
    case PageTemplateStyle::TextColor:
    case PageTemplateStyle::BackgroundColor:
    case PageTemplateStyle::BackgroundLinearGradient:
    case PageTemplateStyle::OverlayColor:
    case PageTemplateStyle::BorderColor:
    case PageTemplateStyle::BorderTopColor:
    case PageTemplateStyle::BorderRightColor:
    case PageTemplateStyle::BorderBottomColor:
    case PageTemplateStyle::BorderLeftColor: return true;
    default: return false;
    }
}

// The values a settings dialog shows, by name, for comparing with what it
// started from.
QJsonObject settingValues(const UserSiteSettings &settings)
{
    // The stored settings, the ones being saved and the ones the dialog started from all pass
    // through this function, so the three objects have the same keys and can be compared name by
    // name. The lists of available templates are left out because they are not settings a save can
    // change.
    return QJsonObject{{QStringLiteral("defaultAuthorAvatar"), settings.defaultAuthorAvatar()},
                       {QStringLiteral("globalContentTemplate"), settings.globalContentTemplate()},
                       {QStringLiteral("globalDirectoryTemplate"), settings.globalDirectoryTemplate()},
                       {QStringLiteral("codeAfterHeadStart"), settings.codeAfterHeadStart()},
                       {QStringLiteral("codeBeforeHeadEnd"), settings.codeBeforeHeadEnd()},
                       {QStringLiteral("codeAfterBodyStart"), settings.codeAfterBodyStart()},
                       {QStringLiteral("codeBeforeBodyEnd"), settings.codeBeforeBodyEnd()}};
}

// Builds a style from the rows of one block and selector. When the lookup gives no list, the
// result still carries the block id and the selector but no fields, so a caller needs no null
// check.
ElementStyle storedElementStyle(const ProjectConfigDatabase &database, int blockId, const QString &cssSelector)
{
    ElementStyle style;
    style.setBlockId(blockId);
    style.setCssSelector(cssSelector);
    if (const auto rows = database.pageTemplateDao.findTemplateStyleList(blockId, cssSelector)) {
        for (const auto &row : *rows)
            style.addStyleField(row->styleField(), row->fieldValue());
    }
    return style;
}

// The "styleFields" of a style as its JSON gives them.
QJsonObject styleFieldValues(const ElementStyle &style)
{
    // Going through toJson puts a stored style and a submitted one in the same form before they
    // are compared. Without it, a difference in how a value is written could pass for a change.
    return QJsonDocument::fromJson(style.toJson().toUtf8()).object().value(QStringLiteral("styleFields")).toObject();
}

// Writes one setting as its own metadata row under the given name, through addOrUpdate, so saving
// a setting again goes through the same call as saving it the first time.
void storeSetting(const ProjectConfigDatabase &database, const QString &name, const QString &text)
{
    ProjectMetadata row;
    row.setDataName(name);
    row.setDataJson(settingJson(text));
    database.projectMetadataDao.addOrUpdate(row);
}
} // namespace

void HttpApiResponder::getSiteSettings()
{
    QtLog::debug() << logPrefix("HttpApiResponder::getPageSettings ");
    UserSiteSettings settings = storedSiteSettings();
    // The template lists are added here and not in storedSiteSettings, which also serves the save
    // checks. Those compare or test setting values and have no use for the lists, whose previews
    // are built from block files.
    settings.setContentTemplates(loadContentTemplates());
    settings.setDirectoryTemplates(loadDirectoryTemplates());
    replyWith("application/json", settings.toJson().toUtf8());
}

// Reads the current settings from the database at each call, so a check made during a save sees
// what is stored at that moment. The two global templates have their own accessors; the other five
// settings are fetched with one query by name.
UserSiteSettings HttpApiResponder::storedSiteSettings() const
{
    UserSiteSettings settings;
    settings.setGlobalContentTemplate(m_database->projectMetadataDao.getGlobalContentTemplate());
    settings.setGlobalDirectoryTemplate(m_database->projectMetadataDao.getGlobalDirectoryTemplate());
    const QStringList names = {ProjectMetadata::DEFAULT_AUTHOR_AVATAR, ProjectMetadata::CODE_AFTER_HEAD_START,
                               ProjectMetadata::CODE_BEFORE_HEAD_END, ProjectMetadata::CODE_AFTER_BODY_START,
                               ProjectMetadata::CODE_BEFORE_BODY_END};
    if (const ProjectMetadata::ListPtr rows = m_database->projectMetadataDao.findByDataNames(names)) {
        // Rows are matched by name, so their order does not matter. A setting without a row is not
        // touched and keeps the value a new UserSiteSettings starts with.
        for (const auto &row : *rows) {
            const QString text = SiteBlockData::fromJson(row->dataJson()).dataValue().toString();
            const QString name = row->dataName();
            if (name == ProjectMetadata::DEFAULT_AUTHOR_AVATAR)
                settings.setDefaultAuthorAvatar(text);
            else if (name == ProjectMetadata::CODE_AFTER_HEAD_START)
                settings.setCodeAfterHeadStart(text);
            else if (name == ProjectMetadata::CODE_BEFORE_HEAD_END)
                settings.setCodeBeforeHeadEnd(text);
            else if (name == ProjectMetadata::CODE_AFTER_BODY_START)
                settings.setCodeAfterBodyStart(text);
            else if (name == ProjectMetadata::CODE_BEFORE_BODY_END)
                settings.setCodeBeforeBodyEnd(text);
        }
    }
    return settings;
}

// Returns true for names that are not snippets, so a caller can pass every setting through without
// sorting them first. On false the error reply has already been sent, and the caller must return
// without replying again.
bool HttpApiResponder::snippetClosed(const QString &dataName, const QString &code)
{
    if (!PageCodeSnippet::isSnippetName(dataName) || PageCodeSnippet::leavesNothingOpen(code))
        return true;
    QtLog::warning() << "HttpApiResponder::snippetClosed - refused a snippet left open, dataName=" << dataName;
    replyError(QtHttpResponse::BadRequest,
               QStringLiteral("the code of \"%1\" leaves an element (such as <script>, <style>, <textarea>, "
                              "<title>, <noscript>, <iframe>, <svg> or <template>), a comment, a tag or an attribute "
                              "open: it would swallow the rest of every page, the designer with it, so nothing was "
                              "stored. Close what it opens.")
                   .arg(dataName));
    return false;
}

// Looks at the four code settings together, whereas snippetClosed judges one at a time. An empty
// reason means the designer would run. On false the reply, which contains the reason, has already
// been sent.
bool HttpApiResponder::designerRunsWith(const UserSiteSettings &settings)
{
    const QString why = PageCodeSnippet::whyDesignerWouldNotRun(settings.codeAfterHeadStart(), settings.codeBeforeHeadEnd(),
                                                               settings.codeAfterBodyStart(), settings.codeBeforeBodyEnd());
    if (why.isEmpty())
        return true;
    QtLog::warning() << "HttpApiResponder::designerRunsWith - refused code settings: " << why;
    replyError(QtHttpResponse::BadRequest,
               QStringLiteral("The code settings were not stored: %1. Change the code so that the page reads on "
                              "past it.")
                   .arg(why));
    return false;
}

// Tests a single new snippet in the company of the other three as they are stored. For example,
// new code for the head start is put over the stored head start in a local copy, and the four are
// then judged as one page. Nothing is written here.
bool HttpApiResponder::designerRunsWithSnippet(const QString &dataName, const QString &code)
{
    if (!PageCodeSnippet::isSnippetName(dataName))
        return true;
    UserSiteSettings settings = storedSiteSettings();
    if (dataName == ProjectMetadata::CODE_AFTER_HEAD_START)
        settings.setCodeAfterHeadStart(code);
    else if (dataName == ProjectMetadata::CODE_BEFORE_HEAD_END)
        settings.setCodeBeforeHeadEnd(code);
    else if (dataName == ProjectMetadata::CODE_AFTER_BODY_START)
        settings.setCodeAfterBodyStart(code);
    else
        settings.setCodeBeforeBodyEnd(code);
    return designerRunsWith(settings);
}

// Compares three states of a record: what is stored now, what the dialog started from and what it
// wants to save. On false a Conflict reply has gone out that names the changed entries and carries
// the stored values, so the caller must not reply again.
bool HttpApiResponder::recordUnchanged(const QJsonObject &stored, const QJsonValue &start, const QJsonObject &saved)
{
    // Undefined means the request gave no start value. The comparison is then skipped and the save
    // goes ahead over whatever is stored.
    if (start.isUndefined())
        return true;
    const QStringList changed = SaveConflict::changedNames(stored, start.toObject(), saved);
    if (changed.isEmpty())
        return true;
    QtLog::warning() << "HttpApiResponder::recordUnchanged - refused a stale save, call=" << m_callName
                     << ", changed=" << changed.join(QLatin1Char(','));
    replyWith("application/json", QJsonDocument(SaveConflict::refusal(changed, stored)).toJson(QJsonDocument::Compact),
              QtHttpResponse::Conflict);
    return false;
}

void HttpApiResponder::setSiteSettings()
{
    const QString dataJson = body();
    QtLog::debug() << logPrefix("HttpApiResponder::setPageSettings ") << ", dataJson=" << dataJson;
    // The settings alone, or {"settings": the settings, "startValue": the
    // settings the dialog started from, in the same form}.
    const QJsonDocument document = QJsonDocument::fromJson(dataJson.toUtf8());
    const QJsonObject wrapped = document.object();
    // A bare array leaves this null, and wrapped is then an empty object, so startGiven below is
    // undefined. A request in the short form is therefore saved without a conflict check.
    const QJsonValue given = document.isObject() ? wrapped.value(QStringLiteral("settings")) : QJsonValue();
    const QJsonValue startGiven = wrapped.value(SaveConflict::START_VALUE_KEY);
    // Passes for a bare array, or for an object whose "settings" is an array, with "startValue"
    // either absent or an array too. For example, {"settings": [], "startValue": {}} is refused,
    // because an object is not the form of the settings.
    if (!(document.isArray() || given.isArray()) || !(startGiven.isUndefined() || startGiven.isArray())) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("the body is not site settings JSON"));
        return;
    }
    // The wrapped array is turned back into text because UserSiteSettings::fromJson takes a
    // string. Both forms of the body end up in the same parser.
    const UserSiteSettings settings = UserSiteSettings::fromJson(
        document.isArray() ? dataJson : QString::fromUtf8(QJsonDocument(given.toArray()).toJson(QJsonDocument::Compact)));
    if (!DesignerInput::isImageAddress(settings.defaultAuthorAvatar())) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("the author picture address leaves the site"));
        return;
    }
    // An empty template name passes, so a global template can be cleared. The flag picks the kind,
    // so a directory template is not accepted for content unless it is known as a content template
    // too.
    if (!isKnownTemplate(settings.globalContentTemplate(), true)
        || !isKnownTemplate(settings.globalDirectoryTemplate(), false)) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("no such page template"));
        return;
    }
    const QJsonObject values = settingValues(settings);
    // Each failing check from here on has sent its own reply, hence the bare returns. All checks
    // on the submitted values come before the transaction, so a refused body writes nothing.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (!snippetClosed(it.key(), it.value().toString()))
            return;
    }
    if (!designerRunsWith(settings))
        return;
    // Undefined has to be passed on explicitly: a default QJsonValue is null, which
    // recordUnchanged would take for a start value with no entries. A given start is parsed and
    // rebuilt like the saved settings, so that its keys match theirs.
    const QJsonValue start = startGiven.isUndefined()
        ? QJsonValue(QJsonValue::Undefined)
        : QJsonValue(settingValues(UserSiteSettings::fromJson(
            QString::fromUtf8(QJsonDocument(startGiven.toArray()).toJson(QJsonDocument::Compact)))));
    // The seven settings are written as one unit, so a reader does not find half of a save. The
    // second callable reads the stored settings when it runs, not when the body was parsed, and
    // thus notices a save made in between.
    storeInTransaction([&]() {
        storeSetting(*m_database, ProjectMetadata::DEFAULT_AUTHOR_AVATAR, settings.defaultAuthorAvatar());
        m_database->projectMetadataDao.setGlobalContentTemplate(settings.globalContentTemplate());
        m_database->projectMetadataDao.setGlobalDirectoryTemplate(settings.globalDirectoryTemplate());
        storeSetting(*m_database, ProjectMetadata::CODE_AFTER_HEAD_START, settings.codeAfterHeadStart());
        storeSetting(*m_database, ProjectMetadata::CODE_BEFORE_HEAD_END, settings.codeBeforeHeadEnd());
        storeSetting(*m_database, ProjectMetadata::CODE_AFTER_BODY_START, settings.codeAfterBodyStart());
        storeSetting(*m_database, ProjectMetadata::CODE_BEFORE_BODY_END, settings.codeBeforeBodyEnd());
    }, [&]() { return recordUnchanged(settingValues(storedSiteSettings()), start, values); });
}

void HttpApiResponder::getToolbarState()
{
    QtLog::debug() << logPrefix("HttpApiResponder::getToolbarState ");
    replyWith("application/json", m_toolbarState->toJson().toUtf8());
}

void HttpApiResponder::setToolbarState()
{
    const QString designing = queryItem(QStringLiteral("designing"));
    const QString editing = queryItem(QStringLiteral("editing"));
    const QString styling = queryItem(QStringLiteral("styling"));
    QtLog::debug() << logPrefix("HttpApiResponder::setToolbarState ") << ", designing=" << designing
                   << ", editing=" << editing << ", styling=" << styling;
    // The three flags are set on every call. The word true in any letter case switches a flag on
    // and any other text switches it off: "TRUE" is on, "1" and "yes" are off. A caller that wants
    // to change one flag must send the other two as well.
    m_toolbarState->setDesigning(designing.toLower() == QLatin1String("true"));
    m_toolbarState->setEditing(editing.toLower() == QLatin1String("true"));
    m_toolbarState->setStyling(styling.toLower() == QLatin1String("true"));
    replyEmptyObject();
}

void HttpApiResponder::getElementStyle()
{
    const int blockId = idItem(QStringLiteral("blockId"));
    const QString cssSelector = queryItem(QStringLiteral("cssSelector"));
    QtLog::debug() << logPrefix("HttpApiResponder::getElementStyle ") << ", blockId=" << blockId
                   << ", cssSelector=" << cssSelector;
    // Without stored rows the reply is still a style with the requested block id and selector, not
    // an error.
    replyWith("application/json", storedElementStyle(*m_database, blockId, cssSelector).toJson().toUtf8());
}

void HttpApiResponder::setElementStyle()
{
    const QString jsonStr = body();
    QtLog::debug() << logPrefix("HttpApiResponder::setElementStyle ") << ", jsonStr=" << jsonStr;
    const QJsonDocument document = QJsonDocument::fromJson(jsonStr.toUtf8());
    const QJsonObject object = document.object();
    const QJsonValue fields = object.value(QStringLiteral("styleFields"));
    // The fields the dialog started from, in the same form; none: replaced as before.
    const QJsonValue start = object.value(SaveConflict::START_VALUE_KEY);
    // The block id must be a JSON number: 12 passes and "12" does not. Both "styleFields" and
    // "startValue" may be absent, but when present they must be objects. An absent "styleFields"
    // gives the loop below nothing to check.
    if (!document.isObject() || !object.value(QStringLiteral("blockId")).isDouble()
        || !(fields.isObject() || fields.isUndefined()) || !(start.isObject() || start.isUndefined())) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("the body is not element style JSON"));
        return;
    }
    const ElementStyle style = ElementStyle::fromJson(jsonStr);
    if (!DesignerInput::isCssSelector(style.cssSelector())) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("the selector is not a plain element selector"));
        return;
    }
    const QJsonObject fieldObject = fields.toObject();
    // The loop checks the fields as they stand in the request, so that a refusal can name the
    // offending key. The first bad field ends the request, and nothing has been stored by then.
    for (auto it = fieldObject.constBegin(); it != fieldObject.constEnd(); ++it) {
        const PageTemplateStyle::StyleField field = PageTemplateStyle::toStyleField(it.key());
        const QString value = it.value().toString();
        if (isColourField(field) && !DesignerInput::isCssColor(value)) {
            replyError(QtHttpResponse::BadRequest, QStringLiteral("%1 takes a colour").arg(it.key()));
            return;
        }
        // An image field is checked as an address and the remaining fields as plain CSS values.
        // Colour fields have passed their own test above and go through the general one as well.
        const bool safe = field == PageTemplateStyle::BackgroundImage ? DesignerInput::isImageAddress(value)
                                                                      : DesignerInput::isCssValue(value);
        // The isString test is needed because toString gives an empty string for other JSON types.
        // A field sent as the number 12 would otherwise be judged as if it were empty.
        if (field == PageTemplateStyle::Unknown || !it.value().isString() || !safe) {
            replyError(QtHttpResponse::BadRequest, QStringLiteral("invalid style field: %1").arg(it.key()));
            return;
        }
    }
    if (!blockExists(style.blockId())) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block"));
        return;
    }
    // The element's style is replaced as a whole, unless another page changed
    // it since the dialog read it.
    storeInTransaction([&]() {
        // Removing first is what makes this a replacement. If a colour and a border are stored and
        // the request holds just the colour, the border is gone afterwards; an update alone would
        // not remove its row. Both steps belong in the one transaction, or a failure between them
        // would lose the old style.
        m_database->pageTemplateDao.removeTemplateStyleList(style.blockId(), style.cssSelector());
        const PageTemplateStyle::ListPtr styles = style.toStyleList();
        m_database->pageTemplateDao.updateTemplateStyleList(style.blockId(), *styles);
    }, [&]() {
        // The block was looked up before the transaction and is asked about again here, as it may
        // have gone since. When the first test fails, && keeps recordUnchanged from running and
        // from sending a reply of its own.
        return blockStillShown(style.blockId())
            && recordUnchanged(styleFieldValues(storedElementStyle(*m_database, style.blockId(), style.cssSelector())),
                               start, styleFieldValues(style));
    });
}

void HttpApiResponder::getContentTemplates()
{
    replyTemplateInfos("HttpApiResponder::getContentTemplates ", loadContentTemplates());
}

void HttpApiResponder::getDirectoryTemplates()
{
    replyTemplateInfos("HttpApiResponder::getDirectoryTemplates ", loadDirectoryTemplates());
}

// Shared by both template lists. The source file appears in the log line but does not narrow the
// list: the reply is the same for every document or folder.
void HttpApiResponder::replyTemplateInfos(const char *head, const QList<PageTemplateInfo> &infos)
{
    QtLog::debug() << logPrefix(head) << ", sourceFile=" << queryItem(QStringLiteral("sourceFile"));
    QJsonArray array;
    for (const PageTemplateInfo &info : infos)
        array.append(info.toJsonObject());
    replyWith("application/json", QJsonDocument(array).toJson(QJsonDocument::Compact));
}

void HttpApiResponder::setContentTemplate()
{
    setTemplateChoice(true);
}

void HttpApiResponder::setDirectoryTemplate()
{
    setTemplateChoice(false);
}

// Stores the template of one document or folder; the flag selects the query item, the list of
// known templates and the field of the record. The request is checked fully before the transaction
// starts.
void HttpApiResponder::setTemplateChoice(bool content)
{
    const QString itemName = content ? QStringLiteral("contentTemplate") : QStringLiteral("directoryTemplate");
    const QString sourceFile = queryItem(QStringLiteral("sourceFile"));
    const QString choice = queryItem(itemName);
    QtLog::debug() << logPrefix(content ? "HttpApiResponder::setContentTemplate "
                                        : "HttpApiResponder::setDirectoryTemplate ")
                   << ", sourceFile=" << sourceFile << ", " << itemName << "=" << choice;
    const QString path = sourceFilePath();
    // Tests whether the item is present, not whether it has text, because an empty choice is
    // valid: isKnownTemplate accepts it, and storing it clears the template of this document or
    // folder.
    if (path.isEmpty() || !hasQueryItem(itemName)) {
        replyError(QtHttpResponse::BadRequest,
                   QStringLiteral("missing %1, or a sourceFile outside the project").arg(itemName));
        return;
    }
    if (!QFileInfo::exists(path)) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such document"));
        return;
    }
    if (!isKnownTemplate(choice, content)) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("no such page template"));
        return;
    }
    // The template the page showed when its dialog opened, when given: a
    // choice stored since then is not replaced unseen. No stored choice means
    // the page was built from the defaults, which this choice does not touch.
    const QString startName = QStringLiteral("startTemplate");
    // Presence is kept apart from the value so that an empty start still counts as one. A page
    // that showed no template and sends an empty "startTemplate" is checked like the others, while
    // a request without the item skips the check.
    const bool checksStart = hasQueryItem(startName);
    const QString start = queryItem(startName);
    storeInTransaction([&]() {
        const FileMetadata::Ptr stored = m_database->fileMetadataDao.findByFullPath(path);
        // Starts from a copy of the stored record, so that setting the content template keeps the
        // directory template and the rest of the row. A path without a record gets a new one.
        FileMetadata record = stored ? *stored : FileMetadata(path);
        if (content)
            record.setContentTemplate(choice);
        else
            record.setDirectoryTemplate(choice);
        m_database->fileMetadataDao.addOrUpdate(record);
    }, [&]() {
        if (!checksStart)
            return true;
        const FileMetadata::Ptr stored = m_database->fileMetadataDao.findByFullPath(path);
        const QString current = stored ? (content ? stored->contentTemplate() : stored->directoryTemplate()) : QString();
        // Another page storing this very choice meanwhile is no conflict.
        if (current.isEmpty() || current == start || current == choice)
            return true;
        QtLog::warning() << "HttpApiResponder::setTemplateChoice - refused a stale choice, " << itemName << "="
                         << choice << ", stored=" << current;
        // The reply carries the template now stored, so the page can show what the choice would
        // have replaced. Returning false afterwards signals that the request has been answered.
        replyWith("application/json",
                  QJsonDocument(SaveConflict::refusal(itemName, current)).toJson(QJsonDocument::Compact),
                  QtHttpResponse::Conflict);
        return false;
    });
}

QList<PageTemplateInfo> HttpApiResponder::loadContentTemplates() const
{
    return loadTemplatesByNameToken(CONTENT_TOKEN);
}

QList<PageTemplateInfo> HttpApiResponder::loadDirectoryTemplates() const
{
    return loadTemplatesByNameToken(DIRECTORY_TOKEN);
}

// Lists the templates whose path contains the token, in the order the database gives them, each
// with a preview joined from its blocks. Without a template list the result is empty.
QList<PageTemplateInfo> HttpApiResponder::loadTemplatesByNameToken(const QString &token) const
{
    QList<PageTemplateInfo> infos;
    const PageTemplate::ListPtr templates = m_database->pageTemplateDao.findTemplates();
    if (!templates)
        return infos;
    // Fetched once for all templates and looked up by template id below, instead of one query per
    // template.
    const auto blocksMap = m_database->pageTemplateDao.findBlocksMap();
    for (const auto &pageTemplate : *templates) {
        if (!pageTemplate || !pageTemplate->relativePath().contains(token))
            continue;
        PageTemplateInfo info;
        info.setRelativePath(pageTemplate->relativePath());
        info.setDisplayName(pageTemplate->displayName());
        // The preview shows the library's preview of each block, in order.
        QString preview;
        std::shared_ptr<std::vector<std::shared_ptr<PageTemplateBlock>>> blocks;
        if (blocksMap) {
            const auto found = blocksMap->find(pageTemplate->id());
            if (found != blocksMap->end())
                blocks = found->second;
        }
        // A template without blocks is still listed, with an empty preview. The conditional yields
        // a vector by value, which the loop keeps alive until it ends; the blocks in it are shared
        // pointers, so the copy is shallow.
        for (const auto &block : blocks ? *blocks : std::vector<std::shared_ptr<PageTemplateBlock>>()) {
            const QFileInfo file = SiteBlocks::getBlockFileInfo(block->blockName());
            // A block for which no file is found adds nothing to the preview, and the blocks after
            // it are still shown.
            if (!file.filePath().isEmpty())
                preview += SiteBlocks::loadBlockByPath(file.absoluteFilePath())->previewHtml();
        }
        info.setPreviewHtml(preview);
        infos.append(info);
    }
    return infos;
}

// Decides whether a relative path may be stored as a template of the given kind. An empty path
// means no choice and is accepted. Otherwise the path must equal a listed one exactly.
bool HttpApiResponder::isKnownTemplate(const QString &relativePath, bool content) const
{
    if (relativePath.isEmpty())
        return true;
    for (const PageTemplateInfo &info : content ? loadContentTemplates() : loadDirectoryTemplates()) {
        if (info.relativePath() == relativePath)
            return true;
    }
    // Templates named in the site's configuration count too, even when the database does not list
    // them. The runner may have no generator, and the generator no configuration; in both cases
    // the database list alone decides and the path is unknown.
    const ProjectSiteGenerator *generator = m_runner->siteGenerator();
    const auto config = generator ? generator->siteConfig() : nullptr;
    return config
        && (content ? config->contentTemplates() : config->directoryTemplates()).contains(relativePath);
}
