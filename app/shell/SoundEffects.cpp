/*
 * Turns a key press in the editor into a sound. playForKey maps the key to a sound address through
 * soundForKey, which takes the user's choice from soundKeyPress, and effectFor hands back the
 * player for that address. An empty address means silence and ends the path before any audio check
 * is made. Players are created on first use, kept by address and owned by this object.
 */
#include "app/shell/SoundEffects.h"

#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QAudioDeviceInfo>
#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>

namespace {
const QUrl SOUND_END_LINE_DING(QStringLiteral("qrc:/sound_effects/end_line_ding.wav"));
}

SoundEffects *SoundEffects::get()
{
    // The QPointer turns null when the application object deletes its child, so get() does not
    // return a dangling pointer.
    static QPointer<SoundEffects> instance;
    if (!instance) {
        instance = new SoundEffects(AudioOutputProbe(), QCoreApplication::instance());
        QtLog::debug() << "SoundEffects::get - created new SoundEffects instance.";
    }
    return instance;
}

// A null probe is replaced here, so effectFor can call m_probe without testing it.
SoundEffects::SoundEffects(AudioOutputProbe probe, QObject *parent)
    : QObject(parent)
    , m_probe(probe ? std::move(probe) : AudioOutputProbe(&SoundEffects::systemHasAudioOutput))
{
}

bool SoundEffects::systemHasAudioOutput()
{
    return !QAudioDeviceInfo::availableDevices(QAudio::AudioOutput).isEmpty();
}

QUrl SoundEffects::soundKeyPress() const
{
    // The stored value is itself the address of a sound, so it is used only if it equals one of
    // the known ones.
    const QString sound = PreferencesData::get()->editorKeyboardSound();
    for (const QString &known : {PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER,
                                 PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER,
                                 PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS,
                                 PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS}) {
        if (sound == known)
            return QUrl(known);
    }
    return QUrl();
}

QUrl SoundEffects::soundEndLineDing() const
{
    return SOUND_END_LINE_DING;
}

QUrl SoundEffects::soundForKey(int key) const
{
    // Looked up before the key is examined, so that switching the key sounds off silences the ding
    // too.
    const QUrl keyPress = soundKeyPress();
    if (keyPress.isEmpty())
        return QUrl();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return SOUND_END_LINE_DING;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
        return QUrl();
    default:
        return keyPress;
    }
}

void SoundEffects::playForKey(int key)
{
    const QUrl source = soundForKey(key);
    if (source.isEmpty())
        return;
    if (QSoundEffect *effect = effectFor(source))
        effect->play();
}

QSoundEffect *SoundEffects::effectFor(const QUrl &source)
{
    if (!m_audioOutputChecked) {
        m_audioOutputChecked = true;
        m_audioOutputAvailable = m_probe();
        if (!m_audioOutputAvailable)
            QtLog::warning() << "SoundEffects::effectFor - no audio output device: typing sounds stay silent";
    }
    if (!m_audioOutputAvailable)
        return nullptr;
    // This is a reference into the hash: a new address first gets a null entry, which the new
    // player then fills.
    QSoundEffect *&effect = m_effects[source];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(source);
    }
    return effect;
}
