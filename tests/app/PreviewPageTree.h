#pragma once

#include <QRegularExpression>
#include <QString>
#include <QWebFrame>

// A preview page's HTML with the nonce of its own scripts left out: each
// page written has a nonce of its own, and a page updated in place keeps the
// one it was loaded with.
inline QString previewPageWithoutNonce(QString html)
{
    static const QRegularExpression nonce(QStringLiteral("nonce-[0-9a-f]+'|nonce=\"[0-9a-f]+\""));
    return html.replace(nonce, QStringLiteral("nonce"));
}

// The preview page's title and tree, as a script reads them, without its
// nonce.
inline QString previewPageTree(QWebFrame *frame)
{
    return previewPageWithoutNonce(
        frame->evaluateJavaScript(QStringLiteral("document.title + '\\n' + document.documentElement.outerHTML"))
            .toString());
}
