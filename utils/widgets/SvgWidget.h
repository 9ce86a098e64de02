#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

class SvgIconPainter;

// The icon button of the user interface: an SVG icon on an optional rounded
// background and border, whose colours follow the state (disabled, hovered,
// pressed, checkable, checked). Its owner sets the colours; a checkable
// widget toggles at a mouse release and reports it with checkedChanged().
class SvgWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SvgWidget(QWidget *parent = nullptr);
    explicit SvgWidget(const QString &svgFilename, QWidget *parent = nullptr);
    ~SvgWidget() override;

    void setSvgFilename(const QString &svgFilename);
    QString svgFilename() const;
    void setIconSize(int width, int height);
    QSize iconSize() const;
    void setIconEnabled(bool enabled);

    void setCheckable(bool checkable);
    bool checkable() const { return m_checkable; }
    // Emits nothing: only user input reports a change.
    void setChecked(bool checked);
    bool checked() const { return m_checked; }

    void setSvgColorNormal(const QColor &color);
    void setSvgColorDisabled(const QColor &color);
    void setSvgColorUnchecked(const QColor &color);
    void setSvgColorHovered(const QColor &color);
    void setSvgColorChecked(const QColor &color);
    void setBorderColorNormal(const QColor &color);
    void setBorderColorHovered(const QColor &color);
    void setBorderColorPressed(const QColor &color);
    void setBackgroundColorNormal(const QColor &color);
    void setBackgroundColorHovered(const QColor &color);
    void setBackgroundColorPressed(const QColor &color);
    void setBorderRadius(int radius);
    int borderRadius() const { return m_borderRadius; }

    // The colour refresh: picks the icon, border and background colours for
    // the state.
    void updateCurrentColors(bool pressed, bool hovered);
    QColor currentIconColor() const { return m_currentIconColor; }
    QColor currentBorderColor() const { return m_currentBorderColor; }
    QColor currentBackgroundColor() const { return m_currentBackgroundColor; }

signals:
    void mouseEnter();
    void mouseLeave();
    void mousePressed(QMouseEvent *event);
    void mouseReleased(QMouseEvent *event);
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setColorAndRefresh(QColor &member, const QColor &color);

    std::unique_ptr<SvgIconPainter> m_iconPainter;
    bool m_checkable = false;
    bool m_checked = false;
    // Between an enter and a leave event.
    bool m_hovered = false;
    QColor m_svgColorNormal;
    QColor m_svgColorDisabled;
    QColor m_svgColorUnchecked;
    QColor m_svgColorHovered;
    QColor m_svgColorChecked;
    int m_borderRadius = 0;
    QColor m_borderColorNormal;
    QColor m_borderColorHovered;
    QColor m_borderColorPressed;
    QColor m_backgroundColorNormal;
    QColor m_backgroundColorHovered;
    QColor m_backgroundColorPressed;
    QColor m_currentIconColor;
    QColor m_currentBorderColor;
    QColor m_currentBackgroundColor;
};
