#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class CustomButtonSignals;

// One item of the window top bar: a button, the title, or a space. A button
// item watches its widget, records where the mouse last went down (in the
// widget, in its window and on the screen) and reports the widget's mouse
// events through its CustomButtonSignals. An item whose widget is hidden is
// out of the bar; a space without a widget is always in it.
class ToolbarItem : public QObject
{
    Q_OBJECT

public:
    enum Kind { Button, Title, FlexibleSpace, Space };

    ToolbarItem(Kind kind, const QString &identifier, QWidget *widget, QObject *parent);
    ~ToolbarItem() override;

    Kind kind() const { return m_kind; }
    QString identifier() const { return m_identifier; }
    QWidget *widget() const { return m_widget; }
    // Null for spaces and the title.
    CustomButtonSignals *qtSignals() const { return m_signals; }

    // Whether the item is in the bar now.
    bool isShown() const;
    void setShown(bool shown);

    // The points of the last mouse-down, (0, 0) before the first one.
    QPoint mousePos() const { return m_mousePos; }
    QPoint mousePosInWindow() const { return m_mousePosInWindow; }
    QPoint mousePosInScreen() const { return m_mousePosInScreen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Kind m_kind;
    QString m_identifier;
    QPointer<QWidget> m_widget;
    CustomButtonSignals *m_signals = nullptr;
    QPoint m_mousePos;
    QPoint m_mousePosInWindow;
    QPoint m_mousePosInScreen;
};
