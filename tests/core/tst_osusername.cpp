/*
 * Checks that eight threads asking for FileMetadata::getOsUserName() at once get the same name,
 * and that it equals the output of whoami with its first letter in upper case. The threads wait on
 * a shared flag, store their answers and are joined before the results are read.
 */
#include "support/TestEnvironment.h"

#include "core/db/FileMetadata.h"

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

// The author name of documents without one: the user whoami names, asked for
// by several page-building threads at the same moment.
class TstOsUserName : public QObject
{
    Q_OBJECT

private slots:
    void sameNameOnEveryThreadAsWhoamiPrints();
};

void TstOsUserName::sameNameOnEveryThreadAsWhoamiPrints()
{
    constexpr int THREADS = 8;
    std::atomic<bool> go{false};
    std::vector<QString> names(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&go, &names, t] {
            while (!go.load())
                std::this_thread::yield();
            // Each thread writes its own element of a vector that is not resized meanwhile, so no
            // lock is needed.
            names[size_t(t)] = FileMetadata::getOsUserName();
        });
    }
    go = true;
    for (std::thread &thread : threads)
        thread.join();

    QProcess whoami;
    whoami.start(QStringLiteral("whoami"), QStringList());
    QVERIFY(whoami.waitForFinished(10000));
    const QString printed = QString::fromLocal8Bit(whoami.readAllStandardOutput()).trimmed();
    QVERIFY(!printed.isEmpty());
    // An output of alice is expected back as Alice.
    const QString expected = printed.left(1).toUpper() + printed.mid(1);

    for (const QString &name : names)
        QCOMPARE(name, expected);
    QCOMPARE(FileMetadata::getOsUserName(), expected);
}

QUILLORY_TEST_MAIN_CORE(TstOsUserName)
#include "tst_osusername.moc"
