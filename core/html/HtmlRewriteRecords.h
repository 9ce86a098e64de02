#pragma once

#include <QList>
#include <QString>
#include <QVector>

// Records of the HTML rewriting operations: one record per matched element,
// collected first and applied afterwards from the last to the first.

struct HtmlRewriteRecord
{
    int start = -1;      // offset of the match in the input
    QString matchedText; // the whole match; its length is what gets replaced
};

// Replaces each record's match by its markup, last record first.
template<typename Record, typename ToHtml>
QString applyRewriteRecords(const QString &html, const QVector<Record> &records, ToHtml toHtml)
{
    // Records found by one forward scan lie in ascending, separate ranges: the
    // result is then built in one pass, in time linear in the text (replacing
    // in place from the last record would move the text's tail once per record).
    bool ordered = true;
    int end = 0;
    for (const Record &record : records) {
        if (record.start < 0)
            continue;
        if (record.start < end) {
            ordered = false;
            break;
        }
        end = record.start + record.matchedText.size();
    }
    if (!ordered) {
        QString result = html;
        for (int i = records.size() - 1; i >= 0; --i) {
            const Record &record = records.at(i);
            if (record.start < 0)
                continue;
            result.replace(record.start, record.matchedText.size(), toHtml(record));
        }
        return result;
    }
    QString result;
    result.reserve(html.size() + html.size() / 4);
    int copied = 0;
    for (const Record &record : records) {
        if (record.start < 0)
            continue;
        result.append(QStringView(html).mid(copied, record.start - copied));
        result.append(toHtml(record));
        copied = record.start + record.matchedText.size();
    }
    result.append(QStringView(html).mid(copied));
    return result;
}

template<typename Record>
QString applyRewriteRecords(const QString &html, const QVector<Record> &records)
{
    return applyRewriteRecords(html, records, [](const Record &r) { return r.toHtml(); });
}

// A heading wrapped for the preview styles.
struct PreviewHeading : HtmlRewriteRecord
{
    int level = 0;
    QString content;
    QString toHtml() const;
};

// A task-list item of the preview.
struct PreviewTaskItem : HtmlRewriteRecord
{
    QString checkbox;
    QString text;
    bool endsAtLineBreak = false;
    QString toHtml() const;
};

// A link or image whose target becomes an absolute file URL.
struct PreviewLinkInfo : HtmlRewriteRecord
{
    bool isImage = false;
    QString newTarget;
    QString toHtml() const;
};

// An image rebuilt as a figure from the settings in its alternative text.
struct ExtendedImageTag : HtmlRewriteRecord
{
    QString src;
    QString srcset;
    QString caption;
    bool showCaption = false;
    QString align;
    QString width;
    QString height;
    QString toHtml() const;
};

// An image tag of the export pipeline, rewritten as a simplified tag.
struct ImageInfo : HtmlRewriteRecord
{
    QString relativeSrc;
    QString absoluteSrc;
    QString alt;
    int width = 0;
    int height = 0;
    QString toHtml(bool useAbsoluteSrc) const;
};

// A local image tag whose source becomes a data URL.
struct ImageForDataUri : HtmlRewriteRecord
{
    QString path;
    QString dataUrl;
    QString toHtml() const;
};

struct HtmlListItem;

// One <ul> or <ol> element rebuilt for the rich-text engine of the PDF export.
struct HtmlList
{
    int start = -1; // offset of the opening tag; -1 means no list
    int end = -1;   // offset just behind the closing tag
    bool ordered = false;
    // An ordered list's first number as written ("<ol start=7>"), 1 when it
    // has none. The rich-text engine counts every list from 1: a list that
    // starts elsewhere writes its numbers itself.
    int firstNumber = 1;
    QList<HtmlListItem> items;
    QString toHtml() const;
};

struct HtmlListItem
{
    // The item's opening tag as written; an ordered list writes it back
    // (footnotes are items with an id).
    QString openingTag = QStringLiteral("<li>");
    QString text;
    bool isTask = false;
    bool checked = false;
    HtmlList nestedList;
    QString toHtml(bool ordered) const;
    // The item with its number written beside it, as a bullet is.
    QString toNumberedHtml(qint64 number, int numberWidth) const;
};

// A table of a rich-text document, marked when it is a two-column block.
struct TableInfo
{
    int start = -1;
    QString tableHtml;
    QList<int> cellWidths;
    QString cssClass;
    QString toHtml() const;
};
