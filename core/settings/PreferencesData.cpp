/*
 * Loads the user's preferences from QSettings into memory, tracks which of them differ from the
 * store, and writes only those back. One table, indexed by Field, gives each value its store key,
 * JSON key and type; loading, saving, resetting and the JSON exchange loop over it and reach the
 * members through switches on Field. A setter changes the member first, then recomputes the dirty
 * flag and only then emits, so that listeners read the new state. save() settles pending changes
 * by writing them, reset() by reading the stored values again.
 */
#include "PreferencesData.h"

#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include "QyVersion.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QLocale>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

// A chosen text is stored as it stands, so changing one of these constants leaves values in the
// store that no longer match it. AUTOMATIC also tells initTranslator() to follow the system
// language.
const QString PreferencesData::AUTOMATIC = QStringLiteral("Automatic");
const QString PreferencesData::GENERAL_APPEARANCE_LIGHT = QStringLiteral("Light");
const QString PreferencesData::GENERAL_APPEARANCE_DARK = QStringLiteral("Dark");
const QString PreferencesData::GENERAL_APPEARANCE_DEFAULT = QStringLiteral("Automatic");

const QString PreferencesData::EDITOR_FONT_IA_WRITER_DUOSPACE = QStringLiteral("iA Writer Duospace");
const QString PreferencesData::EDITOR_FONT_IBM_PLEX_MONO = QStringLiteral("IBM Plex Mono");

// A new size must also enter editorTextSizes(), or checkEditorMeasures() replaces it by the
// default at the next load.
const int PreferencesData::EDITOR_TEXT_SIZE_9 = 9;
const int PreferencesData::EDITOR_TEXT_SIZE_10 = 10;
const int PreferencesData::EDITOR_TEXT_SIZE_11 = 11;
const int PreferencesData::EDITOR_TEXT_SIZE_12 = 12;
const int PreferencesData::EDITOR_TEXT_SIZE_13 = 13;
const int PreferencesData::EDITOR_TEXT_SIZE_14 = 14;
const int PreferencesData::EDITOR_TEXT_SIZE_15 = 15;
const int PreferencesData::EDITOR_TEXT_SIZE_16 = 16;
const int PreferencesData::EDITOR_TEXT_SIZE_18 = 18;
const int PreferencesData::EDITOR_TEXT_SIZE_20 = 20;
const int PreferencesData::EDITOR_TEXT_SIZE_22 = 22;
const int PreferencesData::EDITOR_TEXT_SIZE_24 = 24;
const int PreferencesData::EDITOR_TEXT_SIZE_28 = 28;
const int PreferencesData::EDITOR_TEXT_SIZE_36 = 36;

// Here editorLineLengths() decides which lengths a load accepts.
const int PreferencesData::EDITOR_LINE_LENGTH_64 = 64;
const int PreferencesData::EDITOR_LINE_LENGTH_72 = 72;
const int PreferencesData::EDITOR_LINE_LENGTH_80 = 80;
const int PreferencesData::EDITOR_LINE_LENGTH_90 = 90;
const int PreferencesData::EDITOR_LINE_LENGTH_100 = 100;
const int PreferencesData::EDITOR_LINE_LENGTH_120 = 120;

const QString PreferencesData::EDITOR_FOCUS_MODE_SENTENCE = QStringLiteral("Sentence");
const QString PreferencesData::EDITOR_FOCUS_MODE_PARAGRAPH = QStringLiteral("Paragraph");
const QString PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER = QStringLiteral("Typewriter");
const QString PreferencesData::EDITOR_FOCUS_MODE_OFF = QStringLiteral("focus.mode.off");

const QString PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS
    = QStringLiteral("qrc:/sound_effects/normal_key_press.wav");
const QString PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER
    = QStringLiteral("qrc:/sound_effects/1986_mechanical_typewriter.wav");
const QString PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER
    = QStringLiteral("qrc:/sound_effects/1991_mechanical_typewriter.wav");
const QString PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS
    = QStringLiteral("qrc:/sound_effects/typewriter_short_key_press.wav");
const QString PreferencesData::EDITOR_KBD_SOUND_OFF = QStringLiteral("keyboard.sound.off");

const int PreferencesData::UPDATE_INTERVAL_HOURLY_SECS = 3600;
const int PreferencesData::UPDATE_INTERVAL_DAILY_SECS = 86400;
const int PreferencesData::UPDATE_INTERVAL_WEEKLY_SECS = 604800;
// A twelfth of 365.25 days.
const int PreferencesData::UPDATE_INTERVAL_MONTHLY_SECS = 2629800;
// toIntervalSecs() finds the interval by comparing with these texts, so they are keys as well as
// labels and must reach it untranslated.
const QString PreferencesData::UPDATE_INTERVAL_HOURLY_LABEL = QStringLiteral("Hourly");
const QString PreferencesData::UPDATE_INTERVAL_DAILY_LABEL = QStringLiteral("Daily");
const QString PreferencesData::UPDATE_INTERVAL_WEEKLY_LABEL = QStringLiteral("Weekly");
const QString PreferencesData::UPDATE_INTERVAL_MONTHLY_LABEL = QStringLiteral("Monthly");

namespace {

enum class Kind { Text, Integer, Boolean };

// Ties a Field to its names and type. The position in the table is the only link to the enum, so
// an entry added or moved here needs the same change in Field; otherwise a value is read and
// written under its neighbour's key.
struct FieldInfo
{
    const char *key;
    const char *jsonKey; // nullptr: not part of the JSON form
    Kind kind;
};

// Indexed by PreferencesData::Field.
const FieldInfo FIELDS[] = {
    {"general.appearance", "general_appearance", Kind::Text},
    {"general.language", "general_language", Kind::Text},
    {"general.backup.dir", nullptr, Kind::Text},
    {"editor.font", "editor_font", Kind::Text},
    {"editor.text.size", "editor_text_size", Kind::Integer},
    {"editor.line.length", "editor_line_length", Kind::Integer},
    {"editor.show.line.number", "editor_show_line_number", Kind::Boolean},
    {"editor.focus.mode", "editor_focus_mode", Kind::Text},
    {"editor.highlight.current.line", "editor_highlight_current_line", Kind::Boolean},
    {"editor.keyboard.sound", "editor_keyboard_sound", Kind::Text},
    {"editor.show.tab.bar", "view_show_tab_bar", Kind::Boolean},
    {"editor.show.left.panel", "view_show_left_panel", Kind::Boolean},
    {"editor.show.central.panel", "view_show_central_panel", Kind::Boolean},
    {"editor.show.right.panel", "view_show_right_panel", Kind::Boolean},
    {"editor.show.status.bar", "view_show_status_bar", Kind::Boolean},
    {"preview.default.style", "preview_default_style", Kind::Text},
    {"update.enabled", "update_enabled", Kind::Boolean},
    {"update.channel", "update_channel", Kind::Text},
    {"update.interval.secs", "update_interval_secs", Kind::Integer},
};

// Brings a value to the type of its field. Some settings backends, INI files among them, hand
// numbers and flags back as text: "14" becomes 14 and "false" becomes false, so that a comparison
// with the member is one of like types. Text that is no number becomes 0.
QVariant normalised(Kind kind, const QVariant &value)
{
    switch (kind) {
    case Kind::Text: return QVariant(value.toString());
    case Kind::Integer: return QVariant(value.toInt());
    case Kind::Boolean: return QVariant(value.toBool());
    }
    return value;
}

// Holds addresses instead of copies, so building the table does not depend on the QString
// constants being initialised already.
struct IntervalEntry
{
    const QString *label;
    const int *secs;
};

const IntervalEntry INTERVALS[] = {
    {&PreferencesData::UPDATE_INTERVAL_HOURLY_LABEL, &PreferencesData::UPDATE_INTERVAL_HOURLY_SECS},
    {&PreferencesData::UPDATE_INTERVAL_DAILY_LABEL, &PreferencesData::UPDATE_INTERVAL_DAILY_SECS},
    {&PreferencesData::UPDATE_INTERVAL_WEEKLY_LABEL, &PreferencesData::UPDATE_INTERVAL_WEEKLY_SECS},
    {&PreferencesData::UPDATE_INTERVAL_MONTHLY_LABEL, &PreferencesData::UPDATE_INTERVAL_MONTHLY_SECS},
};

} // namespace

// Checks the number of entries but not their order. The count is written out because Field is
// private to the class and FieldCount cannot be named here; a new field means raising it too.
static_assert(sizeof(FIELDS) / sizeof(FIELDS[0]) == 19, "one entry per stored preference");

// The application object owns the instance and deletes it with its other children. The QPointer
// then turns null by itself, so a later call makes a new instance and does not return a dangling
// pointer. The pointer is tested without a lock, which is why the first call belongs on the GUI
// thread.
PreferencesData *PreferencesData::get()
{
    static QPointer<PreferencesData> instance;
    if (!instance) {
        instance = new PreferencesData(QCoreApplication::instance());
        QtLog::debug() << "PreferencesData::get " << "- created new PreferencesData instance.";
    }
    return instance;
}

PreferencesData::PreferencesData(QObject *parent)
    : QObject(parent)
{
    // Creates the default backup folder when it is missing, at every start.
    m_defaultBackupDir = PathUtils::defaultBackupDir().absolutePath();

    // A QSettings made without arguments finds its place from the organisation and application
    // names, so these must be set before the first get().
    QSettings settings;
    for (int i = 0; i < FieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        // The default backup folder has to be known by now, as defaultValue() returns it for
        // GeneralBackupDir. The dirty flags can stay false: memory receives just what
        // storedValue() would return.
        setMemoryValue(field, normalised(FIELDS[i].kind, settings.value(QLatin1String(FIELDS[i].key),
                                                                        defaultValue(field))));
    }
    // The label is not stored, so it is derived once the seconds are loaded.
    m_updateIntervalLabel = toIntervalLabel(m_updateIntervalSecs);
    checkEditorMeasures();
}

PreferencesData::~PreferencesData() = default;

const QList<int> &PreferencesData::editorTextSizes()
{
    static const QList<int> sizes = {EDITOR_TEXT_SIZE_9,  EDITOR_TEXT_SIZE_10, EDITOR_TEXT_SIZE_11, EDITOR_TEXT_SIZE_12,
                                     EDITOR_TEXT_SIZE_13, EDITOR_TEXT_SIZE_14, EDITOR_TEXT_SIZE_15, EDITOR_TEXT_SIZE_16,
                                     EDITOR_TEXT_SIZE_18, EDITOR_TEXT_SIZE_20, EDITOR_TEXT_SIZE_22, EDITOR_TEXT_SIZE_24,
                                     EDITOR_TEXT_SIZE_28, EDITOR_TEXT_SIZE_36};
    return sizes;
}

const QList<int> &PreferencesData::editorLineLengths()
{
    static const QList<int> lengths = {EDITOR_LINE_LENGTH_64, EDITOR_LINE_LENGTH_72,  EDITOR_LINE_LENGTH_80,
                                       EDITOR_LINE_LENGTH_90, EDITOR_LINE_LENGTH_100, EDITOR_LINE_LENGTH_120};
    return lengths;
}

// Runs after a load and after a JSON import, the two places where a number can arrive without
// having been picked from the lists.
void PreferencesData::checkEditorMeasures()
{
    // A size of 0 or less draws no text at all, a huge one no line; a line
    // length of 0 or less leaves the editor no width.
    keepOffered(EditorTextSize, m_editorTextSize, editorTextSizes(), "text size",
                tr("The stored text size %1 is not one of the sizes offered: the text is shown at %2 until "
                   "another size is chosen in Preferences."));
    keepOffered(EditorLineLength, m_editorLineLength, editorLineLengths(), "line length",
                tr("The stored line length %1 is not one of the lengths offered: lines are %2 characters long "
                   "until another length is chosen in Preferences."));
}

// Replaces a value that is not in the list by the field's default, and records a sentence about
// it. With 17 stored as text size, the notice gets 17 for %1 and 14 for %2, and memory holds 14.
// The parameter value must refer to the member that belongs to field, since the dirty flag is
// computed from that member.
void PreferencesData::keepOffered(Field field, int &value, const QList<int> &offered, const char *what,
                                  const QString &notice)
{
    if (offered.contains(value))
        return;
    const int fallback = defaultValue(field).toInt();
    QtLog::warning() << "PreferencesData - the " << what << " " << value << " is not offered, using " << fallback;
    m_loadNotices << notice.arg(value).arg(fallback);
    value = fallback;
    // Has to follow the assignment. The store still holds the refused value, so the field becomes
    // dirty and the next save() writes the default over it.
    updateDirty(field);
}

QStringList PreferencesData::takeLoadNotices()
{
    QStringList notices;
    // The swap hands the sentences over and leaves the member empty, so each notice is delivered
    // once.
    notices.swap(m_loadNotices);
    return notices;
}

// Used whenever a key is missing from the store, both at load and when the dirty flag is computed.
// A field without a stored key is therefore clean as long as it holds its default.
QVariant PreferencesData::defaultValue(Field field) const
{
    switch (field) {
    case GeneralAppearance: return GENERAL_APPEARANCE_DEFAULT;
    case GeneralLanguage: return AUTOMATIC;
    case GeneralBackupDir: return m_defaultBackupDir;
    case EditorFont: return EDITOR_FONT_IA_WRITER_DUOSPACE;
    case EditorTextSize: return EDITOR_TEXT_SIZE_14;
    case EditorLineLength: return EDITOR_LINE_LENGTH_64;
    case EditorShowLineNumber: return false;
    case EditorFocusMode: return EDITOR_FOCUS_MODE_OFF;
    case EditorHighlightCurrentLine: return false;
    case EditorKeyboardSound: return EDITOR_KBD_SOUND_OFF;
    case ViewShowTabBar:
    case ViewShowLeftPanel:
    case ViewShowCentralPanel:
    case ViewShowRightPanel:
    case ViewShowStatusBar: return true;
    case PreviewDefaultStyle: return QStringLiteral("Github");
    case UpdateEnabled: return true;
    case UpdateChannel: return QString::fromLatin1(getQyAppVersionLabel());
    case UpdateIntervalSecs: return UPDATE_INTERVAL_HOURLY_SECS;
    case FieldCount: break;
    }
    return {};
}

// Reads the store anew at each call and keeps no copy, so the dirty flag is measured against what
// the settings hold at that moment.
QVariant PreferencesData::storedValue(Field field) const
{
    const QSettings settings;
    return normalised(FIELDS[field].kind, settings.value(QLatin1String(FIELDS[field].key), defaultValue(field)));
}

QVariant PreferencesData::memoryValue(Field field) const
{
    switch (field) {
    case GeneralAppearance: return m_generalAppearance;
    case GeneralLanguage: return m_generalLanguage;
    case GeneralBackupDir: return m_generalBackupDir;
    case EditorFont: return m_editorFont;
    case EditorTextSize: return m_editorTextSize;
    case EditorLineLength: return m_editorLineLength;
    case EditorShowLineNumber: return m_editorShowLineNumber;
    case EditorFocusMode: return m_editorFocusMode;
    case EditorHighlightCurrentLine: return m_editorHighlightCurrentLine;
    case EditorKeyboardSound: return m_editorKeyboardSound;
    case ViewShowTabBar: return m_viewShowTabBar;
    case ViewShowLeftPanel: return m_viewShowLeftPanel;
    case ViewShowCentralPanel: return m_viewShowCentralPanel;
    case ViewShowRightPanel: return m_viewShowRightPanel;
    case ViewShowStatusBar: return m_viewShowStatusBar;
    case PreviewDefaultStyle: return previewDefaultStyle();
    case UpdateEnabled: return m_updateEnabled;
    case UpdateChannel: return m_updateChannel;
    case UpdateIntervalSecs: return m_updateIntervalSecs;
    case FieldCount: break;
    }
    return {};
}

// Changes the member alone: no dirty flag, no signal, and for UpdateIntervalSecs no label. Callers
// see to these themselves, as the constructor and reset() do for the label.
void PreferencesData::setMemoryValue(Field field, const QVariant &value)
{
    switch (field) {
    case GeneralAppearance: m_generalAppearance = value.toString(); break;
    case GeneralLanguage: m_generalLanguage = value.toString(); break;
    case GeneralBackupDir: m_generalBackupDir = value.toString(); break;
    case EditorFont: m_editorFont = value.toString(); break;
    case EditorTextSize: m_editorTextSize = value.toInt(); break;
    case EditorLineLength: m_editorLineLength = value.toInt(); break;
    case EditorShowLineNumber: m_editorShowLineNumber = value.toBool(); break;
    case EditorFocusMode: m_editorFocusMode = value.toString(); break;
    case EditorHighlightCurrentLine: m_editorHighlightCurrentLine = value.toBool(); break;
    case EditorKeyboardSound: m_editorKeyboardSound = value.toString(); break;
    case ViewShowTabBar: m_viewShowTabBar = value.toBool(); break;
    case ViewShowLeftPanel: m_viewShowLeftPanel = value.toBool(); break;
    case ViewShowCentralPanel: m_viewShowCentralPanel = value.toBool(); break;
    case ViewShowRightPanel: m_viewShowRightPanel = value.toBool(); break;
    case ViewShowStatusBar: m_viewShowStatusBar = value.toBool(); break;
    // The braces give the locker a scope of its own: the later case labels may not jump past its
    // initialisation, and the mutex is released as soon as the text is assigned.
    case PreviewDefaultStyle: {
        QMutexLocker locker(&m_previewDefaultStyleMutex);
        m_previewDefaultStyle = value.toString();
        break;
    }
    case UpdateEnabled: m_updateEnabled = value.toBool(); break;
    case UpdateChannel: m_updateChannel = value.toString(); break;
    case UpdateIntervalSecs: m_updateIntervalSecs = value.toInt(); break;
    case FieldCount: break;
    }
}

// Compares instead of just setting the flag, so going back to the stored value makes the field
// clean again. With 14 stored, setting 16 marks it dirty and setting 14 clears it. The member must
// hold its new value before this is called.
void PreferencesData::updateDirty(Field field)
{
    // Both sides are normalised to the field's type, so texts compare exactly
    // and numbers and flags by value.
    m_dirty[field] = memoryValue(field) != storedValue(field);
}

void PreferencesData::emitChanged(Field field)
{
    switch (field) {
    case GeneralAppearance: emit generalAppearanceChanged(); break;
    case GeneralLanguage: emit generalLanguageChanged(); break;
    case GeneralBackupDir: emit generalBackupDirChanged(); break;
    case EditorFont: emit editorFontChanged(); break;
    case EditorTextSize: emit editorTextSizeChanged(); break;
    case EditorLineLength: emit editorLineLengthChanged(); break;
    case EditorShowLineNumber: emit editorShowLineNumberChanged(); break;
    case EditorFocusMode: emit editorFocusModeChanged(); break;
    case EditorHighlightCurrentLine: emit editorHighlightCurrentLineChanged(); break;
    case EditorKeyboardSound: emit editorKeyboardSoundChanged(); break;
    case ViewShowTabBar: emit viewShowTabBarChanged(); break;
    case ViewShowLeftPanel: emit viewShowLeftPanelChanged(); break;
    case ViewShowCentralPanel: emit viewShowCentralPanelChanged(); break;
    case ViewShowRightPanel: emit viewShowRightPanelChanged(); break;
    case ViewShowStatusBar: emit viewShowStatusBarChanged(); break;
    case PreviewDefaultStyle: emit previewDefaultStyleChanged(); break;
    case UpdateEnabled: emit updateEnabledChanged(); break;
    case UpdateChannel: emit updateChannelChanged(); break;
    case UpdateIntervalSecs: emit updateIntervalSecsChanged(); break;
    case FieldCount: break;
    }
}

// The common end of most setters. The flag is brought up to date before the signals, because a
// listener of dirtyChanged() will ask dirty(). The old value is not looked at, so setting an equal
// value emits as well.
void PreferencesData::finishSetter(Field field, bool fireEvent)
{
    updateDirty(field);
    if (fireEvent) {
        emitChanged(field);
        emit dirtyChanged();
    }
}

// The returned copy is made while the locker still holds the mutex, so the caller gets a complete
// text even if the GUI thread sets another one at that moment.
QString PreferencesData::previewDefaultStyle() const
{
    QMutexLocker locker(&m_previewDefaultStyleMutex);
    return m_previewDefaultStyle;
}

void PreferencesData::setGeneralAppearance(const QString &value, bool fireEvent)
{
    m_generalAppearance = value;
    updateDirty(GeneralAppearance);
    QtLog::debug() << "PreferencesData::setGeneralAppearance - generalAppearanceChanged";
    if (fireEvent) {
        emit generalAppearanceChanged();
        emit dirtyChanged();
    }
}

// The translator is reloaded even when fireEvent is false, so a JSON import switches the language
// as well, without a signal from here.
void PreferencesData::setGeneralLanguage(const QString &value, bool fireEvent)
{
    m_generalLanguage = value;
    updateDirty(GeneralLanguage);
    // Listeners of the change re-translate their texts, so the new translator
    // must be in place before they hear of it.
    initTranslator();
    if (fireEvent) {
        emit generalLanguageChanged();
        emit dirtyChanged();
    }
}

void PreferencesData::setGeneralBackupDir(const QString &value, bool fireEvent)
{
    m_generalBackupDir = value;
    finishSetter(GeneralBackupDir, fireEvent);
}

void PreferencesData::setEditorFont(const QString &value, bool fireEvent)
{
    m_editorFont = value;
    finishSetter(EditorFont, fireEvent);
}

void PreferencesData::setEditorTextSize(int value, bool fireEvent)
{
    m_editorTextSize = value;
    finishSetter(EditorTextSize, fireEvent);
}

void PreferencesData::setEditorLineLength(int value, bool fireEvent)
{
    m_editorLineLength = value;
    finishSetter(EditorLineLength, fireEvent);
}

void PreferencesData::setEditorShowLineNumber(bool value, bool fireEvent)
{
    m_editorShowLineNumber = value;
    finishSetter(EditorShowLineNumber, fireEvent);
}

void PreferencesData::setEditorFocusMode(const QString &value, bool fireEvent)
{
    m_editorFocusMode = value;
    finishSetter(EditorFocusMode, fireEvent);
}

void PreferencesData::setEditorHighlightCurrentLine(bool value, bool fireEvent)
{
    m_editorHighlightCurrentLine = value;
    finishSetter(EditorHighlightCurrentLine, fireEvent);
}

void PreferencesData::setEditorKeyboardSound(const QString &value, bool fireEvent)
{
    m_editorKeyboardSound = value;
    finishSetter(EditorKeyboardSound, fireEvent);
}

void PreferencesData::setViewShowTabBar(bool value, bool fireEvent)
{
    m_viewShowTabBar = value;
    finishSetter(ViewShowTabBar, fireEvent);
}

void PreferencesData::setViewShowLeftPanel(bool value, bool fireEvent)
{
    m_viewShowLeftPanel = value;
    finishSetter(ViewShowLeftPanel, fireEvent);
}

void PreferencesData::setViewShowCentralPanel(bool value, bool fireEvent)
{
    m_viewShowCentralPanel = value;
    finishSetter(ViewShowCentralPanel, fireEvent);
}

void PreferencesData::setViewShowRightPanel(bool value, bool fireEvent)
{
    m_viewShowRightPanel = value;
    finishSetter(ViewShowRightPanel, fireEvent);
}

void PreferencesData::setViewShowStatusBar(bool value, bool fireEvent)
{
    m_viewShowStatusBar = value;
    finishSetter(ViewShowStatusBar, fireEvent);
}

void PreferencesData::setPreviewDefaultStyle(const QString &value, bool fireEvent)
{
    // Goes through setMemoryValue() for its lock, which is released again on return. It must be:
    // updateDirty() reads the value through previewDefaultStyle(), which locks the same
    // non-recursive mutex and would deadlock if it were still held.
    setMemoryValue(PreviewDefaultStyle, value);
    updateDirty(PreviewDefaultStyle);
    QtLog::debug() << "PreferencesData::setPreviewDefaultStyle - previewDefaultStyleChanged";
    if (fireEvent) {
        emit previewDefaultStyleChanged();
        emit dirtyChanged();
    }
}

void PreferencesData::setUpdateEnabled(bool value, bool fireEvent)
{
    m_updateEnabled = value;
    finishSetter(UpdateEnabled, fireEvent);
}

void PreferencesData::setUpdateChannel(const QString &value, bool fireEvent)
{
    m_updateChannel = value;
    finishSetter(UpdateChannel, fireEvent);
}

// Sets the label and the seconds that belong to it: "Weekly" gives 604800. The dirty flag is that
// of the seconds, the form that is stored, while the signal is that of the label.
void PreferencesData::setUpdateIntervalLabel(const QString &value, bool fireEvent)
{
    m_updateIntervalLabel = value;
    m_updateIntervalSecs = toIntervalSecs(value);
    updateDirty(UpdateIntervalSecs);
    if (fireEvent) {
        emit updateIntervalLabelChanged();
        emit dirtyChanged();
    }
}

// The counterpart for seconds: the label is derived, and the signal sent is the one for the
// seconds. Code that follows both forms has to listen to both signals.
void PreferencesData::setUpdateIntervalSecs(int value, bool fireEvent)
{
    m_updateIntervalSecs = value;
    m_updateIntervalLabel = toIntervalLabel(value);
    updateDirty(UpdateIntervalSecs);
    if (fireEvent) {
        emit updateIntervalSecsChanged();
        emit dirtyChanged();
    }
}

bool PreferencesData::dirty() const
{
    for (const bool flag : m_dirty) {
        if (flag)
            return true;
    }
    return false;
}

// Writes the dirty fields only. A preference never changed gets no key in the store and so goes on
// following defaultValue(). dirtyChanged() is emitted even when there was nothing to write.
void PreferencesData::save()
{
    QSettings settings;
    for (int i = 0; i < FieldCount; ++i) {
        if (!m_dirty[i])
            continue;
        settings.setValue(QLatin1String(FIELDS[i].key), memoryValue(static_cast<Field>(i)));
        m_dirty[i] = false;
    }
    // Pushes the values out now instead of leaving it to QSettings to do so later, and takes in
    // changes made to the store by others.
    settings.sync();
    emit dirtyChanged();
}

// Gives up unsaved changes by reading the dirty fields from the store again; clean fields are left
// alone and send no signal. Signals go out inside the loop, so a listener of one field may still
// see the unsaved value of a field further down the table.
void PreferencesData::reset()
{
    for (int i = 0; i < FieldCount; ++i) {
        if (!m_dirty[i])
            continue;
        const auto field = static_cast<Field>(i);
        setMemoryValue(field, storedValue(field));
        // Cleared before the signal, so a listener that asks dirty() no longer finds this field
        // counted.
        m_dirty[i] = false;
        emitChanged(field);
        if (field == UpdateIntervalSecs) {
            m_updateIntervalLabel = toIntervalLabel(m_updateIntervalSecs);
            emit updateIntervalLabelChanged();
        }
    }
    emit dirtyChanged();
}

// Exports what is in memory, unsaved changes included. Fields without a JSON key, here the backup
// folder, are left out.
QJsonObject PreferencesData::toJsonObject() const
{
    QJsonObject object;
    for (int i = 0; i < FieldCount; ++i) {
        if (FIELDS[i].jsonKey)
            object.insert(QLatin1String(FIELDS[i].jsonKey),
                          QJsonValue::fromVariant(memoryValue(static_cast<Field>(i))));
    }
    return object;
}

// Passes the value to the field's setter, not to setMemoryValue(), so that the side effects happen
// too: the language loads its translator and the seconds bring their label along. A value of the
// wrong type turns into an empty text, 0 or false; a text size given as the string "14" arrives as
// 0. The setters are told not to emit.
void PreferencesData::applyJsonValue(Field field, const QJsonValue &value)
{
    switch (field) {
    case GeneralAppearance: setGeneralAppearance(value.toString(), false); break;
    case GeneralLanguage: setGeneralLanguage(value.toString(), false); break;
    case GeneralBackupDir: break; // never part of the JSON form
    case EditorFont: setEditorFont(value.toString(), false); break;
    case EditorTextSize: setEditorTextSize(value.toInt(0), false); break;
    case EditorLineLength: setEditorLineLength(value.toInt(0), false); break;
    case EditorShowLineNumber: setEditorShowLineNumber(value.toBool(false), false); break;
    case EditorFocusMode: setEditorFocusMode(value.toString(), false); break;
    case EditorHighlightCurrentLine: setEditorHighlightCurrentLine(value.toBool(false), false); break;
    case EditorKeyboardSound: setEditorKeyboardSound(value.toString(), false); break;
    case ViewShowTabBar: setViewShowTabBar(value.toBool(false), false); break;
    case ViewShowLeftPanel: setViewShowLeftPanel(value.toBool(false), false); break;
    case ViewShowCentralPanel: setViewShowCentralPanel(value.toBool(false), false); break;
    case ViewShowRightPanel: setViewShowRightPanel(value.toBool(false), false); break;
    case ViewShowStatusBar: setViewShowStatusBar(value.toBool(false), false); break;
    case PreviewDefaultStyle: setPreviewDefaultStyle(value.toString(), false); break;
    case UpdateEnabled: setUpdateEnabled(value.toBool(false), false); break;
    case UpdateChannel: setUpdateChannel(value.toString(), false); break;
    case UpdateIntervalSecs: setUpdateIntervalSecs(value.toInt(0), false); break;
    case FieldCount: break;
    }
}

// Takes over the keys that are present and leaves the other fields as they are. The import is
// stored at once, and the save also writes changes that were pending before it. The one signal
// sent from here is the dirtyChanged() of save().
void PreferencesData::fromJsonObject(const QJsonObject &object)
{
    for (int i = 0; i < FieldCount; ++i) {
        if (!FIELDS[i].jsonKey)
            continue;
        const QString key = QLatin1String(FIELDS[i].jsonKey);
        if (object.contains(key))
            applyJsonValue(static_cast<Field>(i), object.value(key));
    }
    // Must come before save(), so that a size or length that is not offered is replaced in memory
    // and does not reach the store. This also covers the 0 that applyJsonValue() makes of a wrong
    // type.
    checkEditorMeasures();
    save();
}

// Takes the first of the user's interface languages, which can differ from the locale used for
// formats. The dash is replaced to match the form of QLocale::name(): "de-DE" becomes "de_DE".
QString PreferencesData::systemPreferredLanguage()
{
    const QLocale locale = QLocale::system();
    const QStringList languages = locale.uiLanguages();
    if (languages.isEmpty())
        return locale.name();
    QString language = languages.first();
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    return language;
}

// Loads the translation for the chosen language and installs it in the application object. It can
// be called repeatedly, and without an application object it loads but installs nothing.
void PreferencesData::initTranslator()
{
    QString language = m_generalLanguage;
    if (language.compare(AUTOMATIC, Qt::CaseInsensitive) == 0)
        language = systemPreferredLanguage();
    const QLocale locale(language);
    QString localeText;
    // The temporary QDebug writes into localeText and is finished at the end of this statement, so
    // the text is complete for the log lines below.
    QDebug(&localeText).nospace() << locale;
    QtLog::debug() << "PreferencesData::initTranslator - loading: language=" << language
                   << ", locale=" << localeText;

    QCoreApplication *app = QCoreApplication::instance();
    // One translator object is reused throughout. It is taken out first because installing it
    // again would add it to the application's list a second time.
    if (m_translator) {
        if (app)
            app->removeTranslator(m_translator);
    } else {
        m_translator = new QTranslator(app);
    }

    // Serves the log lines only; the search itself uses directory.
    const QString base = PathUtils::translationsDir().filePath(QStringLiteral("quillory"));
    const QString directory = PathUtils::translationsDir().absolutePath();
    // Loading discards the former contents even when no file is found, so a failure leaves the
    // translator empty and the texts in their source language. For de_DE the search accepts
    // quillory_de_DE.qm, and also a less specific quillory_de.qm.
    if (m_translator->load(locale, QStringLiteral("quillory"), QStringLiteral("_"), directory,
                           QStringLiteral(".qm"))) {
        QtLog::debug() << "PreferencesData::initTranslator "
                       << "- Loaded translations successfully: locale=" << localeText
                       << ", filePath=" << base;
    } else {
        QtLog::warning() << "PreferencesData::initTranslator "
                         << "- No translations available: locale=" << localeText << ", filePath=" << base;
    }
    // An empty translator answers nothing, but every translated text of the
    // program and its libraries would still be looked up in it.
    if (app && !m_translator->isEmpty())
        app->installTranslator(m_translator);
}

// Matches exact seconds: 86400 gives "Daily", while a number outside the table, such as 7200, is
// labelled "Hourly".
QString PreferencesData::toIntervalLabel(int secs)
{
    for (const IntervalEntry &entry : INTERVALS) {
        if (*entry.secs == secs)
            return *entry.label;
    }
    return UPDATE_INTERVAL_HOURLY_LABEL;
}

// The comparison is exact and case-sensitive: "Monthly" gives 2629800, but "monthly" matches no
// entry and falls back to 3600.
int PreferencesData::toIntervalSecs(const QString &label)
{
    for (const IntervalEntry &entry : INTERVALS) {
        if (*entry.label == label)
            return *entry.secs;
    }
    return UPDATE_INTERVAL_HOURLY_SECS;
}
