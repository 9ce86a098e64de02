// Designer calls on the blocks of page templates: the library, adding,
// moving, editing, replacing and deleting blocks, restoring removed elements.

#include "publisher/server/HttpApiResponder.h"

#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/designer/RemovableDataName.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/server/SaveConflict.h"
#include "publisher/site/SiteBlocks.h"
#include "utils/QtLog.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Linear search that skips null entries and gives the position of the first match, or -1 when the
// list is empty or has no such id. loadTemplateBlocks uses the result just as a test of
// membership.
int indexOfBlock(const PageTemplateBlock::List &blocks, int blockId)
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i] && blocks[i]->id() == blockId)
            return int(i);
    }
    return -1;
}
// Whether a page shows nothing of an element holding the value: none, an
// empty text, or a picture without an address (a removed cover is "none").
bool showsNothing(const QJsonValue &value)
{
    // Pictures are stored as an object, so they need their own test. One with the address NO_COVER
    // counts as empty because setData stores that word when a cover is saved without an address.
    if (value.isObject()) {
        const QString url = value.toObject().value(QStringLiteral("imageUrl")).toString().trimmed();
        return url.isEmpty() || url == ProjectContextBuilder::NO_COVER;
    }
    // Numbers, booleans and arrays fall through to false here, so even an empty array counts as
    // something shown.
    return value.isNull() || value.isUndefined() || (value.isString() && value.toString().trimmed().isEmpty());
}
} // namespace

// Turns the request body into a fresh block of the library. A null result means that the error
// reply has been sent already, so callers must return at once and not answer a second time.
std::shared_ptr<PageTemplateBlock> HttpApiResponder::blockFromBody()
{
    const QJsonDocument document = QJsonDocument::fromJson(body().toUtf8());
    // Text that does not parse gives a null document, which is no object either, so broken JSON
    // and a JSON array end in the same reply.
    if (!document.isObject()) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("the body is not block JSON"));
        return nullptr;
    }
    // The block parsed from the body lives just long enough to read its name. The name must pass
    // the library check before it is used to load anything.
    const QString blockName = PageTemplateBlock::fromJsonObject(document.object())->blockName();
    if (!DesignerInput::isLibraryBlockName(blockName)) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("no such block in the block library"));
        return nullptr;
    }
    // A block always comes from the library as it is there: a new row with the
    // library's HTML, whatever id or HTML the request names.
    return SiteBlocks::loadBlockByName(blockName);
}

// Fetches the blocks of a template and makes sure the wanted block is among them. On false the
// error reply has been sent; the list may still have been filled when the template exists but the
// block does not.
bool HttpApiResponder::loadTemplateBlocks(int templateId, int blockId, PageTemplateBlock::List *blocks)
{
    if (!findTemplateById(templateId)) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such page template"));
        return false;
    }
    // A lookup without a result is treated as a template without blocks, so it ends in the "no
    // such block" reply below and not in a null dereference.
    const auto stored = m_database->pageTemplateDao.findBlocksByTemplateId(templateId);
    *blocks = stored ? *stored : PageTemplateBlock::List();
    if (indexOfBlock(*blocks, blockId) < 0) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block in the page template"));
        return false;
    }
    return true;
}

// Passed to storeInTransaction as the check that goes with the work of moving, replacing and
// deleting. It compares the stored library name with the one the page showed, and on false it has
// already answered with a conflict. Callers read the query items beforehand and hand them in, with
// hasStart telling a missing name from an empty one.
bool HttpApiResponder::blockUnchanged(int blockId, bool hasStart, const QString &start, const QString &refusedWork)
{
    const auto stored = m_database->pageTemplateDao.findBlockById(blockId);
    // A block that has vanished reads as an empty name. With the start name "hero" and the row
    // deleted elsewhere, "" differs from "hero" and the call is refused as well.
    const QString current = stored ? stored->blockName() : QString();
    if (!hasStart || current == start)
        return true;
    QtLog::warning() << "HttpApiResponder::blockUnchanged - refused a call on a block replaced elsewhere, call="
                     << m_callName << ", blockId=" << blockId << ", stored=" << current;
    QJsonObject answer = SaveConflict::refusal(QStringLiteral("blockName"), current);
    // Inserting under an existing key of a QJsonObject overwrites it, so a given word such as
    // "moved" puts this text in place of any error text the refusal holds. replaceBlock passes an
    // empty word and keeps the refusal as SaveConflict builds it.
    if (!refusedWork.isEmpty())
        answer.insert(QStringLiteral("error"),
                      QStringLiteral("conflict: the block was replaced by another one elsewhere since this page was "
                                     "loaded; the call would act on the block put in its place, so nothing was %1")
                          .arg(refusedWork));
    replyWith("application/json", QJsonDocument(answer).toJson(QJsonDocument::Compact), QtHttpResponse::Conflict);
    return false;
}

// The counterpart of blockUnchanged for saving values: it reads the start name from the query
// itself and answers with other keys. setData runs it together with its check of the value. On
// false the conflict reply has been sent.
bool HttpApiResponder::blockStillShown(int blockId)
{
    // The library block the page showed as the block, when given: a value or
    // style for a block replaced elsewhere since then would be stored where
    // no page shows it.
    const QString startName = QStringLiteral("startBlockName");
    // Without a positive id or a start name there is nothing to compare, so callers that do not
    // send the name are let through.
    if (blockId <= 0 || !hasQueryItem(startName))
        return true;
    const auto stored = m_database->pageTemplateDao.findBlockById(blockId);
    const QString current = stored ? stored->blockName() : QString();
    if (current == queryItem(startName))
        return true;
    QtLog::warning() << "HttpApiResponder::blockStillShown - refused a change of a block replaced elsewhere, call="
                     << m_callName << ", blockId=" << blockId << ", stored=" << current;
    QJsonObject answer;
    answer.insert(QStringLiteral("error"),
                  QStringLiteral("the block was replaced by another one elsewhere since this page was loaded; the "
                                 "change would go into a block no page shows, so nothing was stored"));
    // This flag lets the page tell a replaced block from a changed value, which is refused with
    // the same HTTP status but with the answer of SaveConflict. The stored name beside it is empty
    // when the block no longer exists.
    answer.insert(QStringLiteral("blockReplaced"), true);
    answer.insert(QStringLiteral("storedBlockName"), current);
    replyWith("application/json", QJsonDocument(answer).toJson(QJsonDocument::Compact), QtHttpResponse::Conflict);
    return false;
}

// Loads each block from its path again on every call, so the answer follows the library's files
// and not the rows stored for a template.
void HttpApiResponder::getLibraryBlocks()
{
    QtLog::debug() << logPrefix("HttpApiResponder::getLibraryBlocks ");
    QJsonArray blocks;
    const SiteBlocks library;
    for (const QString &path : library.blockHtmlPaths())
        blocks.append(SiteBlocks::loadBlockByPath(path)->toJsonObject());
    replyWith("application/json", QJsonDocument(blocks).toJson(QJsonDocument::Compact));
}

// Checks the template first and the body second, both before the transaction, so a refused request
// writes nothing. The list handed to updateTemplateBlocks holds just the new block, whereas
// insertBlock and moveBlock hand over the full sequence.
void HttpApiResponder::createNewBlock()
{
    const int templateId = idItem(QStringLiteral("pageTemplateId"));
    QtLog::debug() << logPrefix("HttpApiResponder::createNewBlock ") << ", pageTemplateId=" << templateId
                   << ", jsonStr=" << body();
    if (!findTemplateById(templateId)) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such page template"));
        return;
    }
    const auto block = blockFromBody();
    if (!block)
        return;
    storeInTransaction([&]() {
        m_database->pageTemplateDao.updateTemplateBlocks(templateId, {block});
    });
}

void HttpApiResponder::insertBlockBefore()
{
    insertBlock(true);
}

void HttpApiResponder::insertBlockAfter()
{
    insertBlock(false);
}

// Builds the whole new sequence of blocks and stores it in one go. With the blocks 4, 7, 9 and the
// target 7, inserting before gives 4, new, 7, 9 and inserting after gives 4, 7, new, 9.
void HttpApiResponder::insertBlock(bool before)
{
    const int templateId = idItem(QStringLiteral("pageTemplateId"));
    const int targetBlockId = idItem(QStringLiteral("targetBlockId"));
    QtLog::debug() << logPrefix(before ? "HttpApiResponder::insertBlockBefore " : "HttpApiResponder::insertBlockAfter ")
                   << ", pageTemplateId=" << templateId << ", targetBlockId=" << targetBlockId
                   << ", jsonStr=" << body();
    PageTemplateBlock::List blocks;
    // This also guarantees that the target occurs in the list. Without it the loop below could
    // finish without placing the new block, and the request would seem to succeed.
    if (!loadTemplateBlocks(templateId, targetBlockId, &blocks))
        return;
    const auto newBlock = blockFromBody();
    if (!newBlock)
        return;
    PageTemplateBlock::List list;
    for (const auto &block : blocks) {
        // The target itself is pushed between the two tests, so the flag alone decides on which
        // side of it the new block lands. Exactly one of the two tests can hold for the target.
        const bool target = block->id() == targetBlockId;
        if (target && before)
            list.push_back(newBlock);
        list.push_back(block);
        if (target && !before)
            list.push_back(newBlock);
    }
    storeInTransaction([&]() {
        m_database->pageTemplateDao.updateTemplateBlocks(templateId, list);
    });
}

void HttpApiResponder::moveUpBlock()
{
    moveBlock(true);
}

void HttpApiResponder::moveDownBlock()
{
    moveBlock(false);
}

// Moves a block by one place, in two stages: the request is checked first, then the check and the
// exchange run through storeInTransaction. The second function given to it reloads the list that
// the first one walks, so the check has to run before the work.
void HttpApiResponder::moveBlock(bool up)
{
    const int templateId = idItem(QStringLiteral("pageTemplateId"));
    const int blockId = idItem(QStringLiteral("blockId"));
    QtLog::debug() << logPrefix(up ? "HttpApiResponder::moveUpBlock - path=" : "HttpApiResponder::moveDownBlock - path=")
                   << ", pageTemplateId=" << templateId << ", blockId=" << blockId;
    // The order of the template's blocks as the page that moves one shows
    // them, ids separated by commas, when given: a move from a page older than
    // the stored order would put the block somewhere the owner did not see.
    const QString orderName = QStringLiteral("blockOrder");
    // Kept apart from the parsed list because an order that was given but is empty must still be
    // compared, while a missing one must not.
    const bool checksOrder = hasQueryItem(orderName);
    QList<int> shownOrder;
    // A malformed order is refused before the database is read. Treating it as absent would
    // silently switch off the protection the page asked for.
    if (checksOrder && !parseBlockOrder(queryItem(orderName), &shownOrder)) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("blockOrder is not a list of block ids"));
        return;
    }
    // The library block the page shows as the moved one, when given.
    const QString startName = QStringLiteral("startBlockName");
    const bool checksStart = hasQueryItem(startName);
    const QString start = queryItem(startName);
    PageTemplateBlock::List blocks;
    // This first load serves to answer "not found" early. The list it fills is overwritten by the
    // check further down.
    if (!loadTemplateBlocks(templateId, blockId, &blocks))
        return;
    storeInTransaction([&]() {
        // Walk the blocks remembering the previous one; the moved block
        // changes places with its predecessor (up) or its successor (down).
        // The first block cannot go up, the last cannot go down.
        PageTemplateBlock::List list;
        std::shared_ptr<PageTemplateBlock> previous;
        for (const auto &block : blocks) {
            // Moving 9 up in 4, 7, 9 exchanges when the walk reaches 9, because the current block
            // is the moved one. Moving 4 down exchanges when the walk reaches 7, because the
            // previous block is the moved one. For the first block going up or the last going down
            // the condition never holds, and the same order is stored again.
            const bool exchange = previous && (up ? block->id() == blockId : previous->id() == blockId);
            if (exchange) {
                // The last entry of the list is the previous block at this point, so taking it off
                // and pushing both in reverse order swaps the two. Moving 9 up thus turns 4, 7
                // into 4, 9, 7.
                list.pop_back();
                list.push_back(block);
                list.push_back(previous);
            } else {
                list.push_back(block);
            }
            // Remembers the block just visited, not the last entry of the list. After moving 4
            // down the list ends with 4 but the previous block is 7, so the next step does not
            // match again and 4 goes down by one place and not to the end.
            previous = block;
        }
        m_database->pageTemplateDao.updateTemplateBlocks(templateId, list);
    }, [&]() {
        // The identity of the block is tested before the order. Each failing test sends its own
        // reply and returns, so a request never gets two answers.
        if (!blockUnchanged(blockId, checksStart, start, QStringLiteral("moved")))
            return false;
        // The blocks as the transaction finds them are the ones moved.
        const auto stored = m_database->pageTemplateDao.findBlocksByTemplateId(templateId);
        // Assigning to the captured list is what passes the fresh blocks on to the work above. A
        // local list here would leave the work moving blocks as they were before the transaction.
        blocks = stored ? *stored : PageTemplateBlock::List();
        QList<int> storedOrder;
        for (const auto &block : blocks)
            storedOrder.append(block->id());
        // The complete lists must be equal, so additions and deletions count as well as moves. A
        // page showing 4,7,9 is refused when the stored order is 4,9, even if the moved block is
        // 4.
        if (!checksOrder || storedOrder == shownOrder)
            return true;
        QtLog::warning() << "HttpApiResponder::moveBlock - refused a move from an older order, blockId=" << blockId;
        QStringList ids;
        for (const int id : qAsConst(storedOrder))
            ids << QString::number(id);
        QJsonObject answer;
        answer.insert(QStringLiteral("error"),
                      QStringLiteral("conflict: the blocks of this page were moved, added or deleted elsewhere since "
                                     "it was loaded; moving from the order it shows would put the block somewhere "
                                     "else, so nothing was moved"));
        answer.insert(QStringLiteral("conflict"), true);
        // The stored ids are joined in the form that parseBlockOrder accepts, for instance "4,9",
        // so the answer can be used as a blockOrder value.
        answer.insert(QStringLiteral("storedValue"), ids.join(QLatin1Char(',')));
        replyWith("application/json", QJsonDocument(answer).toJson(QJsonDocument::Compact), QtHttpResponse::Conflict);
        return false;
    });
}

// Accepts positive ids in plain decimal form, separated by single commas. On false the list may
// hold the ids read before the bad part, so callers must not use it then.
bool HttpApiResponder::parseBlockOrder(const QString &text, QList<int> *order)
{
    order->clear();
    // Splitting an empty text would yield one empty part and fail below. An empty order is valid
    // and stands for a template without blocks, so it can never equal a stored order that has one.
    if (text.isEmpty())
        return true;
    for (const QString &part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int id = part.toInt(&ok, 10);
        // Comparing with the number written out again rejects other spellings of the same id:
        // "007" and "+7" both parse to 7 but are not "7". A number too large for an int fails
        // already in toInt, and an empty part as in "4,,9" does too.
        if (!ok || id <= 0 || part != QString::number(id))
            return false;
        order->append(id);
    }
    return true;
}

// Sends the HTML stored with the block, which updateBlockCode may have changed, and not the one in
// the library.
void HttpApiResponder::getBlockCode()
{
    const int blockId = idItem(QStringLiteral("blockId"));
    QtLog::debug() << logPrefix("HttpApiResponder::getBlockCode - path=") << ", blockId=" << blockId;
    // Ids of zero or below skip the query and share the "not found" reply with unknown ids.
    const auto block = blockId > 0 ? m_database->pageTemplateDao.findBlockById(blockId) : nullptr;
    if (!block) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block"));
        return;
    }
    replyWith("text/html", block->blockHtml().toUtf8());
}

// Stores the request body as the block's HTML and leaves its library name alone, so blockUnchanged
// does not see such an edit as a replacement.
void HttpApiResponder::updateBlockCode()
{
    const int blockId = idItem(QStringLiteral("blockId"));
    const QString html = body();
    QtLog::debug() << logPrefix("HttpApiResponder::updateBlockCode ") << ", blockId=" << blockId
                   << ", blockHtml=" << html;
    const auto block = blockId > 0 ? m_database->pageTemplateDao.findBlockById(blockId) : nullptr;
    if (!block) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block"));
        return;
    }
    // Trimming serves this test alone; the HTML is stored with its surrounding white space. A
    // blank body is refused and does not empty the block.
    if (html.trimmed().isEmpty()) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("missing block HTML"));
        return;
    }
    storeInTransaction([&]() {
        block->setBlockHtml(html);
        m_database->pageTemplateDao.updateBlock(*block);
    });
}

// Puts another library block into an existing row. The target is looked up before the body is
// read, so an unknown id is answered with "not found" even when the body is bad too.
void HttpApiResponder::replaceBlock()
{
    const int targetBlockId = idItem(QStringLiteral("targetBlockId"));
    QtLog::debug() << logPrefix("HttpApiResponder::replaceBlock - path=") << ", targetBlockId=" << targetBlockId
                   << ", jsonStr=" << body();
    const auto target = targetBlockId > 0 ? m_database->pageTemplateDao.findBlockById(targetBlockId) : nullptr;
    if (!target) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block"));
        return;
    }
    const auto replacement = blockFromBody();
    if (!replacement)
        return;
    // The library block the page showed in its place, when given: a block
    // replaced elsewhere since then is not replaced again unseen.
    const QString startName = QStringLiteral("startBlockName");
    const bool checksStart = hasQueryItem(startName);
    const QString start = queryItem(startName);
    // The block keeps its id, template and position, and so its data and styles.
    storeInTransaction([&]() {
        // Name and HTML have to change together: the name is what blockUnchanged compares later,
        // and the HTML is what getBlockCode sends.
        target->setBlockName(replacement->blockName());
        target->setBlockHtml(replacement->blockHtml());
        m_database->pageTemplateDao.updateBlock(*target);
    }, [&]() { return blockUnchanged(targetBlockId, checksStart, start, QString()); });
}

// An id that is unknown from the start is "not found". A block that disappears after this test is
// caught by blockUnchanged as a conflict, provided the page named the block it showed.
void HttpApiResponder::deleteBlock()
{
    const int blockId = idItem(QStringLiteral("blockId"));
    QtLog::debug() << logPrefix("HttpApiResponder::deleteBlock - path=") << ", blockId=" << blockId;
    if (!blockExists(blockId)) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block"));
        return;
    }
    // The library block the page showed, when given: a block replaced
    // elsewhere since then is not deleted unseen.
    const QString startName = QStringLiteral("startBlockName");
    const bool checksStart = hasQueryItem(startName);
    const QString start = queryItem(startName);
    storeInTransaction([&]() {
        m_database->pageTemplateDao.removeBlockById(blockId);
    }, [&]() { return blockUnchanged(blockId, checksStart, start, QStringLiteral("deleted")); });
}

// Works in passes: validate every entry, look up what the scopes need, compare the start values,
// then write. One bad or changed entry therefore stops the whole request before an element is
// reset.
void HttpApiResponder::resetDeletedElements()
{
    const int blockId = idItem(QStringLiteral("blockId"));
    const QString dataJson = body();
    QtLog::debug() << logPrefix("HttpApiResponder::resetDeletedElements ") << ", blockId=" << blockId
                   << ", dataJson=" << dataJson;
    const QJsonDocument document = QJsonDocument::fromJson(dataJson.toUtf8());
    if (!document.isArray()) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("the body is not a list of removed elements"));
        return;
    }
    // These names are matched exactly, including case, unlike the scopes in getData and setData.
    const QStringList scopes = {SiteBlockData::SCOPE_TEMPLATE_GLOBAL, SiteBlockData::SCOPE_TEMPLATE_BLOCK,
                                SiteBlockData::SCOPE_PROJECT_METADATA, SiteBlockData::SCOPE_FILE_METADATA};
    bool needsBlock = false;
    bool needsDocument = false;
    // An entry may name the value the page shows ("startValue": null for an
    // element the page shows nothing of, as a removed one): an element changed
    // elsewhere since then is not reset unseen.
    QList<QJsonObject> started;
    for (const QJsonValue &entry : document.array()) {
        // An entry that is not an object becomes an empty one here, with an empty name and scope,
        // and has to pass the same test as the others.
        const QJsonObject object = entry.toObject();
        const QString scope = object.value(QStringLiteral("dataScope")).toString();
        // The presence of the key counts, not its value, since a null start value is a statement
        // of its own. Entries without the key are reset unconditionally.
        if (object.contains(SaveConflict::START_VALUE_KEY))
            started.append(object);
        if (!DesignerInput::isDataName(object.value(QStringLiteral("dataName")).toString()) || !scopes.contains(scope)) {
            replyError(QtHttpResponse::BadRequest, QStringLiteral("an element without a valid dataName and dataScope"));
            return;
        }
        // Collecting the needs over all entries means that the block and the document are demanded
        // just when an entry uses them. A list of global elements works without either.
        needsBlock = needsBlock || scope == SiteBlockData::SCOPE_TEMPLATE_BLOCK;
        needsDocument = needsDocument || scope == SiteBlockData::SCOPE_FILE_METADATA;
    }
    if (needsBlock && !blockExists(blockId)) {
        replyError(QtHttpResponse::NotFound, QStringLiteral("no such block"));
        return;
    }
    const QString path = needsDocument ? sourceFilePath() : QString();
    if (needsDocument && path.isEmpty()) {
        replyError(QtHttpResponse::BadRequest, QStringLiteral("missing sourceFile, or one outside the project"));
        return;
    }

    const SiteBlocks library;
    // Compares all the entries that carry a start value before the work writes anything. The first
    // mismatch sends the conflict and ends the check, so there is one reply however many elements
    // differ.
    const auto unchanged = [&]() {
        for (const QJsonObject &entry : qAsConst(started)) {
            const QString name = entry.value(QStringLiteral("dataName")).toString();
            const QJsonValue start = entry.value(SaveConflict::START_VALUE_KEY);
            const QJsonValue current =
                storedDataValue(blockId, name, entry.value(QStringLiteral("dataScope")).toString());
            // A null start value is compared by what is visible, not by equality. A removed cover
            // is stored with the address NO_COVER, so its value is an object and not null, yet it
            // matches a page that shows no cover.
            if (start.isNull() ? showsNothing(current) : SaveConflict::isUnchanged(current, start))
                continue;
            QtLog::warning() << "HttpApiResponder::resetDeletedElements - refused a reset of a changed element, "
                                "dataName=" << name;
            replyWith("application/json",
                      QJsonDocument(SaveConflict::refusal(name, current)).toJson(QJsonDocument::Compact),
                      QtHttpResponse::Conflict);
            return false;
        }
        return true;
    };
    storeInTransaction([&]() {
        for (const RemovableDataName &entry : RemovableDataNameList::fromJson(dataJson)) {
            switch (entry.dataScope()) {
            case SiteBlockData::TemplateGlobalScope: {
                // A name the library has no default for keeps its stored value.
                const QString json = library.templateDataJson(entry.dataName());
                // The default is written over the shared value. A value that a block holds of its
                // own under this name stays and still comes first in storedDataValue.
                if (!json.isNull())
                    m_database->pageTemplateDao.updateDefaultTemplateData(entry.dataName(), json);
                break;
            }
            case SiteBlockData::TemplateBlockScope:
                // With the block's own value gone, storedDataValue falls back to the shared
                // default for this name.
                m_database->pageTemplateDao.removeTemplateDataList(blockId, entry.dataName());
                break;
            case SiteBlockData::FileMetadataScope: {
                const FileMetadata::Ptr record = m_database->fileMetadataDao.findByFullPath(path);
                // A document without a record has nothing stored to clear, so no empty record is
                // created for it.
                if (!record)
                    break;
                const QString name = entry.dataName();
                // Emptying a field brings back its fallback: storedDataValue then answers with the
                // name of the system user for the author and with the default picture for the
                // avatar.
                if (name.compare(FILE_METADATA_KEY_AUTHOR_NAME, Qt::CaseInsensitive) == 0) {
                    record->setAuthorName(QString());
                } else if (name.compare(FILE_METADATA_KEY_AUTHOR_AVATAR, Qt::CaseInsensitive) == 0) {
                    record->setAuthorAvatar(QString());
                } else if (name.compare(FILE_METADATA_KEY_COVER_IMAGE, Qt::CaseInsensitive) == 0) {
                    // The address becomes empty and not NO_COVER. The two differ: NO_COVER records
                    // that the cover was removed, and resetting takes that mark away.
                    record->setCoverImageUrl(QString());
                    record->setCoverImageDesc(QString());
                } else {
                    // Leaves the switch, not just the chain of tests, so an unknown name skips the
                    // write below and the loop goes on with the next entry.
                    break;
                }
                m_database->fileMetadataDao.addOrUpdate(*record);
                break;
            }
            case SiteBlockData::ProjectMetadataScope:
                break;
            }
        }
    }, unchanged);
}
