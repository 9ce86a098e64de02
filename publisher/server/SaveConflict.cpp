/*
 * Decides whether a save may overwrite a stored JSON value that may have changed since the edit
 * began, and builds the answer for a refused save. The single-value comparison underlies the rest:
 * maySave applies it to one value, changedNames to the members of objects. Nothing here stores
 * anything or keeps state; the caller acts on the results.
 */
#include "publisher/server/SaveConflict.h"

const QString SaveConflict::START_VALUE_KEY = QStringLiteral("startValue");
const QString SaveConflict::EARLIER_VALUES_KEY = QStringLiteral("earlierValues");

namespace {
// The text of a value as a page shows it; null for a value that is no text.
QString shownText(const QJsonValue &value, bool *isText)
{
    *isText = value.isString() || value.isNull() || value.isUndefined();
    // Whitespace runs become one space and the ends are trimmed, so "a  b\n" equals "a b".
    return value.toString().simplified();
}
} // namespace

bool SaveConflict::isUnchanged(const QJsonValue &stored, const QJsonValue &start)
{
    bool storedIsText = false;
    bool startIsText = false;
    const QString storedText = shownText(stored, &storedIsText);
    const QString startText = shownText(start, &startIsText);
    // Null, missing and blank text count as equal; when either side is a number, bool, array or
    // object, the exact comparison below decides, so 5 differs from "5".
    if (storedIsText && startIsText)
        return storedText == startText;
    return stored == start;
}

bool SaveConflict::isUnchanged(const QJsonValue &stored, const QJsonValue &start, const QJsonArray &earlier)
{
    if (isUnchanged(stored, start))
        return true;
    for (const QJsonValue &value : earlier) {
        if (isUnchanged(stored, value))
            return true;
    }
    return false;
}

bool SaveConflict::maySave(const QJsonValue &stored, const QJsonValue &start, const QJsonValue &saved,
                           const QJsonArray &earlier)
{
    // A stored value that already equals the saved one passes too, since saving it again loses
    // nothing.
    return isUnchanged(stored, start, earlier) || isUnchanged(stored, saved);
}

QStringList SaveConflict::changedNames(const QJsonObject &stored, const QJsonObject &start, const QJsonObject &saved)
{
    QStringList changed;
    for (const QString &name : changedNames(stored, start)) {
        // Drops names where both sides arrived at the same value.
        if (!isUnchanged(stored.value(name), saved.value(name)))
            changed << name;
    }
    return changed;
}

QStringList SaveConflict::changedNames(const QJsonObject &stored, const QJsonObject &start)
{
    // Keys of both objects, so members added or removed since the start are compared too, the
    // absent side as undefined.
    QStringList names = stored.keys() + start.keys();
    names.removeDuplicates();
    names.sort();
    QStringList changed;
    for (const QString &name : qAsConst(names)) {
        if (!isUnchanged(stored.value(name), start.value(name)))
            changed << name;
    }
    return changed;
}

QJsonObject SaveConflict::refusal(const QStringList &names, const QJsonValue &stored)
{
    // The separator carries the inner quotes, the message the outer ones: a and b give "a", "b".
    QJsonObject answer = refusal(names.join(QLatin1String("\", \"")), stored);
    if (names.size() > 1) {
        const QString error = answer.value(QStringLiteral("error")).toString();
        answer.insert(QStringLiteral("error"),
                      QString(error).replace(QLatin1String("\" was changed"), QLatin1String("\" were changed")));
    }
    return answer;
}

QJsonObject SaveConflict::refusal(const QString &dataName, const QJsonValue &stored)
{
    QJsonObject answer;
    answer.insert(QStringLiteral("error"),
                  QStringLiteral("conflict: \"%1\" was changed elsewhere while this edit was open; this save would "
                                 "replace that change, so nothing was stored")
                      .arg(dataName));
    answer.insert(QStringLiteral("conflict"), true);
    // Inserting undefined would remove the key, so a missing value is sent as null.
    answer.insert(QStringLiteral("storedValue"), stored.isUndefined() ? QJsonValue(QJsonValue::Null) : stored);
    return answer;
}
