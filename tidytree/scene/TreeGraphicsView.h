#pragma once

#include <QGraphicsView>

namespace tidytree {

// The view of a mind-map scene. Keeps Tab for the map: Tab and Shift+Tab ask
// the scene for a new child topic instead of moving the keyboard focus, and
// no key press ever leaves the view.
class TreeGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit TreeGraphicsView(QWidget *parent = nullptr);
    ~TreeGraphicsView() override;

    bool event(QEvent *event) override;
};

} // namespace tidytree
