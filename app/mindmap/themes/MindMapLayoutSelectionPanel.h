#pragma once

#include "tidytree/tree/LayoutType.h"

#include <QList>
#include <QWidget>

class SvgWidget;

// The popup beside the map's toolbar that offers the five layouts as
// pictures. A press on a picture announces its layout; the popup marks none
// as current.
class MindMapLayoutSelectionPanel : public QWidget
{
    Q_OBJECT

public:
    explicit MindMapLayoutSelectionPanel(QWidget *parent = nullptr);

    bool arrowLeft() const { return m_arrowLeft; }
    void setArrowLeft(bool arrowLeft);
    QList<SvgWidget *> layoutPictures() const { return m_pictures; }
    void applySvgWidgetStyle(SvgWidget *widget);

signals:
    void layoutClicked(tidytree::LayoutType layoutType);

public slots:
    void applyCurrentAppearance();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_arrowLeft = true;
    QList<SvgWidget *> m_pictures;
};
