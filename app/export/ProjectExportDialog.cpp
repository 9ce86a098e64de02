/*
 * Builds the common frame of the project export dialogs and works out the folder to export to. The
 * constructor is protected, so a subclass supplies the paths and labels, can add rows through
 * formLayout() and reads the result with folder(). A folder picked with the browse button passes
 * through detectOutputFolder and outputFolderFor, which look at the disk, before it lands in the
 * field. A path typed by hand skips that step and is returned as it stands.
 */
#include "app/export/ProjectExportDialog.h"

#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

const QString ProjectExportDialog::OUTPUT_FOLDER_NAME = QStringLiteral("__output__");

ProjectExportDialog::ProjectExportDialog(const QString &projectPath, const QString &rememberedFolder,
                                         const QString &folderLabel, const char *folderEditName, QWidget *parent)
    : CustomDialog(parent)
    , m_projectPath(projectPath)
{
    setMinimumWidth(480);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(15, 15, 15, 15);
    m_root->setSpacing(15);
    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setHorizontalSpacing(10);
    m_form->setVerticalSpacing(10);
    m_root->addLayout(m_form);

    m_labelProjectPath = new QLabel(this);
    m_labelProjectPath->setObjectName(QStringLiteral("labelProjectPath"));
    // Plain text keeps a path with characters such as < or & from being read as markup.
    m_labelProjectPath->setTextFormat(Qt::PlainText);
    // A long path keeps its start and its folder's name; the whole path is
    // in the tip.
    m_labelProjectPath->setText(
        m_labelProjectPath->fontMetrics().elidedText(projectPath, Qt::ElideMiddle, PROJECT_PATH_WIDTH));
    m_labelProjectPath->setToolTip(projectPath);
    m_form->addRow(tr("Export project:"), m_labelProjectPath);

    m_lineEditFolder = new QLineEdit(this);
    m_lineEditFolder->setObjectName(QLatin1String(folderEditName));
    m_lineEditFolder->setAttribute(Qt::WA_MacShowFocusRect, false);
    // An empty remembered folder means there is none: for /work/book the field then starts as
    // /work/book/__output__. The folder is only named here, not created.
    m_lineEditFolder->setText(rememberedFolder.isEmpty() ? QDir(projectPath).filePath(OUTPUT_FOLDER_NAME)
                                                         : rememberedFolder);
    m_btnBrowse = new QPushButton(QStringLiteral("..."), this);
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    m_btnBrowse->setFixedHeight(m_lineEditFolder->sizeHint().height());
    auto *folderRow = new QHBoxLayout;
    folderRow->setSpacing(10);
    folderRow->addWidget(m_lineEditFolder, 1);
    folderRow->addWidget(m_btnBrowse);
    m_form->addRow(folderLabel, folderRow);

    m_labelError = new QLabel(this);
    m_labelError->setObjectName(QStringLiteral("labelError"));
    m_labelError->setWordWrap(true);
    m_labelError->setTextFormat(Qt::PlainText);
    m_root->addWidget(m_labelError);
    m_root->addStretch(1);
    // A hidden label takes no room in the layout, so there is no gap until a message is shown.
    m_labelError->hide();

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Export"));
    m_buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_root->addWidget(m_buttonBox);
    adjustButtonsWidthAndStyle(
        {m_buttonBox->button(QDialogButtonBox::Ok), m_buttonBox->button(QDialogButtonBox::Cancel)});

    connect(m_btnBrowse, &QPushButton::clicked, this, &ProjectExportDialog::onBtnBrowseClicked);
}

QPushButton *ProjectExportDialog::exportButton() const
{
    return m_buttonBox->button(QDialogButtonBox::Ok);
}

QString ProjectExportDialog::folder() const
{
    return m_lineEditFolder->text();
}

bool ProjectExportDialog::holdsVisibleEntries(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Hidden is not among the filters, so on Unix a folder with nothing but .git inside counts as
    // empty. System adds entries such as broken links.
    return !QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

QString ProjectExportDialog::outputFolderFor(const QString &selectedFolder)
{
    // With files in /work/site the result is /work/site/__output__. An empty or missing /work/new
    // stays as it is, and so does a filled /work/old__output__2, since the name need only contain
    // the marker. Picking an earlier output folder again therefore does not nest a second one in
    // it.
    if (holdsVisibleEntries(selectedFolder) && !QFileInfo(selectedFolder).fileName().contains(OUTPUT_FOLDER_NAME))
        return QDir(selectedFolder).filePath(OUTPUT_FOLDER_NAME);
    return selectedFolder;
}

QString ProjectExportDialog::detectOutputFolder(QString selectedFolder) const
{
    return outputFolderFor(selectedFolder);
}

void ProjectExportDialog::onBtnBrowseClicked()
{
    const QString selected =
        ModalCallProvider::get()->getExistingDirectory(this, chooserTitle(), m_lineEditFolder->text());
    QtLog::debug() << "ProjectExportDialog::onBtnBrowseClicked - selected=" << selected;
    // A cancelled chooser gives an empty string, and the field then keeps its text.
    if (!selected.isEmpty())
        m_lineEditFolder->setText(detectOutputFolder(selected));
}

bool ProjectExportDialog::confirm(const QString &text, const QString &acceptText)
{
    QWidget *owner = parentWidget() ? parentWidget()->window() : this;
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok | QMessageBox::Cancel, owner);
    // The text is shown as rich text, so callers must escape the names and paths they put into it.
    box.setTextFormat(Qt::RichText);
    box.button(QMessageBox::Ok)->setText(acceptText);
    box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
    box.setDefaultButton(QMessageBox::Cancel);
    Appearance::fixPushButtons(box.buttons());
    ModalCallProvider::get()->execMessageBox(box);
    // Closing the box or pressing Escape counts as Cancel, so it gives false.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}
