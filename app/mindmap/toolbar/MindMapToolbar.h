#pragma once

#include <QPoint>
#include <QWidget>

class FrameLess;
class QSlider;
class QVBoxLayout;
class SvgButton;

// The narrow vertical toolbar floating over the mind map: theme and layout
// popup toggles, topic buttons, zoom, the selection and canvas-drag tools and
// the mini-map toggle. The user drags it by its own background (the grip
// strip at its top); it reports drags and positions and turns its slider
// position into a zoom percent. The map's panel places and docks it.
class MindMapToolbar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int SLIDER_MINIMUM = 0;
    static constexpr int SLIDER_MAXIMUM = 14;
    // Within this distance of a side edge a floating toolbar docks.
    static constexpr int DOCKING_ZONE = 20;

    explicit MindMapToolbar(QWidget *parent = nullptr);
    ~MindMapToolbar() override;

    bool floating() const { return m_floating; }
    bool docking() const { return m_docking; }
    // Store the flag and repaint; they emit nothing.
    void setFloating(bool floating);
    void setDocking(bool docking);

    // Moves the slider to the position of the percent (clamped to its range).
    void setZoomPercent(int zoomPercent);
    int zoomPercentFromSlider() const;
    static int zoomPercentOfSliderValue(int value);
    static int sliderValueOfZoomPercent(int zoomPercent);

    SvgButton *btnTheme() const { return m_btnTheme; }
    SvgButton *btnLayout() const { return m_btnLayout; }
    SvgButton *btnAddSiblingTopic() const { return m_btnAddSiblingTopic; }
    SvgButton *btnAddChildTopic() const { return m_btnAddChildTopic; }
    SvgButton *btnGoToDocument() const { return m_btnGoToDocument; }
    SvgButton *btnShare() const { return m_btnShare; }
    SvgButton *btnZoomIn() const { return m_btnZoomIn; }
    QSlider *sliderZoom() const { return m_sliderZoom; }
    SvgButton *btnZoomOut() const { return m_btnZoomOut; }
    SvgButton *btnZoomReset() const { return m_btnZoomReset; }
    SvgButton *btnSelection() const { return m_btnSelection; }
    SvgButton *btnDragging() const { return m_btnDragging; }
    SvgButton *btnThumbnail() const { return m_btnThumbnail; }

signals:
    void dragStarted();
    void dragStopped();
    void floatingChanged(bool floating);
    void dockingChanged(bool docking);
    void positionChanged(QPoint pos);
    void sliderZoomChanged(int zoomPercent);

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onPositionChanged(QPoint pos);
    void onSliderValueChanged(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SvgButton *addButton(QVBoxLayout *layout, const char *objectName, const char *icon);
    QList<SvgButton *> buttons() const;

    QWidget *m_toolbar;
    SvgButton *m_btnTheme;
    SvgButton *m_btnLayout;
    SvgButton *m_btnAddSiblingTopic;
    SvgButton *m_btnAddChildTopic;
    SvgButton *m_btnGoToDocument;
    SvgButton *m_btnShare;
    SvgButton *m_btnZoomIn;
    QSlider *m_sliderZoom;
    SvgButton *m_btnZoomOut;
    SvgButton *m_btnZoomReset;
    SvgButton *m_btnSelection;
    SvgButton *m_btnDragging;
    SvgButton *m_btnThumbnail;
    FrameLess *m_frameLess;
    bool m_floating = false;
    bool m_docking = false;
};
