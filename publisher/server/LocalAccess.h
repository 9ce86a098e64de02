#pragma once

#include <QString>

class QtHttpRequest;

// Who may talk to the local site server. Only this machine's browser pages
// of the server itself: the Host must name the loopback address or
// "localhost" with the server's port, a browser Origin must be the server's
// own, and calls that change state or stop the server carry the per-run
// token, which the server hands to its own pages.
class LocalAccess
{
public:
    // The header that carries the per-run token.
    static const char *const TOKEN_HEADER;

    // The token of this run: QUILLORY_RUN_TOKEN from the parent process, else
    // one made at random, the same for the life of the process.
    static QString runToken();

    // "127.0.0.1:<port>" or "localhost:<port>" (the name in any case).
    static bool isLocalHost(const QString &hostHeader, quint16 port);
    // "http://127.0.0.1:<port>" or "http://localhost:<port>"; an absent
    // Origin (not a browser, or a same-origin navigation) passes.
    static bool isOwnOrigin(const QString &origin, quint16 port);
    // A browser request made on behalf of another site (Origin, Referer or
    // Sec-Fetch-Site say so).
    static bool isForeignRequest(const QtHttpRequest &request, quint16 port);
    static bool hasRunToken(const QtHttpRequest &request);
    // The page with this run's token put into the empty token value of its
    // designer settings (the token header's name followed by an empty
    // "api_token"), HTML-escaped like the other values there. Pages are
    // written without the token, so that no file on disk holds it; the
    // server puts it in as it sends a page. A page without the empty value
    // comes back unchanged.
    static QByteArray withRunToken(const QByteArray &page);
};
