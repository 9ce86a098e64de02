// The working copy of the sample project that the README's run command
// opens: made from the sample at the first run, and kept at every run after
// it, with what the writer wrote into it.

#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

// Runs the step of the run command that prepares the copy, as the run
// command runs it, and returns the copy's path (empty on failure).
QString scPrepareSample(const QString &buildDir, QString *errors)
{
    QProcess script;
    script.setWorkingDirectory(QStringLiteral(QUILLORY_SOURCE_DIR));
    script.start(QStringLiteral("bash"), {QStringLiteral("scripts/prepare-sample.sh"), buildDir});
    if (!script.waitForFinished(60000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
        *errors = QString::fromUtf8(script.readAllStandardError());
        return QString();
    }
    *errors = QString::fromUtf8(script.readAllStandardError());
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

QByteArray scRead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSampleCopy : public QObject
{
    Q_OBJECT

private slots:
    void writingInTheCopySurvivesTheNextRun();
};

void TestSampleCopy::writingInTheCopySurvivesTheNextRun()
{
    const QString buildDir = TestEnvironment::makeTempDir(QStringLiteral("build-run"));
    const QString original = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal/Welcome.md");
    const QByteArray sampleText = scRead(original);
    QVERIFY(!sampleText.isEmpty());

    // The first run copies the sample.
    QString errors;
    const QString copy = scPrepareSample(buildDir, &errors);
    QVERIFY2(!copy.isEmpty(), qPrintable(errors));
    QCOMPARE(copy, buildDir + QStringLiteral("/sample-project/Garden Journal"));
    const QString welcome = copy + QStringLiteral("/Welcome.md");
    QCOMPARE(scRead(welcome), sampleText);
    QVERIFY(QFileInfo::exists(copy + QStringLiteral("/Letter.rtxt")));

    // The newcomer writes a line into the document that opened, and a new
    // document beside it.
    const QByteArray written = sampleText + "\nA line I wrote myself.\n";
    QVERIFY(TestEnvironment::writeFile(welcome, written));
    QVERIFY(TestEnvironment::writeFile(copy + QStringLiteral("/Mine.md"), "# Mine\n"));

    // The next run opens the same copy, with both.
    QCOMPARE(scPrepareSample(buildDir, &errors), copy);
    QVERIFY2(errors.contains(QStringLiteral("earlier run")), qPrintable(errors));
    QCOMPARE(scRead(welcome), written);
    QCOMPARE(scRead(copy + QStringLiteral("/Mine.md")), QByteArray("# Mine\n"));
    // The sample in the repository is as it was.
    QCOMPARE(scRead(original), sampleText);
    QVERIFY(!QFileInfo::exists(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal/Mine.md")));
}

QUILLORY_TEST_MAIN_CORE(TestSampleCopy)
#include "tst_samplecopy.moc"
