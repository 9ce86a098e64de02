#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

// The style of one kind of topic in a mind-map theme: the central topic, the
// main topics or the subtopics. A plain value, copied freely; every field is
// read from the key of the same name in the theme file.
class TreeItemTheme
{
public:
    enum BackgroundShape : qint32 {
        Rectangle = 0,
        RoundedRectangle = 1,
        CurvedRectangle = 2,
        SemiCircleRectangle = 3,
        Ellipse = 4,
        HexagonHorizontal = 5,
        HexagonVertical = 6,
    };

    // The style of the lines from a topic of this kind to its children.
    enum LineStyle : qint32 {
        CurveLine = 0,
        HalfCurveLine = 1,
        Polyline = 2,
        StraightLine = 3,
        RightAngle = 4,
        RoundedRightAngle = 5,
    };

    QColor backgroundColor;
    BackgroundShape backgroundShape = Rectangle;
    QColor textColor;
    QColor textColorEditing; // the text colour while the topic is edited in place
    double borderWidth = 0;
    QColor borderColor;
    bool borderUsingBranchColor = false;
    double borderRadius = 0;
    double underlineWidth = 0;
    qint32 fontPixelSize = 0;
    LineStyle lineStyle = CurveLine;
    double lineWidth = 0;
    double paddingLeft = 0;
    double paddingRight = 0;
    double paddingTop = 0;
    double paddingBottom = 0;
    double marginParental = 0; // kept towards the parent and the children
    double marginSibling = 0;  // kept towards the siblings
    double maxContentWidth = 0; // the widest text before it wraps

    // Every field from the object, each at its default when missing or of
    // another type.
    static TreeItemTheme fromJson(const QJsonObject &object);

    // Names compare without regard to case; no match gives Rectangle and
    // CurveLine respectively.
    static BackgroundShape toShape(const QString &name);
    static LineStyle toLineStyle(const QString &name);
    static QString toShapeName(BackgroundShape shape);
    static QString toLineStyleName(LineStyle style);
};
