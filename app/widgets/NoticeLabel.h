#pragma once

#include <QString>

class QLabel;
class QWidget;

// The notice a document panel shows above the text (a file left as it is on
// disk, and why): a word-wrapped rich-text label in the tooltip's colours.
class NoticeLabel
{
public:
    static QLabel *create(QWidget *parent, const QString &objectName);
};
