#pragma once

#include "app/widgets/CustomDialog.h"

class QProgressBar;
class QLabel;
class SvgButton;

namespace Ui {
class ProgressBarPopup;
}

// A small frameless window that follows the application's progress
// notifications: a bar (or, when busy, a turning indicator) and a message;
// it closes when the work is done, or when its close button is pressed.
class ProgressBarPopup : public CustomDialog
{
    Q_OBJECT

public:
    ProgressBarPopup(bool busy, QWidget *parent);
    ~ProgressBarPopup() override;

    void setMessage(const QString &message);
    QProgressBar *progressBar() const;
    QLabel *messageLabel() const;
    SvgButton *closeButton() const { return m_closeButton; }

public slots:
    void onUpdateProgressNotification(const QString &message, int percent, bool done);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::ProgressBarPopup *m_ui;
    SvgButton *m_closeButton;
};
