#include "publisher/server/SaveConflict.h"

const QString SaveConflict::START_VALUE_KEY = QStringLiteral("startValue");

namespace {
// The text of a value as a page shows it; null for a value that is no text.
QString shownText(const QJsonValue &value, bool *isText)
{
    *isText = value.isString() || value.isNull() || value.isUndefined();
    return value.toString().simplified();
}
} // namespace

bool SaveConflict::isUnchanged(const QJsonValue &stored, const QJsonValue &start)
{
    bool storedIsText = false;
    bool startIsText = false;
    const QString storedText = shownText(stored, &storedIsText);
    const QString startText = shownText(start, &startIsText);
    if (storedIsText && startIsText)
        return storedText == startText;
    return stored == start;
}

QJsonObject SaveConflict::refusal(const QString &dataName, const QJsonValue &stored)
{
    QJsonObject answer;
    answer.insert(QStringLiteral("error"),
                  QStringLiteral("conflict: \"%1\" was changed elsewhere while this edit was open; this save would "
                                 "replace that change, so nothing was stored")
                      .arg(dataName));
    answer.insert(QStringLiteral("conflict"), true);
    answer.insert(QStringLiteral("storedValue"), stored.isUndefined() ? QJsonValue(QJsonValue::Null) : stored);
    return answer;
}
