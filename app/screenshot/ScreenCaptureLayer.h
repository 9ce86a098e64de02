#pragma once

#include <QColor>
#include <QCursor>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QScreen;
class ScreenCaptureToolbar;

// One screen of a screenshot: a frameless, always-on-top, translucent window
// over the whole screen that dims it and lets the user draw, move and resize
// a selection, shows a magnifier with the colour under the cursor (a right
// click copies its values), and saves the selected part of the grab taken
// before the layer appeared as a PNG beside the document.
//
// The layer starts one logical pixel before its screen, so layer point (x, y)
// is screen point (x - 1, y - 1). The capture ends for every layer with the
// signal hub's takingScreenshotFinished or takingScreenshotCancelled.
class ScreenCaptureLayer : public QWidget
{
    Q_OBJECT

public:
    enum DragMode {
        DragNone = 0,
        DragMove = 1,
        DragLeft = 2,
        DragRight = 3,
        DragTop = 4,
        DragBottom = 5,
        DragTopLeft = 6,
        DragTopRight = 7,
        DragBottomLeft = 8,
        DragBottomRight = 9,
    };

    static const int HANDLE_SIZE = 6;
    // How long a tip stays under the magnifier.
    static const int TIP_DURATION_MS = 5000;
    static const int MAGNIFIER_SIZE = 96;

    ScreenCaptureLayer(QScreen *screen, const QPixmap &pixmap, const QString &docFilePath, qint64 editorId);
    ~ScreenCaptureLayer() override;

    // Saves the selection beside the document under a name no file has yet,
    // hides the layer and announces the file; a failed save shows a warning
    // and keeps the capture open. Nothing happens without a selection or a
    // document.
    void saveScreenshotAndFinish();
    void updateToolbar();
    void paintResizeHandles(QPainter *painter);
    void paintPreviewPopup(QPainter *painter);
    QPoint calculatePreviewPopupPos(const QRect &screenRect, const QRect &cursorRect, double width,
                                    double height) const;

    QRect resizeHandleLeft() const;
    QRect resizeHandleRight() const;
    QRect resizeHandleTop() const;
    QRect resizeHandleBottom() const;
    QRect resizeHandleTopLeft() const;
    QRect resizeHandleTopRight() const;
    QRect resizeHandleBottomLeft() const;
    QRect resizeHandleBottomRight() const;

    bool shouldPaintResizeHandles() const;
    bool shouldPaintCursorRect() const;
    bool shouldShowPreviewPopup() const;

    // The 16 x 16 square round a point, null for a point on the top or left edge.
    QRect cursorRect(const QPoint &pos) const;
    // Drops the selection and any gesture, as when the layer loses activation.
    void reset();

    QRect selection() const { return m_selection; }
    int dragMode() const { return m_dragMode; }
    double scale() const;
    ScreenCaptureToolbar *toolbar() const { return m_toolbar; }
    QString tipText() const { return m_tipText; }
    QString hexText() const { return m_hexText; }
    QString rgbText() const { return m_rgbText; }
    // Where the last magnifier was painted; null before the first.
    QRect lastPreviewPopupRect() const { return m_lastPopupRect; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private slots:
    void onTakingScreenshotCancelled();
    void onTakingScreenshotFinished(qlonglong editorId, const QString &docFilePath, const QString &screenshotPath);
    void onToolbarBtnOkClicked(QMouseEvent *event);
    void onToolbarBtnCancelClicked(QMouseEvent *event);

private:
    QSize screenSize() const;
    void updateHoverCursor(const QPoint &pos);
    // Writes the picture to a file that did not exist; false when it did or
    // the write failed (nothing is left behind then).
    static bool saveAsNewPng(const QPixmap &picture, const QString &path);

    QScreen *m_screen;
    QPixmap m_pixmap;
    QString m_docFilePath;
    qint64 m_editorId;
    ScreenCaptureToolbar *m_toolbar;
    QCursor m_cursor;
    QRect m_selection;
    QRect m_pressRect;
    QPoint m_pressPos;
    QPoint m_mousePos;
    int m_dragMode = DragNone;
    int m_handleSize = HANDLE_SIZE;
    QString m_tipText;
    QColor m_tipColor;
    qint64 m_tipTime = 0;
    QString m_hexText;
    QString m_rgbText;
    QRect m_lastPopupRect;
};
