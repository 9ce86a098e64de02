#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QJsonValue>
#include <QString>

// A save of the designer may name the value its edit started from, next to
// the block data it stores: {"dataType", "dataScope", "dataValue",
// "startValue"}. When the stored value is no longer that one, somebody else
// (another page, another program) changed it while the edit was open, and the
// save is refused instead of replacing their value unseen. A save without
// "startValue" is stored as it always was.
class SaveConflict
{
public:
    // The member of a set-data body that holds the value the edit started from.
    static const QString START_VALUE_KEY;

    // Whether the stored value is still the one the edit started from. Texts
    // are compared as a page shows them (the designer reads them from the
    // page): a run of white space counts as one blank, white space at either
    // end and a missing value count as nothing. Other values (pictures,
    // lists) must be equal as JSON.
    static bool isUnchanged(const QJsonValue &stored, const QJsonValue &start);

    // The member of a set-data body that lists the texts of this page's
    // earlier saves of the same value that were still under way when this
    // one was sent (a page that is left sends its last save at once, without
    // waiting for the one before). The stored value being one of them counts
    // as unchanged too: it is this page's own save, not somebody else's.
    static const QString EARLIER_VALUES_KEY;
    static bool isUnchanged(const QJsonValue &stored, const QJsonValue &start, const QJsonArray &earlier);

    // Whether a save of the value saved may go: the stored value is unchanged
    // as above, or already the value saved (another page stored the same
    // meanwhile: storing it again replaces nothing), compared the same way.
    static bool maySave(const QJsonValue &stored, const QJsonValue &start, const QJsonValue &saved,
                        const QJsonArray &earlier = QJsonArray());

    // The names of the values of a record of several (the site settings, the
    // fields of an element's style) whose stored value is no longer the one
    // the dialog started from, each compared as above; a name missing on
    // one side counts as an empty value.
    static QStringList changedNames(const QJsonObject &stored, const QJsonObject &start);
    // The same, leaving out the names whose stored value is already the one
    // the save stores (saved, by name).
    static QStringList changedNames(const QJsonObject &stored, const QJsonObject &start, const QJsonObject &saved);

    // The answer to a refused save: {"error": the message, "conflict": true,
    // "storedValue": the value stored now}, so that the page can offer the
    // stored value or save its own over it.
    static QJsonObject refusal(const QString &dataName, const QJsonValue &stored);
    // The same for a record of several values: names every changed one.
    static QJsonObject refusal(const QStringList &names, const QJsonValue &stored);
};
