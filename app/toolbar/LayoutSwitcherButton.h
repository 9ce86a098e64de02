#pragma once

#include <QPoint>
#include <QWidget>

class PreferencesData;

// Three joined segments for the three columns of the main window: left
// (projects or outline), centre (the editor) and right (the preview). Each
// segment shows whether its column is visible and a press on it toggles that
// column. The window never ends up with neither the centre nor the right
// column; every change is stored in the preferences and announced through
// SignalBus::layoutSwitcherChanged.
class LayoutSwitcherButton : public QWidget
{
    Q_OBJECT

public:
    enum Column { NoColumn = -1, LeftColumn = 0, CenterColumn = 1, RightColumn = 2 };

    explicit LayoutSwitcherButton(QWidget *parent = nullptr);

    void setLeftColumnVisible(bool visible);
    void setCenterColumnVisible(bool visible);
    void setRightColumnVisible(bool visible);
    bool isLeftColumnShown() const { return m_leftShown; }
    bool isCenterColumnShown() const { return m_centerShown; }
    bool isRightColumnShown() const { return m_rightShown; }

    // The segment under a point of the widget; the point (0, 0) stands for a
    // mouse that is not over the widget and gives NoColumn.
    int columnUnderMouse(const QPoint &pos) const;

protected slots:
    void applyCurrentAppearance();
    void onLeftColumnStateChanged(bool checked);
    void onCentralColumnStateChanged(bool checked);
    void onRightColumnStateChanged(bool checked);
    void onMindMapViewToggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool &flagOf(int column);
    // Toggles or sets a column, keeps the centre or the right column shown,
    // repaints.
    void changeColumn(int column, bool shown);
    void saveAndAnnounce();

    PreferencesData *m_preferences;
    const int m_leftWidth = 18;
    const int m_centerWidth = 20;
    const int m_rightWidth = 18;
    const int m_height = 22;
    bool m_leftShown = true;
    bool m_centerShown = true;
    bool m_rightShown = false;
    QPoint m_mousePos;
};
