#include "app/shell/SoundEffects.h"

#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

SoundEffects *SoundEffects::get()
{
    static QPointer<SoundEffects> instance;
    if (!instance) {
        instance = new SoundEffects(QCoreApplication::instance());
        QtLog::debug() << "SoundEffects::get - created new SoundEffects instance.";
    }
    return instance;
}

SoundEffects::SoundEffects(QObject *parent)
    : QObject(parent)
    , m_sound1986(load(PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER))
    , m_sound1991(load(PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER))
    , m_endLineDing(load(QStringLiteral("qrc:/sound_effects/end_line_ding.wav")))
    , m_normalKeyPress(load(PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS))
    , m_typewriterShortKeyPress(load(PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS))
{
}

QSoundEffect *SoundEffects::load(const QString &source)
{
    auto *effect = new QSoundEffect(this);
    effect->setSource(QUrl(source));
    return effect;
}

QSoundEffect *SoundEffects::soundKeyPress() const
{
    const QString sound = PreferencesData::get()->editorKeyboardSound();
    if (sound == PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER)
        return m_sound1986;
    if (sound == PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER)
        return m_sound1991;
    if (sound == PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS)
        return m_normalKeyPress;
    if (sound == PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS)
        return m_typewriterShortKeyPress;
    return nullptr;
}

QSoundEffect *SoundEffects::soundEndLineDing() const
{
    return m_endLineDing;
}

QSoundEffect *SoundEffects::soundForKey(int key) const
{
    QSoundEffect *keyPress = soundKeyPress();
    if (!keyPress)
        return nullptr;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return m_endLineDing;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
        return nullptr;
    default:
        return keyPress;
    }
}

void SoundEffects::playForKey(int key) const
{
    if (QSoundEffect *effect = soundForKey(key))
        effect->play();
}
