#pragma once

#include <QModelIndex>
#include <QProxyStyle>
#include <QTreeView>

class CustomTreeView;
class QStandardItem;

// Draws the drop indicator across the whole visible width of its tree view,
// in the appearance's drag-and-drop colour.
class CustomTreeViewStyle : public QProxyStyle
{
public:
    CustomTreeViewStyle(CustomTreeView *view, QStyle *baseStyle);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    CustomTreeView *m_view;
};

// The tree view of the projects and outline trees: it paints each row's
// branch area itself (the selection across the whole row, an arrow for rows
// with visible children, the item's own SVG icon), reports one click per
// click as singleClicked (never the second click of a double click), starts
// drags with a small text label, and draws the drop indicator across the
// view. Derived views tell the icon of an item and the label of a drag. The
// model is a QStandardItemModel or a subclass.
class CustomTreeView : public QTreeView
{
    Q_OBJECT

public:
    explicit CustomTreeView(QWidget *parent = nullptr);
    ~CustomTreeView() override;

    QModelIndex firstSelectedIndex() const;
    bool hasVisibleChildren(const QModelIndex &index) const;

    // The SVG file of the item's icon.
    virtual QString getIconPath(QStandardItem *item) const;
    // The text of the drag image.
    virtual QString getDraggableText(const QList<QModelIndex> &indexes) const;

    // The time within which a second release counts as part of the same
    // gesture (500 ms unless changed).
    void setClickInterval(qint64 milliseconds) { m_clickInterval = milliseconds; }

signals:
    void singleClicked(QModelIndex index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;

    // The drag label for the text (also for tests).
    QPixmap dragPixmap(const QString &text) const;

private:
    CustomTreeViewStyle *m_style = nullptr;
    QModelIndex m_pressedIndex;
    QModelIndex m_lastReleasedIndex;
    qint64 m_lastMouseReleasedMSecs = 0;
    qint64 m_clickInterval = 500;
};
