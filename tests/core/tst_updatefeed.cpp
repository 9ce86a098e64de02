/*
 * Checks how the address of the update feed is put together. Fields about the channel, the system
 * and the installation are joined with commas into a key, the key is encoded, and the result is
 * appended to the base address. Further tests cover the reduction of processor names to two
 * values, a form of the address for logs, and the base address read from QSettings.
 */
#include "core/platform/UpdateFeed.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <QtTest>

class TestUpdateFeed : public QObject
{
    Q_OBJECT

private slots:
    void keyAndAddress_data();
    void keyAndAddress();
    void archField_data();
    void archField();
    void loggableAddressWithholdsTheKey();
    void baseAddressIsASetting();
};

void TestUpdateFeed::keyAndAddress_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("cpuArchitecture");
    QTest::addColumn<QString>("productType");
    QTest::addColumn<QString>("productVersion");
    QTest::addColumn<QString>("appVersion");
    QTest::addColumn<QString>("appUuid");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("encoded");

    const QString uuid = QStringLiteral("C41337A1-0EC3-3896-A954-A1F85E849D53");
    // The key has 71 bytes, which leaves two after the last full group of three. Padded Base64
    // would therefore end in one equals sign, but the expected text stops at Myw.
    QTest::newRow("stable on a 64-bit processor")
        << "stable" << "x86_64" << "debian" << "12" << "1.3.12" << uuid
        << "stable,linux,x64,debian,12,1.3.12,C41337A1-0EC3-3896-A954-A1F85E849D53,"
        << "c3RhYmxlLGxpbnV4LHg2NCxkZWJpYW4sMTIsMS4zLjEyLEM0MTMzN0ExLTBFQzMtMzg5Ni1BOTU0LUExRjg1RTg0OUQ1Myw";
    QTest::newRow("beta on a 32-bit processor")
        << "beta" << "i386" << "ubuntu" << "22.04" << "2.0.0-rc1" << "0b8f5b1e-aaaa-4bbb-8ccc-123456789abc"
        << "beta,linux,x86,ubuntu,22.04,2.0.0-rc1,0b8f5b1e-aaaa-4bbb-8ccc-123456789abc,"
        << "YmV0YSxsaW51eCx4ODYsdWJ1bnR1LDIyLjA0LDIuMC4wLXJjMSwwYjhmNWIxZS1hYWFhLTRiYmItOGNjYy0xMjM0NTY3ODlhYmMs";
    // The bytes of 12~ become the 6-bit values 12, 19, 9 and 62, written MTJ-. Value 62 is a plus
    // in the standard alphabet and a minus in the URL-safe one, so this row tells the two apart.
    QTest::newRow("URL-safe alphabet, no padding")
        << "stable" << "x86_64" << "debian" << "21.2" << "1.3.12~rc" << uuid
        << "stable,linux,x64,debian,21.2,1.3.12~rc,C41337A1-0EC3-3896-A954-A1F85E849D53,"
        << "c3RhYmxlLGxpbnV4LHg2NCxkZWJpYW4sMjEuMiwxLjMuMTJ-cmMsQzQxMzM3QTEtMEVDMy0zODk2LUE5NTQtQTFGODVFODQ5RDUzLA";
    // Without an id the key ends in two commas: the empty field keeps its place and the count of
    // eight still holds.
    QTest::newRow("no installation id yet")
        << "alpha" << "arm64" << "fedora" << "39" << "1.0" << QString()
        << "alpha,linux,x64,fedora,39,1.0,," << "YWxwaGEsbGludXgseDY0LGZlZG9yYSwzOSwxLjAsLA";
}

void TestUpdateFeed::keyAndAddress()
{
    QFETCH(QString, channel);
    QFETCH(QString, cpuArchitecture);
    QFETCH(QString, productType);
    QFETCH(QString, productVersion);
    QFETCH(QString, appVersion);
    QFETCH(QString, appUuid);
    QFETCH(QString, key);
    QFETCH(QString, encoded);

    const UpdateFeed::Fields fields{channel, cpuArchitecture, productType, productVersion, appVersion, appUuid};
    const QString text = UpdateFeed::key(fields);
    QCOMPARE(text, key);
    // Eight fields; the last, the account e-mail, is never filled in.
    QCOMPARE(text.split(QLatin1Char(',')).size(), 8);
    QVERIFY(text.endsWith(QLatin1Char(',')));
    QCOMPARE(QString::fromLatin1(UpdateFeed::encodedKey(text)), encoded);
    QCOMPARE(UpdateFeed::feedUrl(QStringLiteral("https://update.example.test"), text),
             QStringLiteral("https://update.example.test/appcast/") + encoded);
}

void TestUpdateFeed::archField_data()
{
    QTest::addColumn<QString>("cpuArchitecture");
    QTest::addColumn<QString>("arch");
    QTest::newRow("x86_64") << "x86_64" << "x64";
    // The word size decides, not the processor family: 64-bit ARM gives x64 too, and an unknown
    // name falls back to x86.
    QTest::newRow("arm64") << "arm64" << "x64";
    QTest::newRow("i386") << "i386" << "x86";
    QTest::newRow("arm") << "arm" << "x86";
    QTest::newRow("unknown") << "" << "x86";
}

void TestUpdateFeed::archField()
{
    QFETCH(QString, cpuArchitecture);
    QFETCH(QString, arch);
    QCOMPARE(UpdateFeed::archField(cpuArchitecture), arch);
}

void TestUpdateFeed::loggableAddressWithholdsTheKey()
{
    const UpdateFeed::Fields fields = UpdateFeed::currentFields(QStringLiteral("stable"));
    // Needed for the last check. Every string contains the empty string, so an empty id would make
    // that check fail whatever the address holds.
    QVERIFY(!fields.appUuid.isEmpty());
    const QString base = QStringLiteral("https://update.example.test");
    const QString key = UpdateFeed::key(fields);
    const QString loggable = UpdateFeed::loggableFeedUrl(base);
    QVERIFY(loggable.startsWith(base + QStringLiteral("/appcast/")));
    QVERIFY(!loggable.contains(QString::fromLatin1(UpdateFeed::encodedKey(key))));
    QVERIFY(!loggable.contains(fields.appUuid));
}

void TestUpdateFeed::baseAddressIsASetting()
{
    QSettings().remove(UpdateFeed::BASE_URL_KEY);
    QCOMPARE(UpdateFeed::baseUrl(), UpdateFeed::DEFAULT_BASE_URL);
    // Blanks around the stored address and slashes at its end are dropped. feedUrl puts /appcast/
    // after the base, so a slash left over would be doubled.
    QSettings().setValue(UpdateFeed::BASE_URL_KEY, QStringLiteral(" https://updates.example.test/feed// "));
    QCOMPARE(UpdateFeed::baseUrl(), QStringLiteral("https://updates.example.test/feed"));
    QSettings().remove(UpdateFeed::BASE_URL_KEY);
}

QUILLORY_TEST_MAIN_CORE(TestUpdateFeed)
#include "tst_updatefeed.moc"
