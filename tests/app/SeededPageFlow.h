/*
 * Generates Markdown whose words are numbered in reading order, and judges a PDF's page layout by
 * finding those numbers again. A test calls make(), writes the pictures to the folder where the
 * Markdown's relative links resolve, converts the text, and passes the PDF to check() with the
 * same Document. That Document is the link between the steps: its blocks tell which run of words
 * belongs to which heading, paragraph or list item. The check settles word count and order first,
 * because the later steps find a block's words by position alone.
 */
#pragma once

#include "utils/PdfTestFiles.h"

#include <QDir>
#include <QHash>
#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

// Documents of headings, paragraphs, list items and pictures in a seeded
// mix, and the check of a PDF file made of one, read back by poppler: every
// word once and in order, no heading on a page without the start of what
// follows it, no paragraph of four lines or more with one line alone on a
// page, every picture drawn once, on one page.
namespace SeededPageFlow {

struct Block
{
    bool heading = false;
    // Zero for a picture, so a running sum over the blocks gives the index of each block's first
    // word.
    int words = 0;
    // A picture's index, or -1.
    int picture = -1;
};

struct Document
{
    QString markdown;
    QVector<Block> blocks;
    QVector<QSize> pictures;
    // Words handed out so far, which is also the number of the next one.
    int words = 0;
};

inline QString pictureName(int picture)
{
    return QStringLiteral("seeded%1.png").arg(picture);
}

inline Document make(quint32 seed, int blocks = 70)
{
    // All choices draw from this one generator, so a seed gives the same document again. Adding,
    // removing or reordering a draw changes everything generated after it.
    QRandomGenerator random(seed);
    Document document;
    document.markdown = QStringLiteral("# Seeded\n\n");
    const auto words = [&document](int count) {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << QStringLiteral("w%1x").arg(document.words++);
        return list.join(QLatin1Char(' '));
    };
    for (int b = 0; b < blocks; ++b) {
        // Of the ten values, 0 and 1 give a heading, 2 to 6 a paragraph, 7 and 8 a list item, and
        // 9 a picture. Paragraphs get from 13 * 1 - 3 = 10 to 13 * 9 - 3 = 114 words.
        const int kind = random.bounded(10);
        Block block;
        const int before = document.words;
        if (kind < 2) {
            block.heading = true;
            document.markdown += QStringLiteral("## ") + words(2) + QStringLiteral("\n\n");
        } else if (kind < 7) {
            // One line to nine, of about thirteen words.
            document.markdown += words(13 * (1 + random.bounded(9)) - 3) + QStringLiteral("\n\n");
        } else if (kind < 9) {
            document.markdown += (kind == 7 ? QStringLiteral("- ") : QStringLiteral("7. ")) + words(3 + random.bounded(30))
                                 + QStringLiteral("\n\n");
        } else {
            // Read before the append, so it is the index the new picture will have. The third
            // picture has index 2 and a height from 500 to 2199.
            block.picture = document.pictures.size();
            document.pictures.append(QSize(600, 300 + 100 * document.pictures.size() + random.bounded(1700)));
            document.markdown += QStringLiteral("![p](%1)\n\n").arg(pictureName(block.picture));
        }
        block.words = document.words - before;
        document.blocks.append(block);
    }
    return document;
}

// Writes the document's pictures into folder.
inline bool writePictures(const Document &document, const QString &folder)
{
    // Stops at the first picture that cannot be saved; those already written stay in the folder.
    for (int i = 0; i < document.pictures.size(); ++i) {
        QImage picture(document.pictures.at(i), QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        if (!picture.save(QDir(folder).filePath(pictureName(i))))
            return false;
    }
    return true;
}

// Empty when the file keeps every promise; else the first it breaks.
inline QString check(const QString &pdf, const Document &document)
{
    QList<PdfTestFiles::Word> read;
    // Keeps the numbered words only: the title and the list markers do not have the form "w0x".
    for (const PdfTestFiles::Word &found : PdfTestFiles::words(pdf)) {
        if (found.text.startsWith(QLatin1Char('w')) && found.text.endsWith(QLatin1Char('x')))
            read.append(found);
    }
    if (read.size() != document.words)
        return QStringLiteral("%1 words read of %2").arg(read.size()).arg(document.words);
    for (int i = 0; i < read.size(); ++i) {
        if (read.at(i).text != QStringLiteral("w%1x").arg(i))
            return QStringLiteral("%1 read where w%2x was written").arg(read.at(i).text).arg(i);
    }
    const QStringList listed = QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdfimages"),
                                                                       {QStringLiteral("-list"), pdf}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVector<int> picturePages;
    for (const QSize &size : document.pictures) {
        QStringList drawn;
        // The first two lines are the table's header. Column 0 is the page, columns 3 and 4 are
        // width and height, by which a picture is recognised.
        for (const QString &line : listed.mid(2)) {
            const QStringList columns = line.simplified().split(QLatin1Char(' '));
            if (columns.size() >= 14 && columns.at(3) == QString::number(size.width())
                && columns.at(4) == QString::number(size.height()))
                drawn.append(columns.at(0));
        }
        if (drawn.size() != 1)
            return QStringLiteral("the picture of %1 drawn on pages %2").arg(size.height()).arg(drawn.join(QLatin1Char(',')));
        picturePages.append(drawn.first().toInt());
    }
    // The page each block starts on.
    QVector<int> firstPages;
    int at = 0;
    for (const Block &block : document.blocks) {
        // With the word count already matched, this index stays in range, since every block but a
        // picture has at least two words.
        firstPages.append(block.picture >= 0 ? picturePages.at(block.picture) : read.at(at).page);
        at += block.words;
    }
    at = 0;
    for (int b = 0; b < document.blocks.size(); ++b) {
        const Block &block = document.blocks.at(b);
        const QList<PdfTestFiles::Word> own = read.mid(at, block.words);
        at += block.words;
        if (block.picture >= 0)
            continue;
        if (block.heading) {
            int next = b + 1;
            // Skips directly following headings, so each heading of a run must share the page of
            // the first other block after the run. Headings that end the document have nothing to
            // be kept with.
            while (next < document.blocks.size() && document.blocks.at(next).heading)
                ++next;
            if (next < document.blocks.size() && firstPages.at(next) != own.last().page)
                return QStringLiteral("the heading %1 on page %2, what follows it on %3")
                    .arg(own.first().text)
                    .arg(own.last().page)
                    .arg(firstPages.at(next));
            continue;
        }
        QHash<int, QSet<int>> linesOnPage;
        // Words whose tops round to the same value count as one line. Sets are kept per page, so
        // equal heights on two pages remain two lines.
        for (const PdfTestFiles::Word &word : own)
            linesOnPage[word.page].insert(qRound(word.box.top()));
        int lines = 0;
        for (auto it = linesOnPage.cbegin(); it != linesOnPage.cend(); ++it)
            lines += it.value().size();
        if (lines < 4)
            continue;
        // Five lines split 3 and 2 pass, while 4 and 1 are reported. A block of three lines split
        // 2 and 1 was already skipped above.
        for (auto it = linesOnPage.cbegin(); it != linesOnPage.cend(); ++it) {
            if (it.value().size() < 2)
                return QStringLiteral("the block of %1 lines from %2 has one on page %3")
                    .arg(lines)
                    .arg(own.first().text)
                    .arg(it.key());
        }
    }
    return QString();
}

} // namespace SeededPageFlow
