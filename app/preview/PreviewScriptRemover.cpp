/*
 * Parses the HTML as UTF-8 and, depending on whether the parse may be shown, returns either the
 * markup written from its tree or the whole source escaped.
 */
#include "app/preview/PreviewScriptRemover.h"

#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewTreeWriter.h"
#include "utils/QtLog.h"

QString PreviewScriptRemover::withoutScripts(const QString &html, bool *asMarkup)
{
    const PreviewHtmlParse parse(html.toUtf8());
    if (asMarkup)
        *asMarkup = parse.shown();
    if (!parse.shown()) {
        QtLog::info() << "PreviewScriptRemover - the document nests too deeply or costs too much to read (outcome "
                      << int(parse.outcome()) << "), it is shown as text";
        return html.toHtmlEscaped();
    }
    return PreviewTreeWriter::write(parse);
}
