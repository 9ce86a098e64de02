#pragma once

#include <QList>
#include <QWidget>

class QLabel;
class SampleTableCell;

// The bubble under the rich-text toolbar's table button: a 6 x 6 grid of
// sample cells that light up from the top-left corner to the cell under the
// pointer, with the size written below. A release on a cell asks for a table
// of that size and closes the popup.
class RichTextTablePopup : public QWidget
{
    Q_OBJECT

public:
    explicit RichTextTablePopup(QWidget *parent = nullptr);

    void setTowardsLeft(bool towardsLeft);
    bool towardsLeft() const { return m_towardsLeft; }
    int hoveredRow() const { return m_hoveredRow; }
    int hoveredColumn() const { return m_hoveredColumn; }
    QString labelText() const;
    // Cell number k is at row k / 6 and column k % 6.
    const QList<SampleTableCell *> &cells() const { return m_cells; }
    bool isCellSelected(int index) const;

    static const int ROW_COUNT = 6;
    static const int COLUMN_COUNT = 6;

signals:
    void requestInsertingTable(int rows, int cols);

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void updateLabel();
    void onEscapeActivated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onCellEntered(int index);
    void onCellLeft();
    void onCellReleased(int index);
    void updateCellStates();

    int m_rows = ROW_COUNT;
    int m_columns = COLUMN_COUNT;
    int m_hoveredRow = 0;
    int m_hoveredColumn = 0;
    QList<SampleTableCell *> m_cells;
    QList<bool> m_cellSelected;
    QLabel *m_label;
    bool m_towardsLeft = false;
};
