#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>

class QTranslator;

// The user's preferences over the platform settings store. Values live in
// memory; each one carries a dirty flag telling whether it differs from the
// store. Setters only change memory and the flag (and announce the change when
// asked); nothing reaches the store before save().
//
// Thread use: everything runs on the GUI thread, except previewDefaultStyle(),
// which the background worker may read while the GUI thread sets it; that one
// value is guarded by a mutex.
class PreferencesData : public QObject
{
    Q_OBJECT

public:
    static const QString AUTOMATIC;
    static const QString GENERAL_APPEARANCE_LIGHT;
    static const QString GENERAL_APPEARANCE_DARK;
    static const QString GENERAL_APPEARANCE_DEFAULT;

    static const QString EDITOR_FONT_IA_WRITER_DUOSPACE;
    static const QString EDITOR_FONT_IBM_PLEX_MONO;

    static const int EDITOR_TEXT_SIZE_9;
    static const int EDITOR_TEXT_SIZE_10;
    static const int EDITOR_TEXT_SIZE_11;
    static const int EDITOR_TEXT_SIZE_12;
    static const int EDITOR_TEXT_SIZE_13;
    static const int EDITOR_TEXT_SIZE_14;
    static const int EDITOR_TEXT_SIZE_15;
    static const int EDITOR_TEXT_SIZE_16;
    static const int EDITOR_TEXT_SIZE_18;
    static const int EDITOR_TEXT_SIZE_20;
    static const int EDITOR_TEXT_SIZE_22;
    static const int EDITOR_TEXT_SIZE_24;
    static const int EDITOR_TEXT_SIZE_28;
    static const int EDITOR_TEXT_SIZE_36;

    static const int EDITOR_LINE_LENGTH_64;
    static const int EDITOR_LINE_LENGTH_72;
    static const int EDITOR_LINE_LENGTH_80;
    static const int EDITOR_LINE_LENGTH_90;
    static const int EDITOR_LINE_LENGTH_100;
    static const int EDITOR_LINE_LENGTH_120;

    static const QString EDITOR_FOCUS_MODE_SENTENCE;
    static const QString EDITOR_FOCUS_MODE_PARAGRAPH;
    static const QString EDITOR_FOCUS_MODE_TYPEWRITER;
    static const QString EDITOR_FOCUS_MODE_OFF;

    static const QString EDITOR_KBD_SOUND_NORMAL_KEY_PRESS;
    static const QString EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER;
    static const QString EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER;
    static const QString EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS;
    static const QString EDITOR_KBD_SOUND_OFF;

    static const int UPDATE_INTERVAL_HOURLY_SECS;
    static const int UPDATE_INTERVAL_DAILY_SECS;
    static const int UPDATE_INTERVAL_WEEKLY_SECS;
    static const int UPDATE_INTERVAL_MONTHLY_SECS;
    static const QString UPDATE_INTERVAL_HOURLY_LABEL;
    static const QString UPDATE_INTERVAL_DAILY_LABEL;
    static const QString UPDATE_INTERVAL_WEEKLY_LABEL;
    static const QString UPDATE_INTERVAL_MONTHLY_LABEL;

    // The application's instance, created on first use as a child of the
    // application object.
    static PreferencesData *get();

    // Loads every value from the settings store. The application goes through
    // get(); a separate instance is only useful where the shared one must not
    // be touched (tests).
    explicit PreferencesData(QObject *parent = nullptr);
    ~PreferencesData() override;

    QString generalAppearance() const { return m_generalAppearance; }
    QString generalLanguage() const { return m_generalLanguage; }
    QString generalBackupDir() const { return m_generalBackupDir; }
    QString editorFont() const { return m_editorFont; }
    int editorTextSize() const { return m_editorTextSize; }
    // The text sizes offered, smallest first; a stored size not among them
    // is taken as the default one, with a notice.
    static const QList<int> &editorTextSizes();
    static const QList<int> &editorLineLengths();
    // What reading the stored preferences found amiss and replaced by
    // defaults since the last call, one sentence each.
    QStringList takeLoadNotices();
    int editorLineLength() const { return m_editorLineLength; }
    bool editorShowLineNumber() const { return m_editorShowLineNumber; }
    QString editorFocusMode() const { return m_editorFocusMode; }
    bool editorHighlightCurrentLine() const { return m_editorHighlightCurrentLine; }
    QString editorKeyboardSound() const { return m_editorKeyboardSound; }
    bool viewShowTabBar() const { return m_viewShowTabBar; }
    bool viewShowLeftPanel() const { return m_viewShowLeftPanel; }
    bool viewShowCentralPanel() const { return m_viewShowCentralPanel; }
    bool viewShowRightPanel() const { return m_viewShowRightPanel; }
    bool viewShowStatusBar() const { return m_viewShowStatusBar; }
    // Safe to call from any thread.
    QString previewDefaultStyle() const;
    bool updateEnabled() const { return m_updateEnabled; }
    QString updateChannel() const { return m_updateChannel; }
    QString updateIntervalLabel() const { return m_updateIntervalLabel; }
    int updateIntervalSecs() const { return m_updateIntervalSecs; }

    bool dirty() const;
    void save();
    void reset();

    QJsonObject toJsonObject() const;
    void fromJsonObject(const QJsonObject &object);

    static QString systemPreferredLanguage();
    void initTranslator();

    static QString toIntervalLabel(int secs);
    static int toIntervalSecs(const QString &label);

public slots:
    void setGeneralAppearance(const QString &value, bool fireEvent);
    void setGeneralLanguage(const QString &value, bool fireEvent);
    void setGeneralBackupDir(const QString &value, bool fireEvent);
    void setEditorFont(const QString &value, bool fireEvent);
    void setEditorTextSize(int value, bool fireEvent);
    void setEditorLineLength(int value, bool fireEvent);
    void setEditorShowLineNumber(bool value, bool fireEvent);
    void setEditorFocusMode(const QString &value, bool fireEvent);
    void setEditorHighlightCurrentLine(bool value, bool fireEvent);
    void setEditorKeyboardSound(const QString &value, bool fireEvent);
    void setViewShowTabBar(bool value, bool fireEvent);
    void setViewShowLeftPanel(bool value, bool fireEvent);
    void setViewShowCentralPanel(bool value, bool fireEvent);
    void setViewShowRightPanel(bool value, bool fireEvent);
    void setViewShowStatusBar(bool value, bool fireEvent);
    void setPreviewDefaultStyle(const QString &value, bool fireEvent);
    void setUpdateEnabled(bool value, bool fireEvent);
    void setUpdateChannel(const QString &value, bool fireEvent);
    void setUpdateIntervalLabel(const QString &value, bool fireEvent);
    void setUpdateIntervalSecs(int value, bool fireEvent);

signals:
    void currentAppearanceChanged();
    void dirtyChanged();
    void generalAppearanceChanged();
    void generalLanguageChanged();
    void generalBackupDirChanged();
    void editorFontChanged();
    void editorTextSizeChanged();
    void editorLineLengthChanged();
    void editorShowLineNumberChanged();
    void editorFocusModeChanged();
    void editorHighlightCurrentLineChanged();
    void editorKeyboardSoundChanged();
    void viewShowTabBarChanged();
    void viewShowLeftPanelChanged();
    void viewShowCentralPanelChanged();
    void viewShowRightPanelChanged();
    void viewShowStatusBarChanged();
    void previewDefaultStyleChanged();
    void updateEnabledChanged();
    void updateChannelChanged();
    void updateIntervalLabelChanged();
    void updateIntervalSecsChanged();

private:
    // The stored values, in store order; the interval label has no key of its
    // own and shares the flag of the seconds.
    enum Field {
        GeneralAppearance,
        GeneralLanguage,
        GeneralBackupDir,
        EditorFont,
        EditorTextSize,
        EditorLineLength,
        EditorShowLineNumber,
        EditorFocusMode,
        EditorHighlightCurrentLine,
        EditorKeyboardSound,
        ViewShowTabBar,
        ViewShowLeftPanel,
        ViewShowCentralPanel,
        ViewShowRightPanel,
        ViewShowStatusBar,
        PreviewDefaultStyle,
        UpdateEnabled,
        UpdateChannel,
        UpdateIntervalSecs,
        FieldCount
    };
    // A stored text size or line length that is not offered gives way to
    // the default, with a notice for the writer.
    void checkEditorMeasures();
    void keepOffered(Field field, int &value, const QList<int> &offered, const char *what, const QString &notice);

    QVariant defaultValue(Field field) const;
    QVariant storedValue(Field field) const;
    QVariant memoryValue(Field field) const;
    void setMemoryValue(Field field, const QVariant &value);
    void updateDirty(Field field);
    void finishSetter(Field field, bool fireEvent);
    void emitChanged(Field field);
    void applyJsonValue(Field field, const QJsonValue &value);

    QTranslator *m_translator = nullptr;
    std::array<bool, FieldCount> m_dirty{};
    QString m_defaultBackupDir;

    QString m_generalAppearance;
    QString m_generalLanguage;
    QString m_generalBackupDir;
    QString m_editorFont;
    int m_editorTextSize = 0;
    QStringList m_loadNotices;
    int m_editorLineLength = 0;
    bool m_editorShowLineNumber = false;
    QString m_editorFocusMode;
    bool m_editorHighlightCurrentLine = false;
    QString m_editorKeyboardSound;
    bool m_viewShowTabBar = true;
    bool m_viewShowLeftPanel = true;
    bool m_viewShowCentralPanel = true;
    bool m_viewShowRightPanel = true;
    bool m_viewShowStatusBar = true;
    QString m_previewDefaultStyle;
    mutable QMutex m_previewDefaultStyleMutex;
    bool m_updateEnabled = true;
    QString m_updateChannel;
    QString m_updateIntervalLabel;
    int m_updateIntervalSecs = 0;
};
