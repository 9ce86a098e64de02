// Rich-text document with a very large picture: the PNG of 15,000 x 15,000
// pixels (a few hundred kilobytes) that a writer keeps in a note. Opens the
// document in an editor under the event loop and prints the longest time the
// GUI thread was kept from running until the picture shows, the time until
// it shows, and the peak resident memory of the process.
//
// Two sides, each in a process of its own (peak memory is per process):
//   old  the whole file handed to the text document, decoded at full size on
//        the GUI thread, as the rich-text editor did before;
//   new  the rich-text editor as it is: the picture read scaled to what the
//        page can show, on a pool thread, memory bounded.
//
//   richtextpicture_bench make FOLDER        writes FOLDER/big.png and FOLDER/notes.rtxt
//   richtextpicture_bench old|new FOLDER     one run, one line of figures
//   bench/richtextpicture_bench.sh           both sides alternately, several runs

#include "BenchEventLoop.h"
#include "BenchPrivateHome.h"
#include "app/richtext/RichTextDocumentEdit.h"
#include "tests/support/PngRowsWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextEdit>

#include <cstdio>
#include <sys/resource.h>

namespace {

const int SIDE = 15000;

// The editor of before: resources are the file's bytes, which the document
// decodes whole.
class WholeDecodeEdit : public QTextEdit
{
public:
    explicit WholeDecodeEdit(const QString &folder)
        : m_folder(folder)
    {
    }
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource)
            return QTextEdit::loadResource(type, name);
        QFile file(QDir(m_folder).filePath(name.toString()));
        return file.open(QIODevice::ReadOnly) ? QVariant(file.readAll()) : QVariant();
    }

private:
    QString m_folder;
};

double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

int make(const QString &folder)
{
    QDir().mkpath(folder);
    // Bands of colour with a fine pattern: compresses to a few hundred KB.
    const bool written = PngRowsWriter::write(QDir(folder).filePath(QStringLiteral("big.png")), SIDE, SIDE, false,
                                              [](int y, unsigned char *row) {
                                                  for (int x = 0; x < SIDE; ++x) {
                                                      row[x * 3] = uchar((y / 500) * 17);
                                                      row[x * 3 + 1] = uchar((x / 500) * 13);
                                                      row[x * 3 + 2] = uchar(((x ^ y) & 64) ? 200 : 90);
                                                  }
                                              });
    QFile document(QDir(folder).filePath(QStringLiteral("notes.rtxt")));
    if (!written || !document.open(QIODevice::WriteOnly))
        return 1;
    document.write("<p>A note with a map.</p>\n<p><img src=\"big.png\" width=\"600\" height=\"600\"></p>\n"
                   "<p>After the map.</p>\n");
    std::printf("made %s (%lld bytes)\n", qPrintable(QDir(folder).filePath(QStringLiteral("big.png"))),
                QFileInfo(QDir(folder).filePath(QStringLiteral("big.png"))).size());
    return 0;
}

int run(const QString &side, const QString &folder)
{
    const QString html = QString::fromUtf8([&folder] {
        QFile file(QDir(folder).filePath(QStringLiteral("notes.rtxt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }());
    const double baseMb = peakResidentMb();
    StallProbe probe;
    QElapsedTimer clock;
    bool shown = false;
    QWidget *editor = nullptr;
    probe.startCountingNow();
    clock.start();
    if (side == QLatin1String("old")) {
        auto *edit = new WholeDecodeEdit(folder);
        edit->resize(900, 700);
        edit->setHtml(html);
        edit->show();
        editor = edit;
        // The decode happens in the first layout and paint.
        shown = waitFor([edit] { return edit->isVisible() && !edit->document()->isEmpty(); }, 120000);
        settle(200);
    } else {
        auto *edit = new RichTextDocumentEdit();
        edit->resize(900, 700);
        edit->setFilePath(QDir(folder).filePath(QStringLiteral("notes.rtxt")));
        edit->setProjectPath(folder);
        bool read = false;
        QObject::connect(edit, &RichTextDocumentEdit::pictureRead, edit, [&read] { read = true; });
        edit->setFileHtml(html);
        edit->show();
        editor = edit;
        shown = waitFor([&read] { return read; }, 120000);
        settle(200);
    }
    const double elapsed = clock.elapsed();
    const double stall = probe.stop();
    std::printf("%s: shown=%s  picture shown after %.0f ms  longest GUI-thread stall %.0f ms  peak RSS %.0f MB "
                "(%.0f MB before opening)\n",
                qPrintable(side), shown ? "yes" : "NO", elapsed, stall, peakResidentMb(), baseMb);
    delete editor;
    return shown ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // The folder's own home: nothing of the user's is read or written.
    if (argc == 3)
        benchUsePrivateHome(QFile::decodeName(argv[2]) + QStringLiteral("/home"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: richtextpicture_bench make|old|new FOLDER\n");
        return 2;
    }
    if (args.at(1) == QLatin1String("make"))
        return make(args.at(2));
    return run(args.at(1), args.at(2));
}
