#pragma once

#include <QObject>

class SvgWidget;

// Lets the keyboard use an SvgWidget as a button: the widget is reached with
// Tab, shows its hovered look while it has the focus, and Space or Return
// click it (a press and a release at its centre, so that its mouse signals
// and its checkable state work as for a click). The filter belongs to the
// widget.
class KeyboardClick : public QObject
{
    Q_OBJECT

public:
    static void install(SvgWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit KeyboardClick(SvgWidget *widget);

    SvgWidget *m_widget;
};
