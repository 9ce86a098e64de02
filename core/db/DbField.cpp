#include "core/db/DbField.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

bool DbField::value(const QSqlQuery &query, const QString &column, QVariant *out)
{
    const int index = query.record().indexOf(column);
    if (index < 0)
        return false;
    const QVariant v = query.value(index);
    if (!v.isValid() || v.isNull())
        return false;
    *out = v;
    return true;
}

int DbField::toInt(const QSqlQuery &query, const QString &column, int defaultValue)
{
    QVariant v;
    if (!value(query, column, &v))
        return defaultValue;
    bool ok = false;
    const int result = v.toInt(&ok);
    return ok ? result : defaultValue;
}

QString DbField::toString(const QSqlQuery &query, const QString &column, const QString &defaultValue)
{
    QVariant v;
    if (!value(query, column, &v))
        return defaultValue;
    return v.toString();
}

bool DbField::toBool(const QSqlQuery &query, const QString &column, bool defaultValue)
{
    QVariant v;
    if (!value(query, column, &v))
        return defaultValue;
    return v.toBool();
}

QDateTime DbField::toDateTime(const QSqlQuery &query, const QString &column, const QDateTime &defaultValue)
{
    QVariant v;
    if (!value(query, column, &v))
        return defaultValue;
    return v.toDateTime();
}
