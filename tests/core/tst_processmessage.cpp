/*
 * Checks the line protocol by which a process reports progress on its standard output, from
 * writing to reading. ProcessMessage turns a message into one line of JSON and back, and HeldLines
 * delays written lines so that they leave together. ProcessLineReader takes output in chunks of
 * any size, keeps an unfinished line until the rest arrives, and passes on the messages among
 * other text. Writing is held to exact bytes, while reading has to cope with foreign or damaged
 * lines without failing.
 */
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"
#include "core/process/ProcessLineReader.h"
#include "core/process/ProcessMessage.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

QByteArray captureStdout(const std::function<void()> &function)
{
    return captureStdoutBytes(function);
}

} // namespace

class TstProcessMessage : public QObject
{
    Q_OBJECT

private slots:
    void writesExactLine_data();
    void writesExactLine();
    void escapedMessageStaysOneLine();
    void lineIsWhatTheLibraryWrites_data();
    void lineIsWhatTheLibraryWrites();
    void heldLinesLeaveTogetherInOrder();
    void readsTolerantly_data();
    void readsTolerantly();
    void readerJoinsLinesSplitAcrossChunks();
    void readerDropsPlainOutputAndTrimsLineEnds();
    void readerFinishesUnterminatedLastLine();
};

// The members come in alphabetical order without blanks, and one line feed ends the line.
// logDone() takes no percentage, so its rows expect 0.
void TstProcessMessage::writesExactLine_data()
{
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("progress at 0") << false << 0 << "Processing site assets..."
                                   << QByteArray("{\"done\":false,\"message\":\"Processing site assets...\","
                                                 "\"progressPercent\":0}\n");
    QTest::newRow("progress at 25") << false << 25 << "Processing project documents..."
                                    << QByteArray("{\"done\":false,\"message\":\"Processing project documents...\","
                                                  "\"progressPercent\":25}\n");
    QTest::newRow("done") << true << 0 << "Project folder doesn't exist"
                          << QByteArray("{\"done\":true,\"message\":\"Project folder doesn't exist\","
                                        "\"progressPercent\":0}\n");
    QTest::newRow("done with empty message") << true << 0 << ""
                                             << QByteArray("{\"done\":true,\"message\":\"\",\"progressPercent\":0}\n");
}

void TstProcessMessage::writesExactLine()
{
    QFETCH(bool, done);
    QFETCH(int, percent);
    QFETCH(QString, message);
    QFETCH(QByteArray, expected);

    const QByteArray written = captureStdout([&]() {
        if (done) {
            ProcessMessage::logDone(message);
        } else {
            ProcessMessage::logProgress(percent, message);
        }
    });
    QCOMPARE(written, expected);

    // trimmed() removes the line feed, and the rest has to read back as the same message.
    const ProcessMessage back = ProcessMessage::fromJson(QString::fromUtf8(written).trimmed());
    QCOMPARE(back.done(), done);
    QCOMPARE(back.progressPercent(), percent);
    QCOMPARE(back.message(), message);
    // A message counts as valid only when its text is not empty. The row with the empty message is
    // therefore written normally but reads back as invalid.
    QCOMPARE(back.isValid(), !message.isEmpty());
}

// Lines logged while a HeldLines object exists wait in the innermost one. Flushing an inner object
// must send the waiting outer lines first, or "b" would overtake the older "a".
void TstProcessMessage::heldLinesLeaveTogetherInOrder()
{
    const QByteArray a("{\"done\":false,\"message\":\"a\",\"progressPercent\":1}\n");
    const QByteArray b("{\"done\":false,\"message\":\"b\",\"progressPercent\":2}\n");
    const QByteArray c("{\"done\":true,\"message\":\"c\",\"progressPercent\":0}\n");
    QByteArray beforeFlush;
    QByteArray afterFlush;
    const QByteArray written = captureStdout([&]() {
        ProcessMessage::HeldLines outer;
        ProcessMessage::logProgress(1, QStringLiteral("a"));
        {
            ProcessMessage::HeldLines inner;
            ProcessMessage::logProgress(2, QStringLiteral("b"));
            std::fflush(stdout);
            // Each digit is one isEmpty() result, the outer one first. "00" means that both still
            // hold a line, even though stdio was flushed just before; "11" after the flush means
            // that both have let go.
            beforeFlush = QByteArray::number(outer.isEmpty()) + QByteArray::number(inner.isEmpty());
            inner.flush();
            afterFlush = QByteArray::number(outer.isEmpty()) + QByteArray::number(inner.isEmpty());
        }
        // The inner object is gone, so this line is held by the outer one. It leaves at the latest
        // when that object is destroyed at the end of the lambda, while the output is still
        // captured.
        ProcessMessage::logDone(QStringLiteral("c"));
    });
    QCOMPARE(beforeFlush, QByteArray("00"));
    // The inner lines went out after the outer ones written before them.
    QCOMPARE(afterFlush, QByteArray("11"));
    QCOMPARE(written, a + b + c);
}

// The reader splits its input at line feeds, so a line feed inside the message must be written as
// an escape. A raw one would break the message into two useless lines.
void TstProcessMessage::escapedMessageStaysOneLine()
{
    const QString message = QStringLiteral("say \"hi\" C:\\dir\nnext\tline \u00e9\u2192");
    const QByteArray written = captureStdout([&]() { ProcessMessage::logProgress(50, message); });

    QVERIFY(written.endsWith('\n'));
    QCOMPARE(written.count('\n'), 1);
    QVERIFY(!written.contains('\r'));
    QVERIFY(!written.contains('\t'));
    QVERIFY(written.contains("\\\"hi\\\""));
    // In the written bytes each backslash is doubled: C:\dir goes out as C:\\dir, and the C++
    // literal doubles both once more.
    QVERIFY(written.contains("C:\\\\dir"));
    // Non-ASCII text travels as UTF-8, not as escapes.
    QVERIFY(written.contains(QStringLiteral("\u00e9\u2192").toUtf8()));

    const ProcessMessage back = ProcessMessage::fromJson(QString::fromUtf8(written.chopped(1)));
    QCOMPARE(back.message(), message);
    QCOMPARE(back.progressPercent(), 50);
    QVERIFY(!back.done());
}

// Picks the places where JSON writers tend to differ: control characters with and without a short
// escape, text that is not valid UTF-16, and percentages outside 0 to 100.
void TstProcessMessage::lineIsWhatTheLibraryWrites_data()
{
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("message");
    QTest::newRow("control characters") << false << 7 << QStringLiteral("a\x01b\x1f\b\f\r\x7f/");
    // The "x" keeps the two halves apart. Side by side they would form one valid character, and
    // the case would be lost.
    QTest::newRow("lone surrogates") << false << 100 << QString(QChar(0xd800)) + QStringLiteral("x") + QChar(0xdc00);
    QTest::newRow("pair and quotes") << true << -1 << QStringLiteral("\U0001F600 \"\\");
    QTest::newRow("large percent") << false << 2147483647 << QStringLiteral("\u00e9");
}

// The line is what the library's own JSON writer makes of the same object.
void TstProcessMessage::lineIsWhatTheLibraryWrites()
{
    QFETCH(bool, done);
    QFETCH(int, percent);
    QFETCH(QString, message);
    ProcessMessage line;
    line.setDone(done);
    line.setProgressPercent(percent);
    line.setMessage(message);
    QJsonObject object;
    object.insert(QStringLiteral("done"), done);
    object.insert(QStringLiteral("message"), message);
    object.insert(QStringLiteral("progressPercent"), percent);
    // The compact form ends without a line feed, so toJsonBytes() must not add one; it belongs to
    // the written line only.
    QCOMPARE(line.toJsonBytes(), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The rows follow two rules. A line that is not a complete JSON object gives nothing but default
// values. In a readable object each member is taken on its own, and one with the wrong type falls
// back to its default without spoiling the others.
void TstProcessMessage::readsTolerantly_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QString>("message");

    QTest::newRow("other order, blanks") << " { \"progressPercent\" : 40 ,\t\"message\":\"x\", \"done\" : true } "
                                         << true << true << 40 << "x";
    QTest::newRow("plain log text") << "2026-01-01 10:00:00.000 [D] Something - key=value" << false << false << 0
                                    << "";
    QTest::newRow("empty line") << "" << false << false << 0 << "";
    QTest::newRow("array") << "[\"message\",\"x\"]" << false << false << 0 << "";
    // Invalid because there is no text, yet done and the percentage are still read. Callers have
    // to ask isValid() before they use them.
    QTest::newRow("no message") << "{\"done\":true,\"progressPercent\":100}" << false << true << 100 << "";
    QTest::newRow("wrong member types") << "{\"done\":1,\"message\":\"x\",\"progressPercent\":\"5\"}" << true << false
                                        << 0 << "x";
    // 12.5 is not rounded to 12 but replaced by 0, as is 1e12 in the next row, which lies beyond
    // the largest int, 2147483647.
    QTest::newRow("fractional percent") << "{\"message\":\"x\",\"progressPercent\":12.5}" << true << false << 0 << "x";
    QTest::newRow("percent beyond int") << "{\"message\":\"x\",\"progressPercent\":1e12}" << true << false << 0 << "x";
    QTest::newRow("message not a string") << "{\"message\":5,\"progressPercent\":5}" << false << false << 5 << "";
    // The object is not closed, so nothing is taken from it, not even the complete "done":true at
    // its start.
    QTest::newRow("truncated object") << "{\"done\":true,\"message\":\"x\"" << false << false << 0 << "";
}

void TstProcessMessage::readsTolerantly()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(bool, done);
    QFETCH(int, percent);
    QFETCH(QString, message);

    const ProcessMessage read = ProcessMessage::fromJson(line);
    QCOMPARE(read.isValid(), valid);
    QCOMPARE(read.done(), done);
    QCOMPARE(read.progressPercent(), percent);
    QCOMPARE(read.message(), message);
}

void TstProcessMessage::readerJoinsLinesSplitAcrossChunks()
{
    ProcessMessage first;
    first.setProgressPercent(10);
    first.setMessage(QStringLiteral("Processing r\u00e9sum\u00e9 files..."));
    ProcessMessage last;
    last.setDone(true);
    last.setMessage(QStringLiteral("Export finished"));
    const QByteArray output = first.toJson().toUtf8() + "\nsome tool output\n" + last.toJson().toUtf8() + "\n";

    // Every split point, including ones inside a UTF-8 character, gives the same messages.
    for (int cut = 0; cut <= output.size(); ++cut) {
        ProcessLineReader reader;
        QList<ProcessMessage> messages = reader.takeMessages(output.left(cut));
        messages += reader.takeMessages(output.mid(cut));
        // The output ends with a line feed, so nothing may be left over.
        QVERIFY(reader.pendingTail().isEmpty());
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).message(), first.message());
        QCOMPARE(messages.at(0).progressPercent(), 10);
        QCOMPARE(messages.at(1).message(), last.message());
        QVERIFY(messages.at(1).done());
    }

    // One byte at a time.
    ProcessLineReader reader;
    QStringList lines;
    for (char byte : output) {
        lines += reader.takeLines(QByteArray(1, byte));
    }
    // takeLines() also returns the plain line that takeMessages() drops, and each line appears
    // only when its line feed arrives.
    QCOMPARE(lines, QStringList({first.toJson(), QStringLiteral("some tool output"), last.toJson()}));
}

// Of the five complete lines only the third gives a message. "plain" is no JSON, the second is
// empty, the fourth has an empty text, and [1,2] is an array. The unfinished sixth stays in the
// reader.
void TstProcessMessage::readerDropsPlainOutputAndTrimsLineEnds()
{
    ProcessLineReader reader;
    const QString chunk = QStringLiteral("plain\r\n\r\n  {\"done\":false,\"message\":\"a\",\"progressPercent\":5}\r\n"
                                         "{\"done\":false,\"message\":\"\",\"progressPercent\":6}\n[1,2]\n{\"done\":tr");
    const QList<ProcessMessage> messages = reader.takeMessages(chunk);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).message(), QStringLiteral("a"));
    QCOMPARE(messages.at(0).progressPercent(), 5);
    QCOMPARE(reader.pendingTail(), QByteArray("{\"done\":tr"));

    // Continues the word cut at "tr", so the pending bytes and this chunk together form
    // "done":true.
    const QList<ProcessMessage> rest = reader.takeMessages(QByteArray("ue,\"message\":\"b\",\"progressPercent\":0}\n"));
    QCOMPARE(rest.size(), 1);
    QVERIFY(rest.at(0).done());
    QCOMPARE(rest.at(0).message(), QStringLiteral("b"));
}

// A process may end without a final line feed. takeMessages() cannot know that the line is
// complete, so the caller has to call finishMessages() once the output has ended.
void TstProcessMessage::readerFinishesUnterminatedLastLine()
{
    ProcessLineReader reader;
    QVERIFY(reader.takeMessages(QByteArray("{\"done\":true,\"message\":\"end\",\"progressPercent\":0}")).isEmpty());
    const QList<ProcessMessage> messages = reader.finishMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.at(0).message(), QStringLiteral("end"));
    QVERIFY(reader.pendingTail().isEmpty());
    // Finishing used up the rest, so a second call must not deliver the same line again.
    QVERIFY(reader.finishLines().isEmpty());

    reader.takeLines(QByteArray("half a line"));
    // Drops the pending half, so the reader can serve a new process. Without it the next line
    // would read "half a linenext".
    reader.clear();
    QCOMPARE(reader.takeLines(QByteArray("next\n")), QStringList({QStringLiteral("next")}));
}

QUILLORY_TEST_MAIN_CORE(TstProcessMessage)
#include "tst_processmessage.moc"
