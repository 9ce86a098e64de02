#pragma once

#include "utils/PdfTestFiles.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// A document of tables that paper and pictures have no room for as they
// stand: a table in a list item, a table nested in a cell, a table with a
// picture wider than the page in a cell, and a table that fits. Each cell
// starts with a short word of its own (read back from PDFs) after a square
// mark of a colour of its own (found in pictures), then a long word that
// makes the cell wide.
namespace TableOfTables {

inline QStringList tableWords(const QString &prefix, int count)
{
    QStringList words;
    for (int i = 1; i <= count; ++i)
        words << prefix + QString::number(i);
    return words;
}

// The cell words of each table.
inline QStringList listWords() { return tableWords(QStringLiteral("l"), 12); }
inline QStringList nestedWords() { return tableWords(QStringLiteral("n"), 6); }
inline QStringList outerWords() { return tableWords(QStringLiteral("o"), 2); }
inline QStringList pictureWords() { return tableWords(QStringLiteral("q"), 2); }
inline QStringList fittingWords() { return tableWords(QStringLiteral("f"), 6); }

inline QStringList allWords()
{
    return listWords() + nestedWords() + outerWords() + pictureWords() + fittingWords();
}

// A colour of its own for each cell word, far from grey and from the
// others.
inline QColor markColour(const QString &word)
{
    const int index = allWords().indexOf(word);
    return QColor::fromHsv((index * 37) % 360, 255, 150 + (index % 4) * 30);
}

inline QString cell(const QString &word, bool longWord = true)
{
    return QStringLiteral("<span style=\"display:inline-block;width:8px;height:8px;background:%1\"></span> %2%3")
        .arg(markColour(word).name(), word, longWord ? QStringLiteral(" abcdefghijklmno") : QString());
}

inline QString markdownRow(const QStringList &cells)
{
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
}

inline QString markdownRule(int columns)
{
    QStringList rule;
    for (int i = 0; i < columns; ++i)
        rule << QStringLiteral("---");
    return markdownRow(rule);
}

// The table that fits, alone.
inline QString fittingTable()
{
    const QStringList words = fittingWords();
    QStringList first;
    QStringList second;
    for (int i = 0; i < 3; ++i) {
        first << cell(words.at(i), false);
        second << cell(words.at(i + 3), false);
    }
    return markdownRow(first) + markdownRule(3) + markdownRow(second);
}

// The whole document; a picture "wide.png" (writeWidePicture) beside it.
inline QString markdown()
{
    QString text = QStringLiteral("# Tables\n\nBefore the tables.\n\n- A list item with a table:\n\n");
    QStringList listCells;
    for (const QString &word : listWords())
        listCells << cell(word);
    QStringList headings;
    for (int i = 1; i <= listCells.size(); ++i)
        headings << QStringLiteral("H%1").arg(i);
    text += QStringLiteral("  ") + markdownRow(headings) + QStringLiteral("  ") + markdownRule(headings.size())
            + QStringLiteral("  ") + markdownRow(listCells) + QLatin1Char('\n');

    QString inner = QStringLiteral("<table><tr>");
    for (const QString &word : nestedWords())
        inner += QStringLiteral("<td>") + cell(word) + QStringLiteral("</td>");
    inner += QStringLiteral("</tr></table>");
    text += QStringLiteral("<table><tr><td>") + cell(outerWords().at(0), false) + inner + QStringLiteral("</td><td>")
            + cell(outerWords().at(1)) + QStringLiteral("</td></tr></table>\n\n");

    text += markdownRow({QStringLiteral("Picture"), QStringLiteral("Second"), QStringLiteral("Third")})
            + markdownRule(3)
            + markdownRow({QStringLiteral("![wide](wide.png)"), cell(pictureWords().at(0)), cell(pictureWords().at(1))})
            + QLatin1Char('\n');

    text += fittingTable() + QStringLiteral("\nAfter the tables.\n");
    return text;
}

// The document with the table that fits alone, as the reference of how it
// is laid out.
inline QString fittingMarkdown()
{
    return QStringLiteral("# Tables\n\nBefore the tables.\n\n") + fittingTable()
           + QStringLiteral("\nAfter the tables.\n");
}

inline bool writeWidePicture(const QString &folder)
{
    QImage picture(1400, 80, QImage::Format_RGB32);
    picture.fill(QColor(120, 120, 120));
    return picture.save(QDir(folder).filePath(QStringLiteral("wide.png")), "PNG");
}

// What is wrong with the words of a PDF of the document: a cell word
// missing or off the page's text (marginPt in from each side), or two words
// drawn over each other. Empty when nothing is.
inline QString pdfFault(const QList<PdfTestFiles::Word> &words, const QSizeF &pageSize, qreal marginPt)
{
    QMap<QString, int> found;
    for (const PdfTestFiles::Word &word : words) {
        if (word.box.left() < marginPt - 1 || word.box.right() > pageSize.width() - marginPt + 1)
            return QStringLiteral("%1 at %2 to %3, off the page's text").arg(word.text).arg(word.box.left()).arg(word.box.right());
        ++found[word.text];
    }
    for (const QString &word : allWords()) {
        if (!found.contains(word))
            return QStringLiteral("%1 is not in the file").arg(word);
    }
    for (int i = 0; i < words.size(); ++i) {
        for (int j = i + 1; j < words.size(); ++j) {
            if (words.at(i).page != words.at(j).page)
                continue;
            const QRectF overlap = words.at(i).box.intersected(words.at(j).box);
            if (overlap.width() > 1 && overlap.height() > 1)
                return QStringLiteral("%1 drawn over %2").arg(words.at(i).text, words.at(j).text);
        }
    }
    return QString();
}

// Where the words of the table that fits stand: left edge and height.
inline QMap<QString, QPair<qreal, qreal>> fittingPlaces(const QList<PdfTestFiles::Word> &words)
{
    QMap<QString, QPair<qreal, qreal>> places;
    for (const PdfTestFiles::Word &word : words) {
        if (fittingWords().contains(word.text))
            places.insert(word.text, {word.box.left(), word.box.height()});
    }
    return places;
}

// The pixels of each cell's mark in a picture, and the left edge of each.
inline QMap<QString, QPair<int, int>> pictureMarks(const QImage &picture)
{
    QMap<QRgb, QString> byColour;
    for (const QString &word : allWords())
        byColour.insert(markColour(word).rgb(), word);
    QMap<QString, QPair<int, int>> marks;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const auto it = byColour.constFind(picture.pixel(x, y) | 0xff000000u);
            if (it == byColour.constEnd())
                continue;
            QPair<int, int> &mark = marks[it.value()];
            mark.second = mark.first == 0 ? x : qMin(mark.second, x);
            ++mark.first;
        }
    }
    return marks;
}

} // namespace TableOfTables
