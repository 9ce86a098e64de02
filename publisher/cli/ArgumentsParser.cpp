/*
 * Reads the publisher's command line into an InputArguments value and reports what is wrong with
 * it. The constructor registers options and tasks; parseArguments() then runs the Qt parser,
 * copies the options given, turns positional words into task flags and checks that the tasks have
 * what they need. Help, version and error texts go out through print(). No task is run here: the
 * caller gets a value back even on failure and has to look at isValid() before acting on it.
 */
#include "ArgumentsParser.h"

#include "core/account/HostingSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace {
const QString FORMAT_SITE = QStringLiteral("site");
const QString FORMAT_EPUB = QStringLiteral("epub");

// The long name doubles as the value name, and that is what makes Qt expect a value: with an empty
// value name the option would be a plain switch.
QCommandLineOption valueOption(const QString &shortName, const QString &longName, const QString &description)
{
    return QCommandLineOption({shortName, longName}, description, longName);
}
} // namespace

// m_parser has to stay declared before the options in the class: members are initialised in
// declaration order, and the help and version options come from calls on it.
ArgumentsParser::ArgumentsParser(QObject *parent)
    : QObject(parent)
    , m_helpOption(m_parser.addHelpOption())
    , m_versionOption(m_parser.addVersionOption())
    , m_projectDirOption(valueOption(QStringLiteral("p"), QStringLiteral("projectDir"), tr("Writing project directory")))
    , m_outputDirOption(valueOption(QStringLiteral("o"), QStringLiteral("outputDir"),
                                    tr("Output directory to store exported results")))
    , m_exportFormatOption(valueOption(QStringLiteral("f"), QStringLiteral("exportFormat"),
                                       tr("Export format, could be '%1' or '%2'").arg(FORMAT_SITE, FORMAT_EPUB)))
    , m_filesToKeepOption(valueOption(QStringLiteral("k"), QStringLiteral("filesToKeep"),
                                      tr("Files to keep when cleaning output")))
    , m_subdomainOption(valueOption(QStringLiteral("b"), QStringLiteral("subdomain"),
                                    tr("Subdomain of the publishing website")))
    , m_customDomainOption(valueOption(QStringLiteral("c"), QStringLiteral("customDomain"),
                                       tr("Custom domain of the publishing website")))
    , m_siteVersionOption(valueOption(QStringLiteral("r"), QStringLiteral("siteVersion"),
                                      tr("Site version of the publishing website")))
{
    m_parser.addOption(m_projectDirOption);
    m_parser.addOption(m_outputDirOption);
    m_parser.addOption(m_exportFormatOption);
    m_parser.addOption(m_filesToKeepOption);
    m_parser.addOption(m_subdomainOption);
    m_parser.addOption(m_customDomainOption);
    m_parser.addOption(m_siteVersionOption);

    // Used for the help and the unknown-task message only. parseArguments() compares words with
    // its own literals, so a new task has to be added in both places.
    m_tasks = {
        {QStringLiteral("clean"), tr("Clean the exporting output directory")},
        {QStringLiteral("export"), tr("Export a project as a website or an eBook")},
        {QStringLiteral("run"), tr("Run a writing project as a website")},
        {QStringLiteral("publish"), tr("Publish the project website to Quillory hosting")},
    };

    m_parser.setApplicationDescription(
        tr("\nQuillory Command Line Tools (qy)\nThe command line tools for publishing your writing projects."));
    m_parser.addPositionalArgument(QStringLiteral("tasks..."), tr("One or more tasks to be executed"),
                                   QStringLiteral("tasks..."));
}

QString ArgumentsParser::hostingDomain()
{
    return HostingSettings::siteDomain();
}

void ArgumentsParser::print(const QString &text) const
{
    // UTF-8 whatever the locale. The flush makes the text appear at once even when standard output
    // is a pipe, which is otherwise buffered in blocks.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

void ArgumentsParser::printVersion() const
{
    print(QStringLiteral("\n%1 %2\n\n").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion()));
}

QString ArgumentsParser::tasksHelpText() const
{
    QString text = tr("\nAvailable tasks are:\n");
    int width = 0;
    // The column is the longest name plus two: "publish" has 7 letters, so it is 9 wide and "run"
    // is followed by 6 spaces.
    for (const auto &task : m_tasks)
        width = qMax(width, task.first.size());
    width += 2;
    for (const auto &task : m_tasks)
        text += QStringLiteral("  ") + task.first.leftJustified(width, QLatin1Char(' ')) + task.second
            + QLatin1Char('\n');
    return text;
}

QString ArgumentsParser::helpText() const
{
    return QStringLiteral("\n") + m_parser.helpText() + tasksHelpText() + QStringLiteral("\n\n");
}

QString ArgumentsParser::unknownTasksMessage(const QStringList &words) const
{
    const auto quoted = [](const QString &word) { return QLatin1Char('\'') + word + QLatin1Char('\''); };
    QStringList quotedWords;
    for (const QString &word : words)
        quotedWords << quoted(word);
    QStringList taskNames;
    for (const auto &task : m_tasks)
        taskNames << quoted(task.first);
    const QString tasks = taskNames.join(QStringLiteral(", "));
    // The two-argument arg() fills both places in one pass, so a "%2" typed inside a word is kept
    // as it is; chained calls would replace it.
    if (words.size() == 1)
        return tr("Unknown task %1. The tasks are: %2").arg(quotedWords.constFirst(), tasks);
    return tr("Unknown tasks %1. The tasks are: %2").arg(quotedWords.join(QStringLiteral(", ")), tasks);
}

void ArgumentsParser::printHelpText() const
{
    print(helpText());
}

InputArguments ArgumentsParser::parseCommandLine()
{
    return parseArguments(QCoreApplication::arguments());
}

InputArguments ArgumentsParser::parseArguments(const QStringList &arguments)
{
    InputArguments args;
    // parse() only reports failure, where process() would print and exit the program itself. An
    // unknown option or a missing value ends here, before any option is copied.
    if (!m_parser.parse(arguments)) {
        print(m_parser.errorText() + QLatin1Char('\n'));
        args.setValid(false);
        return args;
    }

    // Neither switch ends the parse: tasks named beside them are still read and checked. With both
    // given, the version is printed first.
    const bool help = m_parser.isSet(m_helpOption);
    const bool version = m_parser.isSet(m_versionOption);
    if (version)
        printVersion();
    if (help)
        printHelpText();

    // Options not given leave their fields null; one given twice counts with its last value.
    if (m_parser.isSet(m_projectDirOption))
        args.setProjectDir(m_parser.value(m_projectDirOption));
    if (m_parser.isSet(m_outputDirOption))
        args.setOutputDir(m_parser.value(m_outputDirOption));
    if (m_parser.isSet(m_exportFormatOption))
        args.setExportFormat(m_parser.value(m_exportFormatOption));
    if (m_parser.isSet(m_filesToKeepOption))
        args.setFilesToKeep(m_parser.value(m_filesToKeepOption));
    if (m_parser.isSet(m_subdomainOption))
        args.setSubdomain(m_parser.value(m_subdomainOption));
    if (m_parser.isSet(m_customDomainOption))
        args.setCustomDomain(m_parser.value(m_customDomainOption));
    if (m_parser.isSet(m_siteVersionOption))
        args.setSiteVersion(m_parser.value(m_siteVersionOption));

    const QStringList positional = m_parser.positionalArguments();
    // Help or version alone is a complete request and stays valid with no task set. Anything else
    // without a task word, such as "-p dir", prints the help and is invalid.
    if (positional.isEmpty()) {
        if (!help && !version) {
            printHelpText();
            args.setValid(false);
        }
        return args;
    }

    QStringList unknownWords;
    // Tasks become flags, so order and repetition are lost: "export clean export" gives the same
    // result as "clean export". Case matters, and a repeated unknown word is listed once.
    for (const QString &word : positional) {
        if (word == QLatin1String("clean"))
            args.setCleanTask(true);
        else if (word == QLatin1String("export"))
            args.setExportTask(true);
        else if (word == QLatin1String("run"))
            args.setRunTask(true);
        else if (word == QLatin1String("publish"))
            args.setPublishTask(true);
        else if (!unknownWords.contains(word))
            unknownWords << word;
    }

    // Each failing check replaces the pending message: the last one wins.
    QString message;
    if (args.hasAnyTask() && (args.projectDir().isEmpty() || !QFileInfo(args.projectDir()).isDir()))
        message = tr("Please specify a valid project directory");
    // The match is exact: "EPUB" is refused, and so is a missing format, which reads as empty.
    if (args.hasExportTask() && args.exportFormat() != FORMAT_SITE && args.exportFormat() != FORMAT_EPUB)
        message = tr("Please specify a format: '%1' or '%2'").arg(FORMAT_SITE, FORMAT_EPUB);
    // A custom domain does not stand in for the subdomain.
    if (args.hasPublishTask() && args.subdomain().isEmpty())
        message = tr("Please specify a subdomain: [mysite].") + hostingDomain();
    // A word that names no task is most likely a typo in a script: running
    // the tasks that were recognised, or none, would pass for success.
    if (!unknownWords.isEmpty())
        message = unknownTasksMessage(unknownWords);

    // The refused value keeps the options and task flags read so far; only isValid() tells it
    // apart.
    if (!message.isEmpty()) {
        print(message + QLatin1Char('\n'));
        printHelpText();
        args.setValid(false);
    }
    return args;
}
