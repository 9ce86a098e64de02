/*
 * Fills a confirmation dialog with the project's name and, on acceptance, stops that project's run
 * child through ProcessScheduler. The full path is kept beside the displayed name because it is
 * the scheduler's key.
 */
#include "app/run/ProcessTerminateDialog.h"
#include "ui_ProcessTerminateDialog.h"

#include "app/run/ProcessScheduler.h"
#include "utils/process/ProcessController.h"

#include <QFileInfo>
#include <QPushButton>

ProcessTerminateDialog::ProcessTerminateDialog(const QString &projectPath, QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::ProcessTerminateDialog)
    , m_projectPath(projectPath)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Project Still Running"));
    // The last part of the path: "/sites/blog" gives "blog", while a path ending in a slash gives
    // an empty name.
    const QString name = QFileInfo(projectPath).fileName();
    QFont bold = m_ui->labelDesc->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    m_ui->labelDesc->setFont(bold);
    m_ui->labelDesc->setText(tr("Project \"%1\" is running").arg(name));
    m_ui->labelConfirm->setText(tr("Do you want to terminate the process for project \"%1\"?").arg(name));
    m_ui->checkboxRemember->setText(tr("Don't ask again"));
    m_ui->checkboxRemember->setChecked(false);
    // Nothing remembers the answer yet: the question is asked every time, so
    // the box is not offered.
    m_ui->checkboxRemember->hide();
    QPushButton *terminate = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    terminate->setText(tr("Terminate"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({terminate, cancel});
}

ProcessTerminateDialog::~ProcessTerminateDialog()
{
    delete m_ui;
}

QString ProcessTerminateDialog::description() const
{
    return m_ui->labelDesc->text();
}

QString ProcessTerminateDialog::confirmation() const
{
    return m_ui->labelConfirm->text();
}

bool ProcessTerminateDialog::doBeforeAccepted()
{
    // The path must be spelled as it was when the run was requested; another spelling reaches a
    // different controller. A project without one gets a new controller here, so the call also
    // works when nothing was run.
    if (ProcessController *controller = ProcessScheduler::get()->getRunProcess(m_projectPath))
        controller->stop(true);
    return true;
}
