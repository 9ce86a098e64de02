// The real program under a window manager that pings it (WmPingProbe), with
// documents whose preview costs the most: a picture of 15,000 x 15,000 pixels
// (PNG, JPEG, BMP), a storm of 3,000 animated, blurred spans, 848 KB of
// unclosed paragraphs and list items, and a page that asks to be loaded again
// at once.
//
//   xvfb-run -n NUM -s "-screen 0 1600x1000x24" build-release/bin/window_previewcases_bench \
//       [--program BIN]... [--seconds N] [--shots DIR] [--work DIR] [png|jpeg|bmp|storm|long|refresh]...
//
// For each case and program (alternately; default: the quillory beside the
// bench) it starts the program in a home folder of its own whose project has
// the case's document open as the current tab, waits until the window's title
// names it, and then for N seconds (default 15) prints the longest wait of the
// window's answers from the title on ("shown") and in the second half of the
// span ("steady"), the processor time the program took in that half, the
// peak resident memory and the resident memory at the end. For the pictures
// it then closes the tab (Ctrl+W) and prints the resident memory 3 s later.
// Last, it asks the program to stop (SIGTERM) and prints how long it took to
// end (killed after 10 s). --shots saves a picture of the screen at the end
// of each span. Goals: steady and shown under 200 ms (300 ms for the long
// page), memory bounded, stopped within 10 s.

#include "WmPingProbe.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "tests/support/PngRowsWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <jpeglib.h>
#include <signal.h>
#include <unistd.h>

namespace {

const int SIDE = 15000;

// Bands of colour with a fine pattern, as the rich-text picture bench has.
void fillRow(int y, unsigned char *row)
{
    for (int x = 0; x < SIDE; ++x) {
        row[x * 3] = uchar((y / 500) * 17);
        row[x * 3 + 1] = uchar((x / 500) * 13);
        row[x * 3 + 2] = uchar(((x ^ y) & 64) ? 200 : 90);
    }
}

bool writeJpeg(const QString &path)
{
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = SIDE;
    info.image_height = SIDE;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 80, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(SIDE) * 3);
    for (int y = 0; y < SIDE; ++y) {
        fillRow(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return true;
}

// An uncompressed 24-bit BMP, bottom row first.
bool writeBmp(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const quint32 rowBytes = (SIDE * 3 + 3) & ~3u;
    const quint32 imageBytes = rowBytes * SIDE;
    QByteArray header(54, '\0');
    auto put32 = [&header](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = char((value >> (8 * i)) & 0xff);
    };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, SIDE);
    put32(22, SIDE);
    header[26] = 1;
    header[28] = 24;
    put32(34, imageBytes);
    file.write(header);
    std::vector<unsigned char> rgb(size_t(SIDE) * 3);
    QByteArray row(int(rowBytes), '\0');
    for (int y = SIDE - 1; y >= 0; --y) {
        fillRow(y, rgb.data());
        for (int x = 0; x < SIDE; ++x) {
            row[x * 3] = char(rgb[size_t(x) * 3 + 2]);
            row[x * 3 + 1] = char(rgb[size_t(x) * 3 + 1]);
            row[x * 3 + 2] = char(rgb[size_t(x) * 3]);
        }
        if (file.write(row) != row.size())
            return false;
    }
    return true;
}

QByteArray stormDocument()
{
    QByteArray text = "# Storm\n\n<style>\n@keyframes storm { from { transform: rotate(0deg); } "
                      "to { transform: rotate(360deg); } }\n"
                      ".s { display: inline-block; animation: storm 1s linear infinite; filter: blur(2px); }\n"
                      "</style>\n\n<div>\n";
    for (int i = 0; i < 3000; ++i)
        text += "<span class=\"s\">w" + QByteArray::number(i % 100) + "</span>\n";
    return text + "</div>\n";
}

QByteArray longDocument()
{
    QByteArray text = "<p>A long page of paragraphs and list items, none of them closed.\n";
    for (int i = 0; text.size() < 848 * 1024; ++i) {
        text += "<p>Paragraph " + QByteArray::number(i) + " says a few words about the garden and its paths.\n";
        text += "<li>Item " + QByteArray::number(i) + " of a list that never ends\n";
    }
    return text;
}

QByteArray refreshDocument()
{
    return "# Refreshing\n\n<meta http-equiv=\"refresh\" content=\"0\">\n\nThis page asks to be loaded again at once.\n";
}

// The case's document in the project, made once.
QString documentOf(const QString &project, const QString &name)
{
    const QDir dir(project);
    const QString document = dir.filePath(name + QStringLiteral(".md"));
    if (QFileInfo::exists(document))
        return document;
    QByteArray text;
    bool made = true;
    if (name == QLatin1String("png")) {
        made = PngRowsWriter::write(dir.filePath(QStringLiteral("big.png")), SIDE, SIDE, false, fillRow);
        text = "# A big PNG\n\n![map](big.png)\n\nAfter the map.\n";
    } else if (name == QLatin1String("jpeg")) {
        made = writeJpeg(dir.filePath(QStringLiteral("big.jpg")));
        text = "# A big JPEG\n\n![map](big.jpg)\n\nAfter the map.\n";
    } else if (name == QLatin1String("bmp")) {
        made = writeBmp(dir.filePath(QStringLiteral("big.bmp")));
        text = "# A big BMP\n\n![map](big.bmp)\n\nAfter the map.\n";
    } else if (name == QLatin1String("storm")) {
        text = stormDocument();
    } else if (name == QLatin1String("long")) {
        text = longDocument();
    } else if (name == QLatin1String("refresh")) {
        text = refreshDocument();
    } else {
        return QString();
    }
    QFile file(document);
    if (!made || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return QString();
    return document;
}

// The program's records as it finds them at its start: the project open,
// the document its current tab.
void seedHome(const QString &home, const QString &project, const QString &document)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    AppConfigDatabase database(AppConfigDatabase::DB_NAME);
    Project record(project);
    record.setName(QFileInfo(project).fileName());
    record.setOpened(true);
    record.setRecent(true);
    database.projectDao.insert(record);
    ProjectFile file(document);
    file.setName(QFileInfo(document).fileName());
    file.setOpened(true);
    file.setRecent(true);
    file.setEditing(true);
    database.projectFileDao.insert(file);
}

QString statusField(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return QString::fromLatin1(line.mid(int(qstrlen(field))).trimmed());
    }
    return QString();
}

double statusMb(qint64 pid, const char *field)
{
    return statusField(pid, field).split(QLatin1Char(' ')).value(0).toDouble() / 1024.0;
}

// User and system time of the process, in milliseconds.
double cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

QString windowName(uint32_t window)
{
    QProcess name;
    name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)});
    name.waitForFinished(5000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

void runCase(const QString &program, const QString &label, const QString &name, const QString &project,
             int seconds, const QString &shots)
{
    const QString document = documentOf(project, name);
    if (document.isEmpty()) {
        std::printf("%s %s: the document could not be made\n", qPrintable(label), qPrintable(name));
        return;
    }
    QTemporaryDir home(QDir::temp().filePath(QStringLiteral("qy-cases-XXXXXX")));
    seedHome(home.path(), project, document);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    // A runtime folder of its own: the single-instance channel of another
    // Quillory of this user (a test, another run) is not this one's.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // A session bus where nothing answers: no keyring, tray or file manager.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setStandardOutputFile(home.filePath(QStringLiteral("quillory.out")));
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(program, QStringList());
    if (!run.waitForStarted()) {
        std::printf("%s %s: %s does not start\n", qPrintable(label), qPrintable(name), qPrintable(program));
        return;
    }
    const qint64 pid = run.processId();
    const QString title = QFileInfo(document).fileName();
    uint32_t window = 0;
    QElapsedTimer waited;
    waited.start();
    // The largest window is the main one; its title names the current tab.
    while (waited.elapsed() < 120000 && run.state() == QProcess::Running) {
        window = WmPingProbe::findWindowOfProcess(pid);
        if (window && windowName(window).contains(title))
            break;
        window = 0;
        QThread::msleep(100);
    }
    if (!window) {
        std::printf("%s %s: no window titled %s\n", qPrintable(label), qPrintable(name), qPrintable(title));
        ::kill(pid_t(pid), SIGKILL);
        run.waitForFinished(10000);
        return;
    }
    WmPingProbe probe(window);
    if (!probe.isValid()) {
        std::printf("%s %s: the window does not answer\n", qPrintable(label), qPrintable(name));
        ::kill(pid_t(pid), SIGKILL);
        run.waitForFinished(10000);
        return;
    }
    probe.start();
    QThread::msleep(quint64(seconds) * 500);
    const double shownHalf = probe.current().longestMs;
    probe.start();
    const double cpuBefore = cpuMs(pid);
    QThread::msleep(quint64(seconds) * 500);
    const WmPingProbe::Span steady = probe.current();
    const double cpu = cpuMs(pid) - cpuBefore;
    const double shown = qMax(shownHalf, steady.longestMs);
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           QDir(shots).filePath(QStringLiteral("%1-%2.png").arg(name, label))});
    }
    std::printf("%-8s %-7s shown_longest_ms=%.0f steady_longest_ms=%.0f steady_cpu=%.0f%% peak_mb=%.0f rss_mb=%.0f",
                qPrintable(label), qPrintable(name), shown, steady.longestMs, 100.0 * cpu / (seconds * 500.0),
                statusMb(pid, "VmHWM:"), statusMb(pid, "VmRSS:"));
    if (name == QLatin1String("png") || name == QLatin1String("jpeg") || name == QLatin1String("bmp")) {
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("--window"), QString::number(window),
                           QStringLiteral("ctrl+w")});
        QThread::msleep(3000);
        std::printf(" closed_rss_mb=%.0f", statusMb(pid, "VmRSS:"));
    }
    std::fflush(stdout);
    QElapsedTimer stopping;
    stopping.start();
    ::kill(pid_t(pid), SIGTERM);
    const bool ended = run.waitForFinished(10000);
    if (!ended) {
        ::kill(pid_t(pid), SIGKILL);
        run.waitForFinished(10000);
        std::printf(" stopped=no (killed after 10 s)\n");
    } else {
        std::printf(" stopped_ms=%lld exit=%d\n", stopping.elapsed(), run.exitCode());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program's own names: the records are written where it reads them.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillory"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QStringList programs;
    QStringList cases;
    QString shots;
    QString work;
    int seconds = 15;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--program") && i + 1 < arguments.size())
            programs.append(arguments.at(++i));
        else if (argument == QLatin1String("--seconds") && i + 1 < arguments.size())
            seconds = qMax(2, arguments.at(++i).toInt());
        else if (argument == QLatin1String("--shots") && i + 1 < arguments.size())
            shots = arguments.at(++i);
        else if (argument == QLatin1String("--work") && i + 1 < arguments.size())
            work = arguments.at(++i);
        else
            cases.append(argument);
    }
    if (programs.isEmpty())
        programs.append(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillory")));
    if (cases.isEmpty())
        cases = QStringList{QStringLiteral("png"),  QStringLiteral("jpeg"), QStringLiteral("bmp"),
                            QStringLiteral("storm"), QStringLiteral("long"), QStringLiteral("refresh")};
    // The pictures are large: made once in the work folder and kept there
    // when it is given.
    QTemporaryDir temporary(QDir::temp().filePath(QStringLiteral("qy-cases-work-XXXXXX")));
    const QString project = QDir(work.isEmpty() ? temporary.path() : work).filePath(QStringLiteral("Cases"));
    QDir().mkpath(project);
    for (const QString &name : cases) {
        for (int i = 0; i < programs.size(); ++i) {
            const QString label = programs.size() == 1 ? QStringLiteral("ours") : QStringLiteral("prog%1").arg(i + 1);
            runCase(programs.at(i), label, name, project, seconds, shots);
        }
    }
    for (int i = 0; i < programs.size() && programs.size() > 1; ++i)
        std::printf("prog%d = %s\n", i + 1, qPrintable(programs.at(i)));
    return 0;
}
