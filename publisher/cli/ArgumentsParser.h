#pragma once

#include "InputArguments.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVector>

// Turns the publisher's arguments into InputArguments, printing help, version
// and validation messages on standard output as it goes.
class ArgumentsParser : public QObject
{
    Q_OBJECT
public:
    explicit ArgumentsParser(QObject *parent = nullptr);

    InputArguments parseCommandLine();
    // The same, over a given argument list whose first entry is the program.
    InputArguments parseArguments(const QStringList &arguments);

    void printVersion() const;
    void printHelpText() const;
    QString tasksHelpText() const;
    QString helpText() const;

    // The domain under which published sites get their subdomain.
    static QString hostingDomain();

private:
    void print(const QString &text) const;
    // Names the words that are no task, and the tasks there are.
    QString unknownTasksMessage(const QStringList &words) const;

    QCommandLineParser m_parser;
    QCommandLineOption m_helpOption;
    QCommandLineOption m_versionOption;
    QCommandLineOption m_projectDirOption;
    QCommandLineOption m_outputDirOption;
    QCommandLineOption m_exportFormatOption;
    QCommandLineOption m_filesToKeepOption;
    QCommandLineOption m_subdomainOption;
    QCommandLineOption m_customDomainOption;
    QCommandLineOption m_siteVersionOption;
    QVector<QPair<QString, QString>> m_tasks;
};
