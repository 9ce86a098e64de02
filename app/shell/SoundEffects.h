#pragma once

#include <QObject>

class QSoundEffect;

// The process-wide owner of the editor's typing sounds: four key-press sounds
// (one chosen by the keyboard-sound preference) and the end-of-line ding.
// Without an audio device the sounds stay silent; nothing waits for one.
class SoundEffects : public QObject
{
    Q_OBJECT

public:
    static SoundEffects *get();

    // The key-press sound of the current preference; null when it is off
    // (or unknown). The preference is read at every call.
    QSoundEffect *soundKeyPress() const;
    QSoundEffect *soundEndLineDing() const;
    // What a handled key press plays: nothing when sounds are off or for the
    // arrow and modifier keys, the ding for Return and Enter, else the key
    // sound.
    QSoundEffect *soundForKey(int key) const;
    void playForKey(int key) const;

private:
    explicit SoundEffects(QObject *parent);
    QSoundEffect *load(const QString &source);

    QSoundEffect *m_sound1986;
    QSoundEffect *m_sound1991;
    QSoundEffect *m_endLineDing;
    QSoundEffect *m_normalKeyPress;
    QSoundEffect *m_typewriterShortKeyPress;
};
