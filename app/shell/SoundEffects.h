#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>

class QSoundEffect;

// The process-wide owner of the editor's typing sounds: four key-press sounds
// (one chosen by the keyboard-sound preference) and the end-of-line ding.
// Whether there is an audio output is asked once, at the first sound played;
// without one the sounds stay silent, that is logged once, and no sound
// object is made (a sound object would try to reach the sound server again
// and again, and log each failure).
class SoundEffects : public QObject
{
    Q_OBJECT

public:
    using AudioOutputProbe = std::function<bool()>;

    static SoundEffects *get();
    // probe: answers whether an audio output exists (the system's default
    // output device when null).
    explicit SoundEffects(AudioOutputProbe probe = AudioOutputProbe(), QObject *parent = nullptr);

    // The key-press sound of the current preference; empty when it is off
    // (or unknown). The preference is read at every call.
    QUrl soundKeyPress() const;
    QUrl soundEndLineDing() const;
    // What a handled key press plays: nothing when sounds are off or for the
    // arrow and modifier keys, the ding for Return and Enter, else the key
    // sound.
    QUrl soundForKey(int key) const;
    void playForKey(int key);

    // After the first sound played: whether an audio output was found.
    bool audioOutputChecked() const { return m_audioOutputChecked; }
    bool audioOutputAvailable() const { return m_audioOutputAvailable; }

private:
    static bool systemHasAudioOutput();
    QSoundEffect *effectFor(const QUrl &source);

    AudioOutputProbe m_probe;
    bool m_audioOutputChecked = false;
    bool m_audioOutputAvailable = false;
    QHash<QUrl, QSoundEffect *> m_effects;
};
