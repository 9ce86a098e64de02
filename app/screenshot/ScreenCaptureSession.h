#pragma once

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>

class QScreen;
class ScreenCaptureLayer;

// Runs one screenshot for the main window: it notes the screens when asked,
// and after a short delay (time for the hidden windows to leave the screen)
// grabs each of them and lays a ScreenCaptureLayer over it, one logical pixel
// beyond every edge. Where the platform hands back no picture (no grabbing
// allowed, or no real screen) no layer is shown: a warning is logged once and
// the capture is cancelled, so that the windows come back.
//
// The layers of a capture stay until the next capture or the session's end.
class ScreenCaptureSession : public QObject
{
    Q_OBJECT

public:
    using ScreenGrabber = std::function<QPixmap(QScreen *)>;

    static const int CAPTURE_DELAY_MS = 500;

    explicit ScreenCaptureSession(QObject *parent = nullptr);
    ~ScreenCaptureSession() override;

    // Takes the picture of a screen; by default the whole screen from the
    // display server.
    void setScreenGrabber(ScreenGrabber grabber);
    void setCaptureDelay(int delayMs);

    // Notes the screens now, lays the layers over them after the delay.
    void start(qint64 editorId, const QString &docFilePath);

    QList<QScreen *> screens() const { return m_screens; }
    QList<ScreenCaptureLayer *> layers() const;

    static QPixmap grabWholeScreen(QScreen *screen);

signals:
    // The layers are on the screens.
    void layersShown();

private:
    void showLayers(qint64 editorId, const QString &docFilePath);
    void clearLayers();

    ScreenGrabber m_grabber;
    int m_captureDelayMs = CAPTURE_DELAY_MS;
    QList<QScreen *> m_screens;
    QList<QPointer<ScreenCaptureLayer>> m_layers;
    // Bumped by every start, so that a capture started again before its
    // delay ran out shows its layers once.
    int m_generation = 0;
};
