#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// One document that has been open in a tab: one row of the table
// project_files, with the editor state to restore when it is opened again.
// The full path is the key; a record with an empty path is the invalid record
// that finders return when nothing is found. An invalid time means "never".
class ProjectFile
{
public:
    explicit ProjectFile(const QString &fullPath = QString());

    bool isValid() const;

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString fullPath() const { return m_fullPath; }
    void setFullPath(const QString &fullPath) { m_fullPath = fullPath; }
    bool opened() const { return m_opened; }
    void setOpened(bool opened) { m_opened = opened; }
    bool recent() const { return m_recent; }
    void setRecent(bool recent) { m_recent = recent; }
    bool editing() const { return m_editing; }
    void setEditing(bool editing) { m_editing = editing; }
    int cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(int position) { m_cursorPosition = position; }
    int selectionStart() const { return m_selectionStart; }
    void setSelectionStart(int position) { m_selectionStart = position; }
    int selectionEnd() const { return m_selectionEnd; }
    void setSelectionEnd(int position) { m_selectionEnd = position; }
    int scrollContentY() const { return m_scrollContentY; }
    void setScrollContentY(int y) { m_scrollContentY = y; }
    QString selectedHeadingPathJson() const { return m_selectedHeadingPathJson; }
    void setSelectedHeadingPathJson(const QString &json) { m_selectedHeadingPathJson = json; }
    QString expandedHeadingPathsJson() const { return m_expandedHeadingPathsJson; }
    void setExpandedHeadingPathsJson(const QString &json) { m_expandedHeadingPathsJson = json; }
    QDateTime lastOpened() const { return m_lastOpened; }
    void setLastOpened(const QDateTime &time) { m_lastOpened = time; }
    QDateTime lastEdited() const { return m_lastEdited; }
    void setLastEdited(const QDateTime &time) { m_lastEdited = time; }
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    void setLastModified(const QDateTime &time) { m_lastModified = time; }

    // Every column but the id, keyed by column name; times as milliseconds
    // since the epoch (null for a time that was never set).
    QJsonObject toJsonObject() const;
    static ProjectFile fromJsonObject(const QJsonObject &json);

private:
    int m_id = -1;
    QString m_name;
    QString m_fullPath;
    bool m_opened = false;
    bool m_recent = false;
    bool m_editing = false;
    int m_cursorPosition = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_scrollContentY = 0;
    QString m_selectedHeadingPathJson;
    QString m_expandedHeadingPathsJson;
    QDateTime m_lastOpened;
    QDateTime m_lastEdited;
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};

Q_DECLARE_METATYPE(ProjectFile)
