#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>

// Times in the JSON form of the records: milliseconds since the epoch.
namespace JsonTime {

// An invalid time (never) is written as null.
inline QJsonValue toJson(const QDateTime &time)
{
    if (!time.isValid())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(static_cast<double>(time.toMSecsSinceEpoch()));
}

// Reads the key when the object has it: a number or a decimal text of
// milliseconds gives that local time, null gives an invalid time, anything
// else keeps the current value.
inline void read(const QJsonObject &json, const QString &key, QDateTime *time)
{
    if (!json.contains(key))
        return;
    const QJsonValue value = json.value(key);
    if (value.isNull()) {
        *time = QDateTime();
    } else if (value.isDouble()) {
        // A number no 64-bit count of milliseconds can hold (a damaged file)
        // keeps the current value instead of an undefined conversion.
        const double ms = value.toDouble();
        if (std::isfinite(ms) && std::fabs(ms) < 9.0e18)
            *time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms));
    } else if (value.isString()) {
        bool ok = false;
        const qint64 ms = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            *time = QDateTime::fromMSecsSinceEpoch(ms);
    }
}

} // namespace JsonTime
