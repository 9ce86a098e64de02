#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Log forms of request addresses. Addresses can carry secrets (pre-signed
// storage signatures in the query, login ids in the path, user and password),
// so nothing writes a raw request address to a log.
class UrlRedaction
{
public:
    using Filter = std::function<QString(const QUrl &)>;

    // The address without user information and fragment, each query value
    // replaced by "***" (the keys stay, so the log still tells calls apart).
    static QString forLog(const QUrl &url);

    // The text with every spelling of the address that the network layer may
    // have put into it replaced by the given log form.
    static QString scrubText(const QString &text, const QUrl &url, const QString &logForm);

    // Masks the path segment that follows each of the given path markers
    // ("login_status/") in an already redacted address text.
    static QString maskSegmentAfter(const QString &logForm, const QString &marker);

    static const QString MASK;
};
