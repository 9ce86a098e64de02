#pragma once

#include "app/widgets/CustomDialog.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QString>
#include <QUrl>

namespace Ui {
class FeedbackDialog;
}
class HttpClient;
class QPushButton;

// Lets the user type a comment and send it to the hosting service with a
// description of the machine and the current log file. The report is built
// off the GUI thread; the dialog stays open, its inputs disabled, until the
// service answers, closes itself on status 200 and shows any failure.
class FeedbackDialog : public CustomDialog
{
    Q_OBJECT

public:
    explicit FeedbackDialog(QWidget *parent);
    ~FeedbackDialog() override;

    // The log file sent with the report; by default the running program's.
    void setLogFilePath(const QString &path) { m_logFilePath = path; }

public slots:
    void sendFeedback();
    void onHttpResponseError(QUrl url, QString errorMessage);
    void onHttpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response);
    void onBeforeAppClosing();

protected:
    bool doBeforeAccepted() override;

private:
    void onRequestBodyBuilt();
    void setInputsEnabled(bool enabled);

    Ui::FeedbackDialog *m_ui;
    HttpClient *m_httpClient;
    QPushButton *m_btnSend;
    QString m_logFilePath;
    QFutureWatcher<QByteArray> m_bodyWatcher;
};
