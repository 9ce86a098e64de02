#pragma once

#include <QString>

// One live-reload message, pushed as compact JSON to every page open in a
// browser: what changed (paths relative to the project folder), or the new
// scroll position of a document.
class UpdateMessage
{
public:
    UpdateMessage() = default;

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }
    bool isModified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }
    bool isRenamed() const { return m_renamed; }
    void setRenamed(bool renamed) { m_renamed = renamed; }
    QString renamedTo() const { return m_renamedTo; }
    void setRenamedTo(const QString &path) { m_renamedTo = path; }
    bool isDeleted() const { return m_deleted; }
    void setDeleted(bool deleted) { m_deleted = deleted; }
    double scrollRatio() const { return m_scrollRatio; }
    void setScrollRatio(double ratio) { m_scrollRatio = ratio; }

    // All six keys, sorted, without blanks.
    QString toJson() const;
    // {"version": version as text}: sent to a page as its socket connects,
    // so that a page built before the latest rebuild (it carries its own
    // version) knows it missed the message of that rebuild.
    static QString versionJson(qint64 version);

private:
    QString m_filePath;
    bool m_modified = false;
    bool m_renamed = false;
    QString m_renamedTo;
    bool m_deleted = false;
    double m_scrollRatio = 0;
};
