#pragma once

#include <QColor>
#include <QWidget>

class CustomFlowLayout;
class QHBoxLayout;
class SvgButton;
class SvgWidget;

// A toolbar whose icon buttons and separators sit in a flow layout inside a
// container that is never wider than the buttons need: on a wide toolbar the
// row of buttons stands centred, on a narrow one the buttons wrap onto more
// rows and the toolbar grows in height.
//
// A derived toolbar creates its buttons with newSvgBtn() and newSeparator(),
// adds them to m_flowLayout in display order and installs m_flowLayout on
// m_toolbarContainer in initButtonsLayout(); it also follows appearance
// changes itself, calling applyButtonStyle() for each button.
class CustomFlowToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit CustomFlowToolbar(QWidget *parent = nullptr);
    ~CustomFlowToolbar() override;

    SvgButton *newSvgBtn(const QString &svgFilename, bool checkable);
    SvgWidget *newSeparator();

    virtual void applyButtonStyle(SvgButton *button);
    void applySeparatorStyle(SvgWidget *separator);
    // The flat toolbar look in the current appearance, for any toolbar.
    static void styleFlatButton(SvgButton *button);
    static void styleSeparator(SvgWidget *separator);
    virtual QColor getBackgroundColor();
    virtual QColor getBottomBorderColor();
    virtual void initButtonsLayout() = 0;

    QWidget *toolbarContainer() const { return m_toolbarContainer; }
    CustomFlowLayout *flowLayout() const { return m_flowLayout; }

protected slots:
    void centerToolbarContainer();
    // Twice the margin plus one spacing, plus every child of the container,
    // shown or hidden, with one spacing each.
    int getChildrenMaxWidth();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    QHBoxLayout *m_hLayout;
    QWidget *m_toolbarContainer;
    CustomFlowLayout *m_flowLayout;
};
