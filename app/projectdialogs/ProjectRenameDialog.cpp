/*
 * Renames through a request to the worker and a reply matched by path. The constructor reads the
 * item's kind once into m_nodeType, which then decides the input shown, the suffix kept and the
 * worker call made. doBeforeAccepted() validates the name and passes it to requestFileRenaming(),
 * which records m_pendingPath and m_expectedPath. Both reply slots end in onProjectRenamed(),
 * which compares the reported path with these two and either reopens the dialog for another try or
 * calls finish().
 */
#include "app/projectdialogs/ProjectRenameDialog.h"
#include "ui_ProjectRenameDialog.h"

#include "app/projectdialogs/ItemNameRules.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "publisher/site/FileNameConverter.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>

ProjectRenameDialog::ProjectRenameDialog(ProjectsPage *page, QModelIndex &index)
    : CustomDialog(page)
    , m_ui(new Ui::ProjectRenameDialog)
    , m_page(page)
    , m_model(page->model())
    , m_item(index)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Rename"));
    setMinimumWidth(360);
    m_ui->busyIndicator->setColor(Appearance::current()->foreground);
    m_ui->busyIndicator->setAnimationDelay(60);
    m_ui->lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditProjectDisplayName->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditProjectFolderName->setAttribute(Qt::WA_MacShowFocusRect, false);

    // The model is connected to the worker since its creation, so the tree
    // has followed the rename by the time these slots run.
    connect(BackgroundTask::get(), &BackgroundTask::fileRenamed, this, &ProjectRenameDialog::onFileRenamed);
    // Both signals are connected whatever the item is; onFileRenamed() ignores its signal for a
    // project, which waits for this one.
    connect(BackgroundTask::get(), &BackgroundTask::projectRenamed, this, &ProjectRenameDialog::onProjectRenamed);

    m_nodeType = index.data(ProjectsTreeModel::NodeTypeRole).toInt();
    const QString fileName = index.data(ProjectsTreeModel::FileNameRole).toString();
    if (m_nodeType == ProjectNodeType::ProjectRoot) {
        const QString displayName = index.data(ProjectsTreeModel::ProjectNameRole).toString();
        m_ui->labelDesc->setText(
            tr("Rename project '%1' to:").arg(QStringLiteral("%1 (%2)").arg(displayName, fileName)));
        m_ui->lineEditProjectDisplayName->setText(displayName);
        m_ui->lineEditProjectFolderName->setText(fileName);
    } else {
        m_ui->labelDesc->setText(m_nodeType == ProjectNodeType::Folder ? tr("Rename folder '%1' to:").arg(fileName)
                                                                        : tr("Rename file '%1' to:").arg(fileName));
        const QString proposal = suggestNewFileName(index.data(ProjectsTreeModel::FilePathRole).toString());
        // Without a proposal (a folder, another kind of file or an empty document) the field
        // starts with the current name.
        const QString text = proposal.isEmpty() ? fileName : proposal;
        m_ui->lineEdit->setText(text);
        // The cursor goes before the extension, so that typing extends the base name: position 5
        // in "notes.md". A name without a dot, or with its last dot in front as in ".gitignore",
        // gets the cursor at its end.
        const int dot = text.lastIndexOf(QLatin1Char('.'));
        m_ui->lineEdit->setCursorPosition(dot >= 1 ? dot : text.size());
    }

    QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    ok->setText(tr("OK"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({ok, cancel});
}

ProjectRenameDialog::~ProjectRenameDialog()
{
    delete m_ui;
}

// The proposal and the typed name both pass through here, so they follow the same replacement
// rules.
QString ProjectRenameDialog::cleanName(const QString &name)
{
    return FileNameConverter::replaceSpecialCharacters(name, false, true, false, QLatin1Char('_'));
}

QString ProjectRenameDialog::suggestNewFileName(const QString &filePath)
{
    if (!ProjectNodeType::isMarkdownFile(filePath))
        return QString();
    // Trimming drops leading blank lines, so a heading that follows them still starts at offset 0,
    // as the check below requires.
    const QString content = FileUtils::readFileToString(filePath).trimmed();
    if (content.isEmpty())
        return QString();

    // Group 3 is the heading's text: "## Plan" gives "Plan". The multiline option lets $ match at
    // the end of the heading's line instead of only at the end of the document.
    static const QRegularExpression heading(QStringLiteral("^[ ]{0,3}([\\#]{1,6})([\\s]+)(.*)$"),
                                            QRegularExpression::MultilineOption);
    QString name;
    // The search may find a heading further down; only one that opens the document counts, hence
    // the test for offset 0.
    const QRegularExpressionMatch match = heading.match(content);
    if (match.hasMatch() && match.capturedStart() == 0 && !match.captured(3).trimmed().isEmpty())
        name = cleanName(match.captured(3));

    if (name.isEmpty()) {
        // Chunks of five characters until the running total of the UTF-8
        // lengths of the name built so far reaches 60.
        int total = 0;
        // The total adds up the whole name's length after each chunk, not the chunk's own. For
        // plain ASCII text it runs 5, 15, 30, 50, 75, so the loop stops after five chunks with 25
        // characters. Text with longer UTF-8 sequences stops sooner.
        for (int start = 0; start < content.size() && total < 60; start += 5) {
            name += content.mid(start, 5);
            total += name.toUtf8().size();
        }
        name = cleanName(name);
    }
    if (!name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        name += QLatin1String(".md");
    return name;
}

// Surrounding blanks do not count, so a field holding only spaces gives an empty name, which
// doBeforeAccepted() refuses.
QString ProjectRenameDialog::getInputFilename() const
{
    const QLineEdit *edit =
        m_nodeType == ProjectNodeType::ProjectRoot ? m_ui->lineEditProjectFolderName : m_ui->lineEdit;
    return edit->text().trimmed();
}

// The form holds the inputs for both cases; the one that does not fit the item's kind is hidden
// here, together with the still empty error label.
void ProjectRenameDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    if (m_nodeType == ProjectNodeType::ProjectRoot)
        hideWidgetAdjustHeight(m_ui->lineEdit);
    else
        hideWidgetAdjustHeight(m_ui->panelProjectRename);
    hideWidgetAdjustHeight(m_ui->labelError);
}

namespace {
// The name the item ends up with: documents keep their kind's suffix.
QString finalName(int nodeType, const QString &name)
{
    // The comparison ignores case: "notes" becomes "notes.rtxt", while "notes.RTXT" is left alone.
    // Folders, projects and other files fall through with the name as given.
    if (nodeType == ProjectNodeType::RichTextFile && !name.endsWith(QLatin1String(".rtxt"), Qt::CaseInsensitive))
        return name + QLatin1String(".rtxt");
    if (nodeType == ProjectNodeType::MarkdownFile && !name.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        return name + QLatin1String(".md");
    return name;
}
} // namespace

// Returns false even when the request has been sent: the dialog has to stay open until the reply
// arrives, and finish() closes it.
bool ProjectRenameDialog::doBeforeAccepted()
{
    const QString name = getInputFilename();
    if (name.isEmpty()) {
        showError(m_ui->labelError, tr("Please specify a name"));
        return false;
    }
    // The checks run on the name with its suffix, since that is what will be on disk: "notes"
    // typed for a Markdown file must not clash with an existing "notes.md".
    const QString newName = finalName(m_nodeType, cleanName(name));
    const QString problem = ItemNameRules::problem(newName);
    if (!problem.isEmpty()) {
        showError(m_ui->labelError, problem);
        return false;
    }
    // The item's siblings are what the new name may clash with; keeping the
    // name (a project whose display name alone changes) clashes with nothing.
    const QFileInfo current(m_item.data(ProjectsTreeModel::FilePathRole).toString());
    if (newName != current.fileName() && QFileInfo::exists(current.dir().filePath(newName))) {
        if (m_nodeType == ProjectNodeType::ProjectRoot)
            showError(m_ui->labelError, tr("A project with name '%1' already exists").arg(newName));
        else if (m_nodeType == ProjectNodeType::Folder)
            showError(m_ui->labelError, tr("A folder with name '%1' already exists").arg(newName));
        else
            showError(m_ui->labelError, tr("A file with name '%1' already exists").arg(newName));
        return false;
    }
    // The name goes over without the added suffix, because requestFileRenaming() applies
    // finalName() itself and so arrives at the name just checked.
    requestFileRenaming(cleanName(name));
    return false;
}

void ProjectRenameDialog::requestFileRenaming(const QString &newFileName)
{
    // Read from the persistent index at this moment, so it is the item's present path. If the row
    // has gone, the path is empty and no request is sent.
    const QString filePath = m_item.data(ProjectsTreeModel::FilePathRole).toString();
    if (!m_item.isValid() || filePath.isEmpty())
        return;
    const QString projectPath = m_model->getProjectPathOfFile(filePath);
    const QString newName = finalName(m_nodeType, newFileName);
    // Kept for the reply: m_pendingPath tells which reply is ours, m_expectedPath whether the item
    // got the name asked for.
    m_pendingPath = filePath;
    m_expectedPath = QFileInfo(filePath).dir().filePath(newName);
    if (m_nodeType == ProjectNodeType::ProjectRoot) {
        QString displayName = m_ui->lineEditProjectDisplayName->text().trimmed();
        // A project cannot be left without a display name; an empty field takes the cleaned folder
        // name.
        if (displayName.isEmpty())
            displayName = newFileName;
        BackgroundTask::get()->renameProject(projectPath, displayName, newName);
    } else {
        BackgroundTask::get()->renameFile(projectPath, filePath, newName);
    }
    m_ui->busyIndicator->startAnimation();
    // One request at a time, as a second one would overwrite the pending paths. A failed reply
    // enables the button again.
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    hideWidgetAdjustHeight(m_ui->labelError);
}

// Files and folders share the reply handling below; the empty project name passed on is not used
// there.
void ProjectRenameDialog::onFileRenamed(const QString &oldPath, const QString &newPath)
{
    // A project is done once its display name is stored too.
    if (m_nodeType != ProjectNodeType::ProjectRoot)
        onProjectRenamed(oldPath, newPath, QString());
}

void ProjectRenameDialog::onProjectRenamed(const QString &oldPath, const QString &newPath,
                                           const QString &newProjectName)
{
    // Replies for other items, or those arriving when nothing is pending, are dropped. The paths
    // are compared in cleaned form, so that a doubled or trailing slash makes no difference.
    Q_UNUSED(newProjectName)
    if (m_pendingPath.isEmpty() || QDir::cleanPath(oldPath) != QDir::cleanPath(m_pendingPath))
        return;
    // An unchanged path is a failure only if a change was asked for. Renaming /p/a.md to b.md and
    // getting /p/a.md back makes kept true and wanted false, which is reported. A project given
    // only a new display name has both true and succeeds.
    const bool kept = QDir::cleanPath(newPath) == QDir::cleanPath(oldPath);
    const bool wanted = QDir::cleanPath(m_expectedPath) == QDir::cleanPath(m_pendingPath);
    // Cleared only now, since wanted is worked out from it; from here on a repeated reply is
    // ignored.
    m_pendingPath.clear();
    m_ui->busyIndicator->stopAnimation();
    if (kept && !wanted) {
        QtLog::warning() << "ProjectRenameDialog::onFileRenamed - not renamed: " << oldPath;
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
        showError(m_ui->labelError, tr("Could not rename '%1' to '%2'")
                                        .arg(QFileInfo(oldPath).fileName(), QFileInfo(m_expectedPath).fileName()));
        return;
    }
    finish(newPath);
}

void ProjectRenameDialog::finish(const QString &newPath)
{
    // The model may have no row for the new path; the renaming is done all the same, so the dialog
    // then closes without selecting anything.
    const QModelIndex next = m_model->getIndexByFullPath(newPath);
    if (next.isValid()) {
        // Held as a persistent index so that it still points to the item if expanding the parent
        // changes rows.
        const QPersistentModelIndex renamed(next);
        m_page->expandIndex(renamed.parent());
        m_page->selectIndex(renamed);
    }
    // Closed as accepted: the validation has run already.
    QDialog::done(QDialog::Accepted);
}
