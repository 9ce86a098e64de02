/*
 * Gives access to the fields of a parsed request and can gather its body: after storeBody, the
 * pieces emitted through data() are appended to m_body.
 */
#include "utils/http/QtHttpRequest.h"

#include "utils/http/QtHttpConnection.h"

#include <QMetaEnum>

QtHttpRequest::QtHttpRequest(QtHttpConnection *connection)
    : QObject(nullptr)
    , m_connection(connection)
    , m_url(QStringLiteral("http://localhost/"))
{
}

QString QtHttpRequest::MethodToString(HttpMethod method)
{
    const char *name = QMetaEnum::fromType<HttpMethod>().valueToKey(method);
    return name ? QString::fromLatin1(name) : QString();
}

QString QtHttpRequest::path() const
{
    return m_url.path(QUrl::FullyDecoded);
}

QString QtHttpRequest::header(const QString &name) const
{
    // Only the asked name is lowered, so a key stored with capitals would not be found.
    return m_headers.value(name.toLower(), QString(""));
}

void QtHttpRequest::storeBody()
{
    // UniqueConnection makes a repeated call harmless; a second connection would append each piece
    // twice.
    connect(this, &QtHttpRequest::data, this, &QtHttpRequest::appendBody, Qt::UniqueConnection);
}

void QtHttpRequest::appendBody(QByteArray body)
{
    m_body.append(body);
}

QtHttpConnection *QtHttpRequest::connection() const
{
    return m_connection;
}
