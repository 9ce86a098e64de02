/*
 * Checks which sound SoundEffects picks for a key under each keyboard sound preference, and how it
 * behaves when sounds are played with and without an audio device. The preference lives in the
 * PreferencesData singleton and stays set between tests, so each test that depends on it sets it
 * first. Most tests use the shared instance from get(). The last one builds its own with a
 * scripted device probe, which lets both outcomes be tested on one machine.
 */
#include "app/shell/SoundEffects.h"
#include "core/settings/PreferencesData.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSoundEffect>
#include <QtTest>

// The order matters: singleInstance() expects to see the creation message, so it has to run before
// the other tests that call get().
class TestSoundEffects : public QObject
{
    Q_OBJECT

private slots:
    void soundFilesAreBuiltIn();
    void singleInstance();
    void keyPressSoundFollowsPreference_data();
    void keyPressSoundFollowsPreference();
    void soundForKeyKinds_data();
    void soundForKeyKinds();
    void playingWithoutAudioDeviceDoesNotBlock();
    void audioOutputAskedOnce_data();
    void audioOutputAskedOnce();
};

// Opens each sound in the compiled-in resources and checks that it looks like a WAV file, so a
// file dropped from the resource list is reported by name.
void TestSoundEffects::soundFilesAreBuiltIn()
{
    for (const QString &name : {QStringLiteral("1986_mechanical_typewriter"), QStringLiteral("1991_mechanical_typewriter"),
                                QStringLiteral("end_line_ding"), QStringLiteral("normal_key_press"),
                                QStringLiteral("typewriter_short_key_press")}) {
        // QFile reaches resources through the ":/" prefix, while the URLs in the later tests name
        // the same files with "qrc:/".
        QFile file(QStringLiteral(":/sound_effects/%1.wav").arg(name));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(name));
        const QByteArray head = file.read(44);
        // A WAV file starts with RIFF, then a four-byte length, then WAVE at offset 8. The size
        // check below rules out a file with a header and next to no sound.
        QVERIFY(head.startsWith("RIFF"));
        QCOMPARE(head.mid(8, 4), QByteArray("WAVE"));
        QVERIFY(file.size() > 1000);
    }
}

// Expects the first get() to log the creation and the second to return the same object silently.
// Unlike the signal bus test, it requires the message, so an earlier call of get() in the same run
// would make it fail.
void TestSoundEffects::singleInstance()
{
    LogCapture log;
    SoundEffects *effects = SoundEffects::get();
    QCOMPARE(effects->parent(), QCoreApplication::instance());
    QVERIFY(log.texts(QtDebugMsg).contains(QStringLiteral("SoundEffects::get - created new SoundEffects instance.")));
    // Without this the line from the first call would still be in the capture and the last log
    // check would fail.
    log.clear();
    QCOMPARE(SoundEffects::get(), effects);
    QVERIFY(!log.texts(QtDebugMsg).contains(QStringLiteral("SoundEffects::get - created new SoundEffects instance.")));
    QCOMPARE(effects->soundEndLineDing(), QUrl(QStringLiteral("qrc:/sound_effects/end_line_ding.wav")));
}

// Pairs each preference with its key sound. Both "off" and a value outside the known set expect an
// empty source, so an unrecognised setting means silence and not a default sound.
void TestSoundEffects::keyPressSoundFollowsPreference_data()
{
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("source");
    QTest::newRow("1986") << PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER
                          << "qrc:/sound_effects/1986_mechanical_typewriter.wav";
    QTest::newRow("1991") << PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER
                          << "qrc:/sound_effects/1991_mechanical_typewriter.wav";
    QTest::newRow("normal") << PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS
                            << "qrc:/sound_effects/normal_key_press.wav";
    QTest::newRow("short") << PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS
                           << "qrc:/sound_effects/typewriter_short_key_press.wav";
    QTest::newRow("off") << PreferencesData::EDITOR_KBD_SOUND_OFF << QString();
    QTest::newRow("unknown value") << QStringLiteral("keyboard.sound.chimes") << QString();
}

// Changes the preference on the singleton and asks the existing SoundEffects again, so a source
// remembered from the row before would fail.
void TestSoundEffects::keyPressSoundFollowsPreference()
{
    QFETCH(QString, preference);
    QFETCH(QString, source);
    PreferencesData::get()->setEditorKeyboardSound(preference, false);
    QCOMPARE(SoundEffects::get()->soundKeyPress(), QUrl(source));
    // The ding is there whatever the preference.
    QVERIFY(!SoundEffects::get()->soundEndLineDing().isEmpty());
}

// Gives the sound expected for a key under a preference. In the typewriter rows the preference
// constant is also the expected source, so the stored value is itself the URL of the sound.
void TestSoundEffects::soundForKeyKinds_data()
{
    QTest::addColumn<QString>("preference");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    const QString typewriter = PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER;
    const QString ding = QStringLiteral("qrc:/sound_effects/end_line_ding.wav");
    QTest::newRow("letter") << typewriter << int(Qt::Key_A) << typewriter;
    QTest::newRow("space") << typewriter << int(Qt::Key_Space) << typewriter;
    QTest::newRow("backspace") << typewriter << int(Qt::Key_Backspace) << typewriter;
    QTest::newRow("return") << typewriter << int(Qt::Key_Return) << ding;
    // Qt reports the main Return key and the keypad Enter as different keys, and both have to end
    // the line with the ding.
    QTest::newRow("enter") << typewriter << int(Qt::Key_Enter) << ding;
    // Cursor and modifier keys type nothing and expect no sound. The key number in the tag tells
    // the rows apart.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Shift, Qt::Key_Control,
                    Qt::Key_Meta, Qt::Key_Alt})
        QTest::newRow(qPrintable(QStringLiteral("silent key %1").arg(key))) << typewriter << key << QString();
    QTest::newRow("off: letter") << PreferencesData::EDITOR_KBD_SOUND_OFF << int(Qt::Key_A) << QString();
    // With the preference off even Return is silent, although soundEndLineDing() still gives a
    // source. The preference is therefore applied in soundForKey().
    QTest::newRow("off: return") << PreferencesData::EDITOR_KBD_SOUND_OFF << int(Qt::Key_Return) << QString();
    // A change takes effect at the very next key.
    QTest::newRow("switched") << PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS << int(Qt::Key_A)
                              << PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS;
}

void TestSoundEffects::soundForKeyKinds()
{
    QFETCH(QString, preference);
    QFETCH(int, key);
    QFETCH(QString, expected);
    // The row before "switched" leaves the preference off, so that row goes from silence to a
    // sound on the same SoundEffects object.
    PreferencesData::get()->setEditorKeyboardSound(preference, true);
    QCOMPARE(SoundEffects::get()->soundForKey(key), QUrl(expected));
}

// Plays keys on the shared instance, with whatever audio the machine has, and requires that no
// window appears.
void TestSoundEffects::playingWithoutAudioDeviceDoesNotBlock()
{
    PreferencesData::get()->setEditorKeyboardSound(PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER, false);
    SoundEffects *effects = SoundEffects::get();
    // Many key presses in a row, with the event loop turning between them:
    // nothing waits for a device and nothing asks the user anything.
    for (int i = 0; i < 50; ++i) {
        // Return comes at 0, 10, 20, 30 and 40, so five dings are mixed with 45 key sounds.
        effects->playForKey(i % 10 == 0 ? Qt::Key_Return : Qt::Key_A);
        QCoreApplication::processEvents();
    }
    // Leaves time for something delayed to show up. The list below includes hidden top-level
    // widgets, so even a dialog that was created but not shown would fail.
    QTest::qWait(50);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestSoundEffects::audioOutputAskedOnce_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<int>("warnings");
    QTest::addColumn<int>("soundObjects");
    // Without a device: one line in the log for the whole run, and no sound
    // object that would try the sound server again and again.
    QTest::newRow("no audio device") << false << 1 << 0;
    // With one: a sound object per sound played (the key sound and the ding).
    QTest::newRow("an audio device") << true << 0 << 2;
}

// Counts how often the device probe runs over 40 key presses, then compares the warnings and sound
// objects with the row.
void TestSoundEffects::audioOutputAskedOnce()
{
    QFETCH(bool, available);
    QFETCH(int, warnings);
    QFETCH(int, soundObjects);
    // A preference with a sound is needed here, since with it off neither key would have anything
    // to play.
    PreferencesData::get()->setEditorKeyboardSound(PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS, false);
    int probes = 0;
    LogCapture log;
    // A new object per row, because the answer of the probe is kept for the life of the object.
    // The counter is declared first and so outlives the lambda that refers to it.
    SoundEffects effects([&probes, available]() {
        ++probes;
        return available;
    });
    // Nothing is asked before a sound is played.
    QCOMPARE(probes, 0);
    QVERIFY(!effects.audioOutputChecked());
    for (int i = 0; i < 40; ++i) {
        // Return comes at 9, 19, 29 and 39, which gives 36 key sounds and 4 dings.
        effects.playForKey(i % 10 == 9 ? Qt::Key_Return : Qt::Key_A);
        QCoreApplication::processEvents();
    }
    // One probe for 40 keys: the first key asks and the rest use the stored answer, whether it was
    // yes or no.
    QCOMPARE(probes, 1);
    QVERIFY(effects.audioOutputChecked());
    QCOMPARE(effects.audioOutputAvailable(), available);
    // Filtered by prefix so that warnings from other sources are not counted.
    QCOMPARE(log.texts(QtWarningMsg).filter(QStringLiteral("SoundEffects::")).size(), warnings);
    // Two objects for 40 plays mean that each source keeps one object and reuses it. They are
    // found as children of effects, so they are deleted with it.
    QCOMPARE(effects.findChildren<QSoundEffect *>().size(), soundObjects);
}

QUILLORY_TEST_MAIN_GUI(TestSoundEffects)
#include "tst_soundeffects.moc"
