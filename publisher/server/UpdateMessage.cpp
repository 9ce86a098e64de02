/*
 * Builds the JSON text of a live-reload message, or of a bare version number, on one line without
 * blanks.
 */
#include "publisher/server/UpdateMessage.h"

#include <QJsonDocument>
#include <QJsonObject>

QString UpdateMessage::toJson() const
{
    // A JSON object keeps its keys sorted.
    QJsonObject object;
    object.insert(QStringLiteral("filePath"), m_filePath);
    object.insert(QStringLiteral("modified"), m_modified);
    object.insert(QStringLiteral("renamed"), m_renamed);
    object.insert(QStringLiteral("renamedTo"), m_renamedTo);
    object.insert(QStringLiteral("deleted"), m_deleted);
    // An infinite or NaN ratio would be written as null.
    object.insert(QStringLiteral("scrollRatio"), m_scrollRatio);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString UpdateMessage::versionJson(qint64 version)
{
    // As text the number keeps every digit; read as a double it is exact only up to 2^53.
    const QJsonObject object{{QStringLiteral("version"), QString::number(version)}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
