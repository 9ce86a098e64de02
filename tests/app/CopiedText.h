#pragma once

#include "utils/PdfTestFiles.h"

#include <QList>
#include <QString>
#include <QStringList>

// The text a reader copies or searches out of an exported PDF file: the
// paragraphs whose copied text is checked in every way of making one, and
// the text the file's pages give, as poppler's pdftotext reads it.
namespace CopiedText {

struct Paragraph
{
    // The name of its test row.
    const char *name;
    QString text;
};

// Chinese and Japanese whose ideographs share their glyphs with radical
// signs in the font, radical signs the document writes itself, Arabic, and
// Arabic written in its presentation forms.
inline QList<Paragraph> paragraphs()
{
    return {
        {"Chinese", QStringLiteral("中文的日本人在大山口看月亮。一人大月木水火山口女子手心日文")},
        {"Japanese", QStringLiteral("日本の女子は山口で木と水と火を見た。一人大月木水火山口女子手心日文")},
        {"radicals written", QStringLiteral("部首の\u2F47と\u2F42。")},
        {"Arabic", QString::fromUtf8("كتب الطالب رسالة طويلة إلى صديقه")},
        {"Arabic presentation forms written", QString::fromUtf8("\uFEFB \uFEEB\uFEEC")},
    };
}

// The text of the file's page (from 1) as it is copied; of every page, in
// order, when page is 0.
inline QString ofPage(const QString &pdf, int page = 0)
{
    QStringList arguments;
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    arguments << pdf << QStringLiteral("-");
    return QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdftotext"), arguments));
}

} // namespace CopiedText
