#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Small PDF files for the PDF editor's tests: hand-made ones whose every byte
// is known, and real ones written by QPdfWriter.
namespace PdfTestFiles {

// A PDF with one classic table: object 1 is the catalog, object 2 the
// information dictionary, objects 3 on are the given bodies. Lines end with
// eol ("\n" or "\r\n"); the entries end with the matching two bytes.
inline QByteArray handMade(const QList<QByteArray> &bodies, const QByteArray &eol = "\n",
                           const QByteArray &catalog = "<<\n/Type /Catalog\n/Pages 3 0 R\n>>",
                           const QByteArray &info = "<<\n/Creator (old)\n/Producer (old)\n/CreationDate (D:20200101000000Z)\n>>")
{
    QList<QByteArray> objects = {catalog, info};
    objects += bodies;
    const QByteArray entryEol = eol == "\n" ? QByteArray(" \n") : eol;
    QByteArray pdf = "%PDF-1.4" + eol;
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj" + eol + objects.at(i) + eol + "endobj" + eol;
    }
    const int xref = pdf.size();
    pdf += "xref" + eol + "0 " + QByteArray::number(objects.size() + 1) + eol;
    pdf += "0000000000 65535 f" + entryEol;
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n" + entryEol;
    pdf += "trailer" + eol + "<<" + eol + "/Size " + QByteArray::number(objects.size() + 1) + eol
           + "/Info 2 0 R" + eol + "/Root 1 0 R" + eol + ">>" + eol;
    pdf += "startxref" + eol + QByteArray::number(xref) + eol + "%%EOF" + eol;
    return pdf;
}

// A page-tree root (object 3) listing pageCount pages, objects 4 on.
inline QList<QByteArray> flatPageTree(int pageCount)
{
    QByteArray kids;
    for (int i = 0; i < pageCount; ++i)
        kids += QByteArray::number(4 + i) + " 0 R ";
    QList<QByteArray> bodies = {"<<\n/Type /Pages\n/Kids [" + kids + "]\n/Count " + QByteArray::number(pageCount)
                                + "\n>>"};
    for (int i = 0; i < pageCount; ++i)
        bodies.append("<<\n/Type /Page\n/Parent 3 0 R\n/MediaBox [0 0 595 842]\n>>");
    return bodies;
}

// A file of pageCount pages written by QPdfWriter, each with a line of text.
inline bool writeQtPdf(const QString &path, int pageCount, int extraLinesPerPage = 0)
{
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Test writer"));
    writer.setTitle(QStringLiteral("Fixture (pages)"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 1; page <= pageCount; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(200, 200, QStringLiteral("Page %1").arg(page));
        for (int line = 0; line < extraLinesPerPage; ++line)
            painter.drawText(200, 400 + line * 20, QStringLiteral("Line %1 of page %2 with some words").arg(line).arg(page));
    }
    return painter.end();
}

// Runs a tool and gives its standard output; exitCode receives its status.
inline QByteArray runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// One field of pdfinfo's report ("Creator", "Pages", …), empty when missing.
inline QString infoField(const QString &path, const QString &field)
{
    const QByteArray output = runTool(QStringLiteral("pdfinfo"), {path});
    const QRegularExpression pattern(QStringLiteral("^%1:\\s*(.*)$").arg(field), QRegularExpression::MultilineOption);
    return pattern.match(QString::fromUtf8(output)).captured(1).trimmed();
}

// A word on a page as poppler's pdftotext reads it: its page (from 1), its
// box in points from the page's top left corner, and its text.
struct Word
{
    int page = 0;
    QRectF box;
    QString text;
};

// Every word of the file in reading order ("pdftotext -bbox"); pageSize,
// when given, receives the size of the first page in points.
inline QList<Word> words(const QString &path, QSizeF *pageSize = nullptr)
{
    const QString html = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    static const QRegularExpression item(QStringLiteral(
        "<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" "
        "xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<Word> found;
    int page = 0;
    for (auto it = item.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!match.captured(1).isEmpty()) {
            if (++page == 1 && pageSize)
                *pageSize = QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble());
            continue;
        }
        Word word;
        word.page = page;
        word.box = QRectF(QPointF(match.captured(3).toDouble(), match.captured(4).toDouble()),
                          QPointF(match.captured(5).toDouble(), match.captured(6).toDouble()));
        word.text = match.captured(7);
        found.append(word);
    }
    return found;
}

// The numbers of a right-to-left list (matched by number) in reading
// order, each checked to stand just right of its line's text; a number
// standing elsewhere is described in misplaced (empty when none is).
inline QStringList rightToLeftNumbers(const QList<Word> &words, const QRegularExpression &number,
                                      QString *misplaced)
{
    QStringList numbers;
    for (const Word &mark : words) {
        if (!number.match(mark.text).hasMatch())
            continue;
        numbers.append(QString(mark.text).remove(QLatin1Char('.')));
        qreal textRight = -1;
        for (const Word &word : words) {
            if (&word == &mark || word.page != mark.page || qAbs(word.box.center().y() - mark.box.center().y()) > 8)
                continue;
            textRight = qMax(textRight, word.box.right());
        }
        if (!misplaced->isEmpty())
            continue;
        if (textRight < 0)
            *misplaced = QStringLiteral("the number %1 without text on its line").arg(mark.text);
        else if (mark.box.left() < textRight - 1 || mark.box.left() - textRight > 24)
            *misplaced = QStringLiteral("the number %1 at x = %2, its line's text ends at %3")
                             .arg(mark.text)
                             .arg(mark.box.left())
                             .arg(textRight);
    }
    return numbers;
}

// A link annotation as qpdf reads it: its page (from 1), its rectangle in
// the page's PDF space, the named destination it jumps to, or the address
// its action opens.
struct Link
{
    int page = 0;
    QRectF rect;
    QString destination;
    QString uri;
};

inline QList<Link> links(const QString &path)
{
    const QJsonObject json = QJsonDocument::fromJson(runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), path})).object();
    QHash<QString, QJsonValue> objects;
    const QJsonArray parts = json.value(QStringLiteral("qpdf")).toArray();
    const QJsonObject all = parts.size() > 1 ? parts.at(1).toObject() : QJsonObject();
    for (auto it = all.begin(); it != all.end(); ++it)
        objects.insert(it.key().mid(4), it.value().toObject().value(QStringLiteral("value")));
    const auto resolved = [&objects](const QJsonValue &value) {
        return value.isString() && value.toString().endsWith(QLatin1String(" R")) ? objects.value(value.toString()) : value;
    };
    QList<Link> found;
    const QJsonArray pages = json.value(QStringLiteral("pages")).toArray();
    for (int i = 0; i < pages.size(); ++i) {
        const QJsonObject page = objects.value(pages.at(i).toObject().value(QStringLiteral("object")).toString()).toObject();
        for (const QJsonValue &reference : resolved(page.value(QStringLiteral("/Annots"))).toArray()) {
            const QJsonObject annotation = resolved(reference).toObject();
            if (annotation.value(QStringLiteral("/Subtype")).toString() != QLatin1String("/Link"))
                continue;
            Link link;
            link.page = i + 1;
            const QJsonArray rect = annotation.value(QStringLiteral("/Rect")).toArray();
            link.rect = QRectF(QPointF(rect.at(0).toDouble(), rect.at(1).toDouble()),
                               QPointF(rect.at(2).toDouble(), rect.at(3).toDouble()));
            link.destination = annotation.value(QStringLiteral("/Dest")).toString().mid(1);
            const QJsonObject action = resolved(annotation.value(QStringLiteral("/A"))).toObject();
            if (action.contains(QStringLiteral("/URI")))
                link.uri = action.value(QStringLiteral("/URI")).toString().mid(2);
            found.append(link);
        }
    }
    return found;
}

// The named destinations of the file as poppler's pdfinfo reads them: name
// to page (from 1) and height in the page's PDF space.
inline QHash<QString, QPair<int, double>> destinations(const QString &path)
{
    QHash<QString, QPair<int, double>> found;
    const QString listed = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-dests"), path}));
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+)\\s+\\[\\s*XYZ\\s+\\S+\\s+([-0-9.]+)[^\\]]*\\]\\s+\"(.*)\"\\s*$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(listed); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        found.insert(match.captured(3), {match.captured(1).toInt(), match.captured(2).toDouble()});
    }
    return found;
}

} // namespace PdfTestFiles
