#pragma once

#include <QDialog>
#include <QList>

class QAbstractButton;
class QAction;
class QLabel;

// The base of every dialog: the application's icon and a minimum width,
// validation before acceptance (doBeforeAccepted()), message labels in the
// appearance's success, warning and error colours, one width for the buttons
// of a row, and closing through the Window menu's close commands.
class CustomDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CustomDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~CustomDialog() override;

    // Gives the buttons one fixed width, the widest natural one, and the
    // pressed-state style.
    void adjustButtonsWidthAndStyle(const QList<QAbstractButton *> &buttons);
    void showSuccess(QLabel *label, const QString &text);
    void showWarning(QLabel *label, const QString &text);
    void showError(QLabel *label, const QString &text);
    // Hides the widget and, when it was on screen, shrinks the dialog by its
    // height.
    void hideWidgetAdjustHeight(QWidget *widget);

    // The Window menu's close entries live on the main window's menu bar, so
    // their shortcuts would only work there: every dialog built after this
    // call carries them too, and Ctrl+W closes the dialog that is active.
    static void setWindowMenuActions(const QList<QAction *> &actions);
    // Those actions, for a dialog that is no CustomDialog to carry them too.
    static QList<QAction *> windowMenuActions();

public slots:
    // Accepting (1) first asks doBeforeAccepted(); false keeps the dialog
    // open. Every other code closes at once.
    void done(int r) override;

protected:
    // Validates the inputs; false keeps the dialog open (after showing a
    // message, or while an asynchronous operation that closes it runs).
    virtual bool doBeforeAccepted();

private slots:
    void onWindowCloseMenuSelected();
    void onWindowCloseAllMenuSelected();

private:
    void showMessage(QLabel *label, const QString &text, const QColor &color);
};
