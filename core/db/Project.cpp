/*
 * Builds a project record from a folder path and carries it to and from a JSON object. The two
 * JSON methods share one set of keys, so a key added or renamed in one needs the same change in
 * the other to survive a round trip. Reading starts from a newly constructed record and overwrites
 * only the fields whose keys the object holds.
 */
#include "core/db/Project.h"

#include "core/db/JsonTime.h"

#include <QJsonValue>

namespace {
// The last path component. Taken as text, not through a URL, so that names
// holding "#", "?" or "%" come out as they are on disk.
QString lastComponent(const QString &path)
{
    // "/home/a/notes" gives "notes". Without a slash lastIndexOf() returns -1, so the whole text
    // is taken; a path that ends in a slash gives an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}
} // namespace

// The clock is read once for both times, so a new record has them exactly equal; two readings
// could differ by a millisecond.
Project::Project(const QString &fullPath)
    : m_name(lastComponent(fullPath))
    , m_fullPath(fullPath)
    , m_creationTime(QDateTime::currentDateTime())
    , m_lastModified(m_creationTime)
{
}

bool Project::isValid() const
{
    return !m_fullPath.isEmpty();
}

QJsonObject Project::toJsonObject() const
{
    QJsonObject json;
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("full_path"), m_fullPath);
    json.insert(QStringLiteral("opened"), m_opened);
    json.insert(QStringLiteral("recent"), m_recent);
    json.insert(QStringLiteral("site_output_path"), m_siteOutputPath);
    json.insert(QStringLiteral("clean_output_on_export_site"), m_cleanOutputOnExportSite);
    json.insert(QStringLiteral("files_to_keep_on_export_site"), m_filesToKeepOnExportSite);
    json.insert(QStringLiteral("open_after_export_site"), m_openAfterExportSite);
    json.insert(QStringLiteral("pdf_output_path"), m_pdfOutputPath);
    json.insert(QStringLiteral("merge_to_single_pdf"), m_mergeToSinglePdf);
    json.insert(QStringLiteral("open_after_export_pdf"), m_openAfterExportPdf);
    json.insert(QStringLiteral("subdomain"), m_subdomain);
    json.insert(QStringLiteral("custom_domain"), m_customDomain);
    json.insert(QStringLiteral("site_version"), m_siteVersion);
    json.insert(QStringLiteral("open_after_publish"), m_openAfterPublish);
    json.insert(QStringLiteral("creation_time"), JsonTime::toJson(m_creationTime));
    json.insert(QStringLiteral("last_modified"), JsonTime::toJson(m_lastModified));
    return json;
}

Project Project::fromJsonObject(const QJsonObject &json)
{
    Project p(QStringLiteral(""));
    // A key that is present with something other than a string, null included, empties the field,
    // since toString() then gives an empty text.
    const auto text = [&json](const char *key, QString *out) {
        const QString k = QLatin1String(key);
        if (json.contains(k))
            *out = json.value(k).toString();
    };
    // Just a JSON true sets the flag: the number 1 or the text "true" reads as false, even where
    // the default is true.
    const auto flag = [&json](const char *key, bool *out) {
        const QString k = QLatin1String(key);
        if (json.contains(k))
            *out = json.value(k).toBool(false);
    };
    text("name", &p.m_name);
    text("full_path", &p.m_fullPath);
    flag("opened", &p.m_opened);
    flag("recent", &p.m_recent);
    text("site_output_path", &p.m_siteOutputPath);
    flag("clean_output_on_export_site", &p.m_cleanOutputOnExportSite);
    text("files_to_keep_on_export_site", &p.m_filesToKeepOnExportSite);
    flag("open_after_export_site", &p.m_openAfterExportSite);
    text("pdf_output_path", &p.m_pdfOutputPath);
    flag("merge_to_single_pdf", &p.m_mergeToSinglePdf);
    flag("open_after_export_pdf", &p.m_openAfterExportPdf);
    text("subdomain", &p.m_subdomain);
    text("custom_domain", &p.m_customDomain);
    text("site_version", &p.m_siteVersion);
    flag("open_after_publish", &p.m_openAfterPublish);
    // Without the key the time of construction stays; a null makes the time invalid.
    JsonTime::read(json, QStringLiteral("creation_time"), &p.m_creationTime);
    JsonTime::read(json, QStringLiteral("last_modified"), &p.m_lastModified);
    return p;
}
