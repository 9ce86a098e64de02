#pragma once

#include <QJsonObject>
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

    // The answer to a refused save: {"error": the message, "conflict": true,
    // "storedValue": the value stored now}, so that the page can offer the
    // stored value or save its own over it.
    static QJsonObject refusal(const QString &dataName, const QJsonValue &stored);
};
