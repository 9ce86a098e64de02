/*
 * Builds a word-wrapped notice label in the palette's tooltip colours.
 */
#include "app/widgets/NoticeLabel.h"

#include <QLabel>

QLabel *NoticeLabel::create(QWidget *parent, const QString &objectName)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    // Text is read as HTML, so literal angle brackets need escaping.
    label->setTextFormat(Qt::RichText);
    label->setMargin(8);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::ToolTipBase);
    label->setForegroundRole(QPalette::ToolTipText);
    return label;
}
