#pragma once

#include "core/model/CustomListItem.h"

#include <QColor>
#include <QModelIndex>
#include <QWidget>

class CustomListModel;
class QLineEdit;
class QMenu;
class QValidator;

namespace Ui {
class CustomComboBox;
}

// The flat combo box: the current item's icon and text (or an editable line)
// and a drop-down arrow, drawn in the current appearance's colours. Callers
// fill model(); the first item of an empty model becomes current silently. A
// press opens the list as a menu; choosing an entry, or Up/Down once the box
// is reached with Tab, reports currentIndexChanged(). Setters report only
// when asked to (setCurrentIndex's notify argument).
class CustomComboBox : public QWidget
{
    Q_OBJECT

public:
    explicit CustomComboBox(QWidget *parent = nullptr);
    ~CustomComboBox() override;

    CustomListModel *model() const { return m_model; }
    int currentIndex() const { return m_currentIndex; }
    // The item shown: the current one, a value outside the list given to
    // setCurrentItem(), or an empty item.
    CustomListItem currentItem() const;
    void setCurrentIndex(int index, bool notify);
    // Selects the row with that value; a value no row has is shown as it is,
    // with no current row.
    void setCurrentItem(const QString &text, const QVariant &value);

    void setEditable(bool editable);
    bool editable() const;
    QLineEdit *lineEdit() const;
    void setInputValidator(const QValidator *validator);

    void setUsingIcon(bool usingIcon);
    bool usingIcon() const { return m_usingIcon; }
    void setBorderVisible(bool visible);
    bool borderVisible() const { return m_borderVisible; }
    // Lasts until the appearance is applied again.
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor borderColor() const { return m_borderColor; }

    // Opens the list as a menu below the box (what a press does).
    void showPopup();

signals:
    void currentIndexChanged(int currentIndex);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void updateCurrentItem();
    void onModelCountChanged();
    void onModelDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

private:
    void clearShownItem();

    Ui::CustomComboBox *ui;
    CustomListItem m_currentItem;
    int m_currentIndex = -1;
    CustomListModel *m_model = nullptr;
    QMenu *m_menu = nullptr;
    bool m_usingIcon = true;
    bool m_borderVisible = true;
    QColor m_borderColor;
    QColor m_backgroundColor;
};
