#pragma once

#include "utils/PdfTestFiles.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Page breaks as writers put them into a document's HTML, and the check that
// a PDF file breaks where they ask: the word after each break first on its
// page, no page without body text.
namespace PageBreakForms {

struct Form
{
    const char *name;
    // Between the text before and the text after; "AFTER" empty when the
    // break ends the document.
    QString markup;
    bool atTheEnd;
};

inline QList<Form> forms()
{
    return {
        {"empty div, break after", QStringLiteral("<div style=\"page-break-after: always\"></div>"), false},
        {"empty div, break before", QStringLiteral("<div style=\"page-break-before: always\"></div>"), false},
        {"div holding a no-break space", QStringLiteral("<div style=\"page-break-after: always\">&nbsp;</div>"), false},
        {"empty paragraph", QStringLiteral("<p style=\"page-break-after: always\"></p>"), false},
        {"filled paragraph", QStringLiteral("<p style=\"page-break-after: always\">secfilled</p>"), false},
        {"break-after: page", QStringLiteral("<div style=\"break-after: page\"></div>"), false},
        {"break-before: page", QStringLiteral("<div style=\"break-before: page\"></div>"), false},
        {"two at the end", QStringLiteral("<div style=\"page-break-after: always\"></div>\n"
                                          "<div style=\"page-break-after: always\"></div>"), true},
    };
}

// The document of a form: a paragraph, the break, a paragraph (none after a
// break at the end).
inline QString document(const Form &form)
{
    QString text = QStringLiteral("# Breaks\n\nsecbefore text of the first page.\n\n") + form.markup
                   + QStringLiteral("\n\n");
    if (!form.atTheEnd)
        text += QStringLiteral("secafter text of the second page.\n\nseclast line.\n");
    return text;
}

// Empty when the file breaks as the form asks; else what is wrong.
inline QString check(const QString &pdf, const Form &form)
{
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    const int pages = PdfTestFiles::infoField(pdf, QStringLiteral("Pages")).toInt();
    QList<int> bodyPages;
    int afterPage = 0;
    int beforePage = 0;
    QList<qreal> tops;
    for (const PdfTestFiles::Word &word : words) {
        if (word.text.startsWith(QLatin1String("sec")) && !bodyPages.contains(word.page))
            bodyPages.append(word.page);
        if (word.text == QLatin1String("secafter"))
            afterPage = word.page;
        if (word.text == QLatin1String("secbefore") || word.text == QLatin1String("secfilled"))
            beforePage = qMax(beforePage, word.page);
    }
    const int expectedPages = form.atTheEnd ? 1 : 2;
    if (pages != expectedPages || bodyPages.size() != pages)
        return QStringLiteral("%1 pages, body text on %2").arg(pages).arg(bodyPages.size());
    if (beforePage != 1)
        return QStringLiteral("the text before the break on page %1").arg(beforePage);
    if (form.atTheEnd)
        return QString();
    if (afterPage != 2)
        return QStringLiteral("the text after the break on page %1").arg(afterPage);
    // It opens its page: no body word stands above it there.
    for (const PdfTestFiles::Word &word : words) {
        if (word.text == QLatin1String("secafter")) {
            for (const PdfTestFiles::Word &other : words) {
                if (other.page == 2 && other.box.bottom() < word.box.top() && other.text != QLatin1String("Breaks"))
                    return QStringLiteral("\"%1\" above the text after the break").arg(other.text);
            }
        }
    }
    return QString();
}

} // namespace PageBreakForms
