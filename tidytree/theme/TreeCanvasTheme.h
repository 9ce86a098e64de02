#pragma once

#include "tidytree/theme/TreeItemTheme.h"

#include <QColor>
#include <QList>
#include <QString>

// One mind-map theme: the canvas, the branch colours and lines, the selection
// and drag marks, and the styles of the three kinds of topic. Read from a JSON
// object whose keys are the field names; anything missing or of another type
// takes its default, so any text gives a usable theme.
class TreeCanvasTheme
{
public:
    QColor backgroundColor;
    bool taperedLine = false;
    double taperStartWidth = 0;
    QList<QColor> branchLineColors;
    double branchSpacing = 0;
    double selectionPadding = 0;
    QColor selectionBorderColor;
    QColor hoveredBorderColor;
    QColor dragAndDropHighlightColor;
    TreeItemTheme centralTopic;
    TreeItemTheme mainTopic;
    TreeItemTheme subtopic;

    static TreeCanvasTheme fromJsonStr(const QString &json);

    // Keeps the text and sets every field from it; text that is not a JSON
    // object reads as an empty object. The built-in mark is left as it is.
    void setJsonStr(const QString &json);
    QString jsonStr() const { return m_jsonStr; }

    bool isBuiltIn() const { return m_builtIn; }
    void setBuiltIn(bool builtIn) { m_builtIn = builtIn; }

    // The topic style of a node depth: the central topic at 0 or less, the
    // main topics at 1, the subtopics below.
    const TreeItemTheme &itemTheme(int depth) const;

    // The colour of a main-topic branch: the branch colours repeat when there
    // are more branches than colours; the central topic's index -1, or an
    // empty colour list, gives an invalid colour.
    QColor branchColor(int branchIndex) const;

private:
    bool m_builtIn = false;
    QString m_jsonStr;
};
