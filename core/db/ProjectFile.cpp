/*
 * Builds ProjectFile records from a path or from JSON and writes them back to JSON. toJsonObject
 * and fromJsonObject have to use the same keys, or a field is lost on the way through. Both leave
 * out the id, so a record read from JSON has id -1 until a row gives it one.
 */
#include "core/db/ProjectFile.h"

#include "core/db/JsonTime.h"

#include <QJsonValue>

// For /docs/a#1.md the last slash is at index 5, so the name is a#1.md. Without a slash
// lastIndexOf gives -1 and the whole text is the name; a path ending in a slash gives an empty
// name. m_lastModified copies m_creationTime, which works because the class declares
// m_creationTime first.
ProjectFile::ProjectFile(const QString &fullPath)
    // The last path component, taken as text so that "#", "?" or "%" in a
    // file name come out as they are on disk.
    : m_name(fullPath.mid(fullPath.lastIndexOf(QLatin1Char('/')) + 1))
    , m_fullPath(fullPath)
    , m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(m_creationTime)
{
}

bool ProjectFile::isValid() const
{
    return !m_fullPath.isEmpty();
}

QJsonObject ProjectFile::toJsonObject() const
{
    QJsonObject json;
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("full_path"), m_fullPath);
    json.insert(QStringLiteral("opened"), m_opened);
    json.insert(QStringLiteral("recent"), m_recent);
    json.insert(QStringLiteral("editing"), m_editing);
    json.insert(QStringLiteral("cursor_position"), m_cursorPosition);
    json.insert(QStringLiteral("selection_start"), m_selectionStart);
    json.insert(QStringLiteral("selection_end"), m_selectionEnd);
    json.insert(QStringLiteral("scroll_content_y"), m_scrollContentY);
    // The heading paths are JSON text already and go in as plain strings, so a reader has to parse
    // them separately.
    json.insert(QStringLiteral("selected_heading_path_json"), m_selectedHeadingPathJson);
    json.insert(QStringLiteral("expanded_heading_paths_json"), m_expandedHeadingPathsJson);
    json.insert(QStringLiteral("last_opened"), JsonTime::toJson(m_lastOpened));
    json.insert(QStringLiteral("last_edited"), JsonTime::toJson(m_lastEdited));
    json.insert(QStringLiteral("creation_time"), JsonTime::toJson(m_creationTime));
    json.insert(QStringLiteral("last_modified"), JsonTime::toJson(m_lastModified));
    return json;
}

// Starts from an empty path, so JSON without full_path gives an invalid record. The name is not
// derived from the path here: without a name key it stays empty.
ProjectFile ProjectFile::fromJsonObject(const QJsonObject &json)
{
    ProjectFile f(QStringLiteral(""));
    const auto text = [&json](const char *key, QString *out) {
        const QString k = QLatin1String(key);
        if (json.contains(k))
            *out = json.value(k).toString();
    };
    const auto flag = [&json](const char *key, bool *out) {
        const QString k = QLatin1String(key);
        if (json.contains(k))
            *out = json.value(k).toBool(false);
    };
    // A missing key keeps the member's default, while a value that is not a whole number, such as
    // 12.5 or a string, becomes 0.
    const auto number = [&json](const char *key, int *out) {
        const QString k = QLatin1String(key);
        if (json.contains(k))
            *out = json.value(k).toInt(0);
    };
    text("name", &f.m_name);
    text("full_path", &f.m_fullPath);
    flag("opened", &f.m_opened);
    flag("recent", &f.m_recent);
    flag("editing", &f.m_editing);
    number("cursor_position", &f.m_cursorPosition);
    number("selection_start", &f.m_selectionStart);
    number("selection_end", &f.m_selectionEnd);
    number("scroll_content_y", &f.m_scrollContentY);
    text("selected_heading_path_json", &f.m_selectedHeadingPathJson);
    text("expanded_heading_paths_json", &f.m_expandedHeadingPathsJson);
    JsonTime::read(json, QStringLiteral("last_opened"), &f.m_lastOpened);
    JsonTime::read(json, QStringLiteral("last_edited"), &f.m_lastEdited);
    JsonTime::read(json, QStringLiteral("creation_time"), &f.m_creationTime);
    JsonTime::read(json, QStringLiteral("last_modified"), &f.m_lastModified);
    return f;
}
