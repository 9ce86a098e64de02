/*
 * Runs one feedback round trip as a chain of signals. The send button starts sendFeedback(), which
 * checks the address and hands the report to a worker thread; the watcher's finished signal brings
 * the body back to the GUI thread, where it is posted; the HTTP client then answers through the
 * error or the response slot. A disabled send button marks a round as under way. Both of those
 * slots enable it again on failure, so the user can retry with the text still in place.
 */
#include "app/feedback/FeedbackDialog.h"
#include "ui_FeedbackDialog.h"

#include "app/feedback/FeedbackReport.h"
#include "app/shell/SignalBus.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "utils/QtLog.h"
#include "utils/QtLogConf.h"
#include "utils/http/HttpClient.h"

#include <QPushButton>
#include <QtConcurrent>

FeedbackDialog::FeedbackDialog(QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::FeedbackDialog)
    , m_httpClient(new HttpClient(this))
    , m_logFilePath(QtLog::getConf() ? QtLog::getConf()->getLogFilePath() : QString())
{
    m_ui->setupUi(this);
    // The form has to contain an Ok button: button() returns null for one it lacks, and m_btnSend
    // is used from here on.
    m_btnSend = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    setWindowTitle(tr("Send Feedback"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->labelDesc->setText(tr("Shape %1 in your way. Please tell us about any suggestions for improvement or "
                                "issues you've faced in the text box below.  Your feedback report includes "
                                "diagnostic information to assist our team in resolving issues.")
                                 .arg(tr("Quillory")));
    m_btnSend->setText(tr("Send Feedback"));

    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The same click also makes the button box emit accepted; the sending itself hangs on this
    // connection.
    connect(m_btnSend, &QPushButton::clicked, this, &FeedbackDialog::sendFeedback);
    connect(m_httpClient, &HttpClient::httpResponseError, this, &FeedbackDialog::onHttpResponseError);
    connect(m_httpClient, &HttpClient::httpResponseReceived, this, &FeedbackDialog::onHttpResponseReceived);
    connect(SignalBus::get(), &SignalBus::beforeAppClosing, this, &FeedbackDialog::onBeforeAppClosing);
    // Connected here, before sendFeedback() sets a future, so that the end of even a very quick
    // build is noticed.
    connect(&m_bodyWatcher, &QFutureWatcher<QByteArray>::finished, this, &FeedbackDialog::onRequestBodyBuilt);
}

FeedbackDialog::~FeedbackDialog()
{
    // A report still being built finishes on its own thread; its result is
    // dropped with the watcher.
    m_bodyWatcher.disconnect(this);
    // The form object is no QObject, so no parent frees it. The widgets it points to are children
    // of the dialog and go with it.
    delete m_ui;
}

bool FeedbackDialog::doBeforeAccepted()
{
    // Only a reply of the service closes the dialog.
    return false;
}

void FeedbackDialog::setInputsEnabled(bool enabled)
{
    m_ui->textEdit->setEnabled(enabled);
    m_btnSend->setEnabled(enabled);
}

void FeedbackDialog::sendFeedback()
{
    // This is a public slot and can be called without a click, so the button's state is tested
    // here to keep a second report from starting while one is on its way.
    if (!m_btnSend->isEnabled())
        return;
    // The report and the login token go only to an encrypted address or the
    // loopback one: any other is refused before anything is built or sent.
    const QString problem = HostingSettings::serviceUrlProblem(HostingSettings::websiteBaseUrl());
    // An empty string means the address is acceptable. The inputs are still enabled at this point,
    // so returning leaves the dialog usable.
    if (!problem.isEmpty()) {
        QtLog::warning() << "FeedbackDialog::sendFeedback - refused: " << problem;
        showError(m_ui->labelStatus, tr("Network error: ") + problem);
        return;
    }
    QtLog::debug() << "FeedbackDialog::sendFeedback - sending feedback...";
    showWarning(m_ui->labelStatus, tr("Sending feedback..."));
    // The fields are collected here, on the GUI thread. The lambda below captures a copy of the
    // report, so the worker does not depend on this local variable.
    FeedbackReport report(m_ui->textEdit->toPlainText());
    report.setLogFilePath(m_logFilePath);
    setInputsEnabled(false);
    // Reading, compressing and scrambling a large log takes a while: not on
    // the GUI thread.
    m_bodyWatcher.setFuture(QtConcurrent::run([report]() { return report.requestBody(); }));
}

void FeedbackDialog::onRequestBodyBuilt()
{
    if (m_bodyWatcher.future().resultCount() == 0)
        return;
    const QByteArray body = m_bodyWatcher.result();
    QtLog::debug() << "FeedbackDialog::onRequestBodyBuilt - bytes=" << body.size();
    const QUrl url(HostingSettings::websiteBaseUrl() + QStringLiteral("/__api__/") + QStringLiteral("v1")
                   + QStringLiteral("/") + QStringLiteral("feedback"));
    // The login token travels in the header only, never in the report.
    m_httpClient->sendPostData(url, AccountInfo::get()->buildAuthHeaders(), body);
}

void FeedbackDialog::onHttpResponseError(QUrl url, QString errorMessage)
{
    QtLog::debug() << "FeedbackDialog::onHttpResponseError - url=" << url.toString(QUrl::RemoveQuery)
                   << ", errorMessage=" << errorMessage;
    showError(m_ui->labelStatus,
              errorMessage.isEmpty() ? tr("Network error") : tr("Network error: ") + errorMessage);
    setInputsEnabled(true);
}

void FeedbackDialog::onHttpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray)
{
    QtLog::debug() << "FeedbackDialog::onHttpResponseReceived - url=" << url.toString(QUrl::RemoveQuery)
                   << ", statusCode=" << statusCode << ", statusReason=" << statusReason;
    // Other statuses, even 201 or 204, count as failures and are shown in the form "404: Not
    // Found".
    if (statusCode == 200) {
        close();
        return;
    }
    setInputsEnabled(true);
    showError(m_ui->labelStatus, QStringLiteral("%1: %2").arg(statusCode).arg(statusReason));
}

void FeedbackDialog::onBeforeAppClosing()
{
    QtLog::debug() << "FeedbackDialog::onBeforeAppClosing...";
    close();
}
