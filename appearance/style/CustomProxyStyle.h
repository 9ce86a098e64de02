#pragma once

#include <QProxyStyle>

// The application style: a proxy over a base style (Fusion) that paints push
// buttons in the current appearance's button colours and lets them track hover.
class CustomProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes ownership of the base style.
    explicit CustomProxyStyle(QStyle *style = nullptr);

    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
};
