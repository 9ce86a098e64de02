/*
 * Tests or clones a git address without blocking the dialog. The inputs are checked, the request
 * goes to the shared BackgroundTask, and its signals bring back output lines and the result. Two
 * flags, m_testing and m_cloning, tell which answer is awaited, and the slots ignore signals that
 * arrive while their flags are clear. The address is stored with each request, because the output
 * slot needs it for masking.
 */
#include "app/projectdialogs/CheckoutFromGitDialog.h"
#include "ui_CheckoutFromGitDialog.h"

#include "app/projectdialogs/FolderChooser.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/GitAddress.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/platform/MacUtils.h"

#include <QPushButton>
#include <QTextCursor>

CheckoutFromGitDialog::CheckoutFromGitDialog(QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::CheckoutFromGitDialog)
{
    m_ui->setupUi(this);
    m_ui->textEditOutput->setObjectName(QStringLiteral("outputArea"));
    // Both stay hidden until there is something to show: onCmdOutput reveals the output area, and
    // the checks and results reveal the message.
    m_ui->textEditOutput->hide();
    m_ui->labelMessage->hide();
    setWindowTitle(tr("Check out from Git Repository"));

    m_ui->lineEditGitUrl->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditProjectName->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditDirectory->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditDirectory->setText(FileUtils::homeDir());
    // The size hints are used because the form has not been laid out yet, so the actual heights
    // would not be final.
    m_ui->btnTest->setFixedHeight(m_ui->lineEditGitUrl->sizeHint().height());
    m_ui->btnBrowse->setFixedHeight(m_ui->lineEditDirectory->sizeHint().height());
    m_ui->busyIndicator->setAnimationDelay(60);

    // Called once directly, because the signal connected next reports later changes only.
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CheckoutFromGitDialog::applyCurrentAppearance);

    QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    ok->setText(tr("OK"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({ok, cancel});

    connect(m_ui->btnTest, &QPushButton::clicked, this, &CheckoutFromGitDialog::onBtnTestClicked);
    connect(m_ui->btnBrowse, &QPushButton::clicked, this,
            [this]() { FolderChooser::choose(this, tr("Select a Directory"), m_ui->lineEditDirectory); });
    // The worker outlives this dialog's requests and is shared. With the dialog as receiver, Qt
    // drops these connections when the dialog is destroyed.
    BackgroundTask *task = BackgroundTask::get();
    connect(task, &BackgroundTask::testGitUrlProgress, this, &CheckoutFromGitDialog::onCmdOutput);
    connect(task, &BackgroundTask::cloneGitRepoProgress, this, &CheckoutFromGitDialog::onCmdOutput);
    connect(task, &BackgroundTask::gitUrlTested, this, &CheckoutFromGitDialog::onGitUrlTested);
    connect(task, &BackgroundTask::gitRepoCloned, this, &CheckoutFromGitDialog::onGitRepoCloned);
}

CheckoutFromGitDialog::~CheckoutFromGitDialog()
{
    // The form object is no QObject and has no parent to delete it. The widgets it points at are
    // children of the dialog and go with it.
    delete m_ui;
}

void CheckoutFromGitDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    // Wide enough for the three rows in the application's font.
    const int wanted = layout()->totalSizeHint().width();
    // Only widens: a dialog that is already wide enough keeps its width when it is shown again.
    if (width() < wanted)
        resize(wanted, height());
}

void CheckoutFromGitDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    m_ui->busyIndicator->setColor(appearance->foreground);
}

QString CheckoutFromGitDialog::gitUrl() const
{
    return m_ui->lineEditGitUrl->text().trimmed();
}

// The checks stop at the first problem, so one message shows at a time. An address of blanks only
// is trimmed to nothing and gets the first message.
bool CheckoutFromGitDialog::validateInputs()
{
    if (gitUrl().isEmpty()) {
        showError(m_ui->labelMessage, tr("Please specify a Git URL"));
        return false;
    }
    // git would take an address starting with "-" as one of its options.
    if (!GitAddress::isAcceptable(gitUrl())) {
        showError(m_ui->labelMessage, tr("Not a Git URL: it must not start with \"-\" or hold line breaks"));
        return false;
    }
    if (m_ui->lineEditDirectory->text().trimmed().isEmpty()) {
        showError(m_ui->labelMessage, tr("Please specify a directory"));
        return false;
    }
    return true;
}

// Cancel is not switched here, so the user can still leave while a test runs.
void CheckoutFromGitDialog::setInputsEnabled(bool enabled)
{
    m_ui->lineEditGitUrl->setEnabled(enabled);
    m_ui->lineEditDirectory->setEnabled(enabled);
    m_ui->btnTest->setEnabled(enabled);
    m_ui->btnBrowse->setEnabled(enabled);
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

void CheckoutFromGitDialog::onBtnTestClicked()
{
    if (!validateInputs())
        return;
    // Flag and address are set before the request goes out, since onCmdOutput and onGitUrlTested
    // drop whatever arrives while the flag is clear.
    m_testing = true;
    m_requestedUrl = gitUrl();
    BackgroundTask::get()->testGitUrl(m_requestedUrl, m_ui->lineEditDirectory->text());
    m_ui->busyIndicator->startAnimation();
    m_ui->textEditOutput->clear();
    setInputsEnabled(false);
}

void CheckoutFromGitDialog::onGitUrlTested(bool success)
{
    if (!m_testing)
        return;
    // From here on, late output of the test is dropped by onCmdOutput unless a clone is running.
    m_testing = false;
    m_ui->busyIndicator->stopAnimation();
    if (success)
        showSuccess(m_ui->labelMessage, tr("Test successful"));
    else
        showError(m_ui->labelMessage, tr("Test failed"));
    setInputsEnabled(true);
}

bool CheckoutFromGitDialog::doBeforeAccepted()
{
    if (!validateInputs())
        return false;
    m_cloning = true;
    m_requestedUrl = gitUrl();
    BackgroundTask::get()->cloneGitRepo(m_requestedUrl, m_ui->lineEditDirectory->text(),
                                        m_ui->lineEditProjectName->text());
    m_ui->textEditOutput->clear();
    m_ui->busyIndicator->startAnimation();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    // Otherwise the result of an earlier test would stay on screen as if it belonged to the clone.
    m_ui->labelMessage->hide();
    // False does not mean failure here: the clone has only been started, and the dialog must stay
    // open until onGitRepoCloned closes it.
    return false;
}

void CheckoutFromGitDialog::onGitRepoCloned(bool success)
{
    if (!m_cloning)
        return;
    m_cloning = false;
    m_ui->busyIndicator->stopAnimation();
    if (success) {
        // Closed as accepted: the inputs have been checked already.
        QDialog::done(QDialog::Accepted);
        return;
    }
    showError(m_ui->labelMessage, tr("Failed to clone Git repo"));
    // This also turns OK back on, which doBeforeAccepted switched off, so the user can correct the
    // inputs and try again.
    setInputsEnabled(true);
}

void CheckoutFromGitDialog::onCmdOutput(const QString &output)
{
    if (!m_testing && !m_cloning)
        return;
    // isHidden() asks whether the area itself was hidden, so the answer does not depend on the
    // dialog being on screen.
    if (m_ui->textEditOutput->isHidden()) {
        // Room for the output below the fields.
        m_ui->textEditOutput->show();
        // The width stays and the height only grows: with a hint of 420, a height of 300 becomes
        // 420, while 600 stays 600.
        resize(width(), qMax(height(), sizeHint().height()));
    }
    // The worker masks the address already; the typed address may differ
    // from what git quotes, so it is masked here once more.
    // Plain text: git's output is never read as markup.
    QTextCursor cursor(m_ui->textEditOutput->document());
    // A new cursor stands at the start of the document; without the move, later output would land
    // above earlier output.
    cursor.movePosition(QTextCursor::End);
    // The first output fills the empty block that a cleared document still has, so no blank line
    // appears on top. Each later one starts a new block.
    if (!m_ui->textEditOutput->document()->isEmpty())
        cursor.insertBlock();
    // The stored address is the one git was given, whatever the input field holds by now.
    cursor.insertText(GitAddress::maskIn(output, m_requestedUrl));
    // The view takes over the cursor first, because the scrolling below follows the view's own
    // cursor.
    m_ui->textEditOutput->setTextCursor(cursor);
    m_ui->textEditOutput->ensureCursorVisible();
}
