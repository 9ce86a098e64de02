#pragma once

#include "utils/painter/SvgIconPainter.h"

#include <QColor>

class QFontMetrics;

// A button of a bar: an icon and a text on a background whose colour follows
// the checked, hovered and pressed states and blends toward a highlight colour
// by the highlight level (0 to 100).
class BarButtonPainter : public CustomUIPainter
{
public:
    using CustomUIPainter::CustomUIPainter;

    QString uiName() const override;
    void paintUI(QPainter *painter) override;

    QString text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }
    QString svgFilename() const { return m_icon.m_svgFilename; }
    void setSvgFilename(const QString &fileName) { m_icon.m_svgFilename = fileName; }
    QColor svgColor() const { return m_icon.m_iconColor; }
    void setSvgColor(const QColor &color) { m_icon.m_iconColor = color; }
    double iconWidth() const { return m_icon.m_iconWidth; }
    void setIconWidth(double width) { m_icon.m_iconWidth = width; }
    double iconHeight() const { return m_icon.m_iconHeight; }
    void setIconHeight(double height) { m_icon.m_iconHeight = height; }

    double paintedWidth(const QFontMetrics &metrics) const;
    double paintedHeight(const QFontMetrics &metrics) const;
    QColor getCurrentBackgroundColor() const;
    QColor getCurrentTextColor() const;
    void paintLeftToRight(QPainter *painter);

    double m_paddingStart = 15;
    double m_paddingEnd = 15;
    bool m_checkable = true;
    bool m_checked = false;
    bool m_hovered = false;
    bool m_pressed = false;
    QColor m_textColorDefault = Qt::red;
    QColor m_textColorChecked = Qt::blue;
    QColor m_textColorHovered = Qt::green;
    QColor m_backgroundDefault = Qt::gray;
    QColor m_backgroundChecked = Qt::black;
    QColor m_backgroundHovered = Qt::darkGray;
    QColor m_backgroundHighlight = Qt::magenta;
    // Kept for the owner; never painted.
    QColor m_separatorColor = Qt::yellow;
    int m_highlightLevel = 0;
    double m_thickness = 20;
    double m_spacing = 3;

private:
    SvgIconPainter m_icon;
    QString m_text = QStringLiteral("BarButton");
};
