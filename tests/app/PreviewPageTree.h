#pragma once

#include <QRegularExpression>
#include <QString>
#include <QWebFrame>

// The preview page's title and tree, as a script reads them, with the nonce
// of its own scripts left out: each page written has a nonce of its own, and
// a page updated in place keeps the one it was loaded with.
inline QString previewPageTree(QWebFrame *frame)
{
    static const QRegularExpression nonce(QStringLiteral("nonce-[0-9a-f]+'|nonce=\"[0-9a-f]+\""));
    return frame->evaluateJavaScript(QStringLiteral("document.title + '\\n' + document.documentElement.outerHTML"))
        .toString()
        .replace(nonce, QStringLiteral("nonce"));
}
