/*
 * Holds the settings of one project folder as a plain value, so a changed copy leaves the original
 * as it was. The constructor takes the name from the path and sets both times to the present,
 * while the JSON methods carry the record in and out. Setters store what they are given, without
 * checking it or adjusting another field, and they change this object alone, not the database.
 */
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

// One project folder known to the application: one row of the table projects.
// The full path is the key; a record with an empty path is the invalid record
// that finders return when nothing is found.
class Project
{
public:
    // The default argument makes this the default constructor too, which the metatype declaration
    // below needs. Being explicit, it keeps a bare QString from silently becoming a project.
    explicit Project(const QString &fullPath = QString());

    // Looks at the path text alone, not at the disk: a record stays valid when its folder has
    // gone.
    bool isValid() const;

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString name() const { return m_name; }
    void setName(QString name) { m_name = std::move(name); }
    QString fullPath() const { return m_fullPath; }
    // The name does not follow: going from "/a/old" to "/a/new" leaves it "old" until setName() is
    // called.
    void setFullPath(const QString &fullPath) { m_fullPath = fullPath; }
    bool opened() const { return m_opened; }
    void setOpened(bool opened) { m_opened = opened; }
    bool recent() const { return m_recent; }
    void setRecent(bool recent) { m_recent = recent; }
    QString siteOutputPath() const { return m_siteOutputPath; }
    void setSiteOutputPath(const QString &path) { m_siteOutputPath = path; }
    bool cleanOutputOnExportSite() const { return m_cleanOutputOnExportSite; }
    void setCleanOutputOnExportSite(bool clean) { m_cleanOutputOnExportSite = clean; }
    QString filesToKeepOnExportSite() const { return m_filesToKeepOnExportSite; }
    void setFilesToKeepOnExportSite(const QString &files) { m_filesToKeepOnExportSite = files; }
    bool openAfterExportSite() const { return m_openAfterExportSite; }
    void setOpenAfterExportSite(bool open) { m_openAfterExportSite = open; }
    QString pdfOutputPath() const { return m_pdfOutputPath; }
    void setPdfOutputPath(const QString &path) { m_pdfOutputPath = path; }
    bool mergeToSinglePdf() const { return m_mergeToSinglePdf; }
    void setMergeToSinglePdf(bool merge) { m_mergeToSinglePdf = merge; }
    bool openAfterExportPdf() const { return m_openAfterExportPdf; }
    void setOpenAfterExportPdf(bool open) { m_openAfterExportPdf = open; }
    QString subdomain() const { return m_subdomain; }
    void setSubdomain(const QString &subdomain) { m_subdomain = subdomain; }
    QString customDomain() const { return m_customDomain; }
    void setCustomDomain(const QString &customDomain) { m_customDomain = customDomain; }
    QString siteVersion() const { return m_siteVersion; }
    void setSiteVersion(const QString &siteVersion) { m_siteVersion = siteVersion; }
    bool openAfterPublish() const { return m_openAfterPublish; }
    void setOpenAfterPublish(bool open) { m_openAfterPublish = open; }
    QDateTime creationTime() const { return m_creationTime; }
    void setCreationTime(const QDateTime &time) { m_creationTime = time; }
    QDateTime lastModified() const { return m_lastModified; }
    // No other setter advances this time, so a caller that changes a setting has to set it as
    // well.
    void setLastModified(const QDateTime &time) { m_lastModified = time; }

    // Every column but the id, keyed by column name; times as milliseconds since the epoch.
    QJsonObject toJsonObject() const;
    // The id is not read and stays -1, even if the object has such a key.
    static Project fromJsonObject(const QJsonObject &json);

private:
    // Stays -1 until setId() is called.
    int m_id = -1;
    QString m_name;
    QString m_fullPath;
    bool m_opened = false;
    bool m_recent = false;
    QString m_siteOutputPath;
    bool m_cleanOutputOnExportSite = false;
    QString m_filesToKeepOnExportSite;
    // Defaults also decide what fromJsonObject() gives for a missing key: this one then comes out
    // true.
    bool m_openAfterExportSite = true;
    QString m_pdfOutputPath;
    bool m_mergeToSinglePdf = false;
    bool m_openAfterExportPdf = true;
    QString m_subdomain;
    QString m_customDomain;
    QString m_siteVersion;
    bool m_openAfterPublish = true;
    // Must stay declared before m_lastModified: members are initialised in declaration order, and
    // the constructor copies this one into it.
    QDateTime m_creationTime;
    QDateTime m_lastModified;
};

// Lets a QVariant hold a whole project by value.
Q_DECLARE_METATYPE(Project)
