/*
 * Collects the settings for building a project's website and announces them on the signal bus; the
 * build itself is not done here. The constructor fills the controls from the project's stored
 * choices. doBeforeAccepted lets a folder through only after three steps in order: it is not
 * blank, the site generator has no objection to it, and the user agrees if it already holds
 * visible entries.
 */
#include "app/export/ExportAsWebsiteDialog.h"

#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "core/db/Project.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/QtLog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

ExportAsWebsiteDialog::ExportAsWebsiteDialog(const Project &project, QWidget *parent)
    : ProjectExportDialog(project.fullPath(), project.siteOutputPath(), tr("Website folder:"), "lineEditWebsiteFolder",
                          parent)
{
    setWindowTitle(tr("Export as a Website"));
    resize(603, 273);

    m_checkboxCleanOutput = new CustomCheckBox(this);
    m_checkboxCleanOutput->setObjectName(QStringLiteral("checkboxCleanOutput"));
    m_checkboxCleanOutput->setText(tr("Clean output folder before exporting"));
    m_checkboxCleanOutput->setChecked(project.cleanOutputOnExportSite());

    auto *keepRow = new QHBoxLayout;
    // The left indent of 20 sets the row under the clean checkbox, as a detail of that choice.
    keepRow->setContentsMargins(20, 0, 0, 0);
    keepRow->setSpacing(10);
    m_labelFilesToKeep = new QLabel(tr("Files to keep:"), this);
    m_labelFilesToKeep->setObjectName(QStringLiteral("labelFilesToKeep"));
    m_lineEditFilesToKeep = new QLineEdit(this);
    m_lineEditFilesToKeep->setObjectName(QStringLiteral("lineEditFilesToKeep"));
    // Turns off the focus ring that macOS draws around a native line edit.
    m_lineEditFilesToKeep->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_lineEditFilesToKeep->setPlaceholderText(tr("separated by comma, e.g:") + QStringLiteral(" .git*, *.sh"));
    m_lineEditFilesToKeep->setText(project.filesToKeepOnExportSite());
    keepRow->addWidget(m_labelFilesToKeep);
    // The stretch factor gives the edit all the width that the label leaves over.
    keepRow->addWidget(m_lineEditFilesToKeep, 1);

    m_checkboxOpenIndex = new CustomCheckBox(this);
    m_checkboxOpenIndex->setObjectName(QStringLiteral("checkboxOpenIndex"));
    m_checkboxOpenIndex->setText(tr("Open index.html after exporting"));
    m_checkboxOpenIndex->setChecked(project.openAfterExportSite());

    QFormLayout *form = formLayout();
    form->addRow(QString(), m_checkboxCleanOutput);
    form->addRow(QString(), keepRow);
    form->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(QString(), m_checkboxOpenIndex);
}

QString ExportAsWebsiteDialog::chooserTitle() const
{
    return tr("Choose a Website Folder");
}

// Returns false, with nothing announced, on a blank folder, a refused one or a declined question.
bool ExportAsWebsiteDialog::doBeforeAccepted()
{
    const QString websiteFolder = folder();
    if (websiteFolder.trimmed().isEmpty()) {
        showError(errorLabel(), tr("Please specify a website folder"));
        return false;
    }
    // Read once, before the question is shown, so that the warning the user agrees to and the
    // signal sent afterwards rest on the same values.
    const bool cleanOutput = m_checkboxCleanOutput->checked();
    const QString filesToKeep = m_lineEditFilesToKeep->text();
    const bool openIndexPage = m_checkboxOpenIndex->checked();

    // Generation writes into the folder and cleaning empties it: a folder
    // typed by hand gets the same refusal as on the command line.
    const QString refusal = ProjectSiteGenerator::unsafeOutputReason(projectPath(), websiteFolder);
    if (!refusal.isEmpty()) {
        QtLog::warning() << "ExportAsWebsiteDialog::doBeforeAccepted - refused folder=" << websiteFolder
                         << ", reason=" << refusal;
        // Both values go into one arg call, which fills the places together: a folder whose name
        // contains "%2" is not filled in a second time.
        showError(errorLabel(), tr("The website folder \"%1\" cannot be used: %2.").arg(websiteFolder, refusal));
        return false;
    }

    if (holdsVisibleEntries(websiteFolder)) {
        // The question is marked up as HTML, so a name such as "a<b" has to be escaped to appear
        // as it is.
        const QString folderHtml = websiteFolder.toHtmlEscaped();
        QString text;
        // The wording follows what will happen to the files. With cleaning off it speaks of
        // replacing, even if files to keep are filled in; with cleaning on and ".git*" to keep it
        // names that exception; with cleaning on and nothing to keep it says that everything goes.
        if (!cleanOutput)
            text = tr("The output folder \"<em>%1</em>\" is not empty. Old files will be replaced by new "
                      "files.<br><br>Do you want to continue?")
                       .arg(folderHtml);
        else if (!filesToKeep.isEmpty())
            text = tr("All files and subfolders in \"<em>%1</em>\" except \"<em>%2</em>\" will be "
                      "deleted.<br><br>You will not be able to undo this operation!<br><br>Do you want to continue?")
                       .arg(folderHtml, filesToKeep.toHtmlEscaped());
        else
            text = tr("All files and subfolders in \"<em>%1</em>\" will be deleted.<br><br>You will not be able to "
                      "undo this operation!<br><br>Do you want to continue?")
                       .arg(folderHtml);
        if (!confirm(text, tr("OK")))
            return false;
    }
    // A refusal shown by an earlier attempt no longer applies.
    errorLabel()->hide();
    emit SignalBus::get()->projectBuildRequested(projectPath(), websiteFolder, cleanOutput, filesToKeep,
                                                 openIndexPage);
    return true;
}
