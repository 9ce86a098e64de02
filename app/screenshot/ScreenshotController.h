#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class AppHelper;
class QWidget;
class ScreenCaptureSession;

// The main window's share of screenshots. When an editor asks for one, it
// hides the window (and the document edit dialog of the mind map, when that
// is the view) unless Ctrl is held, and starts a capture session; when the
// capture ends it brings them back. The window hands over the dialog through
// the provider, which answers null unless the workspace shows the mind map.
class ScreenshotController : public QObject
{
    Q_OBJECT

public:
    // The document edit dialog of the mind map and the way to mark it as
    // taking a screenshot (so that it does not hide itself on deactivation).
    struct MindMapDialogHooks
    {
        std::function<QWidget *()> dialog;
        std::function<void(QWidget *, bool)> setTakingScreenshot;
    };

    ScreenshotController(QWidget *window, AppHelper *appHelper, QObject *parent = nullptr);
    ~ScreenshotController() override;

    void setMindMapDialogHooks(MindMapDialogHooks hooks);
    ScreenCaptureSession *session() const { return m_session; }

public slots:
    void onTakingScreenshotRequested(qlonglong editorId, const QString &docFilePath);
    void onTakingScreenshotFinished(qlonglong editorId, const QString &docFilePath, const QString &screenshotPath);
    void onTakingScreenshotCancelled();

private:
    QWidget *mindMapDialog() const;
    // The window back on screen, and the mind map's edit dialog on top when
    // it was open; returns that dialog.
    QWidget *showWindowsAgain();
    void markTakingScreenshot(QWidget *dialog, bool taking);

    QPointer<QWidget> m_window;
    AppHelper *m_appHelper;
    ScreenCaptureSession *m_session;
    MindMapDialogHooks m_hooks;
};
