/*
 * Carries what ArgumentsParser read to PublisherCommandLine: option values as typed, task flags
 * and a validity flag. Nothing is checked here, and no setter affects another field.
 * PublisherCommandLine::execute() does not look at isValid(), so its caller has to do that first.
 */
#pragma once

#include <QString>

// The publisher's command line as one value: options and the tasks named.
class InputArguments
{
public:
    bool isValid() const { return m_valid; }
    void setValid(bool valid) { m_valid = valid; }
    QString projectDir() const { return m_projectDir; }
    void setProjectDir(const QString &dir) { m_projectDir = dir; }
    QString outputDir() const { return m_outputDir; }
    void setOutputDir(const QString &dir) { m_outputDir = dir; }
    QString exportFormat() const { return m_exportFormat; }
    void setExportFormat(const QString &format) { m_exportFormat = format; }
    QString filesToKeep() const { return m_filesToKeep; }
    void setFilesToKeep(const QString &files) { m_filesToKeep = files; }
    QString subdomain() const { return m_subdomain; }
    void setSubdomain(const QString &subdomain) { m_subdomain = subdomain; }
    QString customDomain() const { return m_customDomain; }
    void setCustomDomain(const QString &domain) { m_customDomain = domain; }
    QString siteVersion() const { return m_siteVersion; }
    void setSiteVersion(const QString &version) { m_siteVersion = version; }

    bool hasCleanTask() const { return m_cleanTask; }
    void setCleanTask(bool on) { m_cleanTask = on; }
    bool hasExportTask() const { return m_exportTask; }
    void setExportTask(bool on) { m_exportTask = on; }
    bool hasRunTask() const { return m_runTask; }
    void setRunTask(bool on) { m_runTask = on; }
    bool hasPublishTask() const { return m_publishTask; }
    void setPublishTask(bool on) { m_publishTask = on; }

    // A new task flag has to be added here too: execute() returns at once with status 0 when this
    // is false.
    bool hasAnyTask() const { return m_cleanTask || m_exportTask || m_runTask || m_publishTask; }

private:
    // Starts true; the parser clears it when parsing or a check fails.
    bool m_valid = true;
    // The strings are null until set. isEmpty() cannot tell an option left out from one given an
    // empty value.
    QString m_projectDir;
    QString m_outputDir;
    QString m_exportFormat;
    QString m_filesToKeep;
    QString m_subdomain;
    QString m_customDomain;
    QString m_siteVersion;
    bool m_cleanTask = false;
    bool m_exportTask = false;
    bool m_runTask = false;
    bool m_publishTask = false;
};
