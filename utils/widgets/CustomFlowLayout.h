#pragma once

#include <QLayout>
#include <QList>
#include <QStyle>

// A layout that places its items left to right in rows and starts a new row
// when the next item would pass the right edge, like words in a paragraph.
// Its height depends on its width, so a parent layout can give it as many
// rows as the width needs. A negative spacing is taken from the surroundings:
// the parent widget's style or the parent layout's spacing.
class CustomFlowLayout : public QLayout
{
public:
    explicit CustomFlowLayout(QWidget *parent, int margin = -1, int hSpacing = -1, int vSpacing = -1);
    explicit CustomFlowLayout(int margin = -1, int hSpacing = -1, int vSpacing = -1);
    ~CustomFlowLayout() override;

    void addItem(QLayoutItem *item) override;
    // Puts the widget at the index of the item list; the widget keeps its
    // parent and the layout is not invalidated.
    void insertWidget(int index, QWidget *widget);
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    int horizontalSpacing() const;
    int verticalSpacing() const;
    int smartSpacing(QStyle::PixelMetric pm) const;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;

private:
    // Places the items in rect (or only measures, with testOnly) and returns
    // the height used.
    int doLayout(const QRect &rect, bool testOnly) const;

    QList<QLayoutItem *> m_itemList;
    int m_hSpace;
    int m_vSpace;
};
