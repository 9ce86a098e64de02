/*
 * Translates the mouse events of a button's widget into signals and uses the widget's hidden state
 * as the item's place in the bar. Only a Button with a widget gets a signals object and the event
 * filter, which is why eventFilter() can use m_signals without a check.
 */
#include "app/toolbar/ToolbarItem.h"

#include "app/toolbar/CustomButtonSignals.h"
#include "utils/QtLog.h"

#include <QEvent>
#include <QMouseEvent>

ToolbarItem::ToolbarItem(Kind kind, const QString &identifier, QWidget *widget, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_identifier(identifier)
    , m_widget(widget)
{
    setObjectName(identifier);
    if (m_kind == Button && m_widget) {
        m_signals = new CustomButtonSignals(this);
        m_widget->installEventFilter(this);
    }
}

ToolbarItem::~ToolbarItem()
{
    // m_widget is a QPointer and is null here if the widget was destroyed first.
    if (m_signals && m_widget)
        m_widget->removeEventFilter(this);
}

bool ToolbarItem::isShown() const
{
    // isHidden() is used rather than isVisible(), which would also be false for a child widget
    // whose window is not shown yet.
    return !m_widget || !m_widget->isHidden();
}

void ToolbarItem::setShown(bool shown)
{
    if (m_widget)
        m_widget->setVisible(shown);
}

bool ToolbarItem::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        QtLog::debug() << "ToolbarItem::mouseEntered - " << m_identifier;
        emit m_signals->mouseEntered();
        break;
    case QEvent::Leave:
        QtLog::debug() << "ToolbarItem::mouseExited - " << m_identifier;
        emit m_signals->mouseExited();
        break;
    case QEvent::MouseMove:
        emit m_signals->mouseMoved();
        break;
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The three positions are stored before mouseDown is emitted, so slots connected directly
        // read the current press.
        m_mousePos = mouse->pos();
        m_mousePosInWindow = m_widget->mapTo(m_widget->window(), mouse->pos());
        m_mousePosInScreen = mouse->globalPos();
        QtLog::debug() << "ToolbarItem::mouseDown - " << m_identifier << ", mousePos=" << m_mousePos
                       << ", buttonFrame=" << m_widget->geometry();
        emit m_signals->mouseDown();
        break;
    }
    default:
        break;
    }
    // The events are only observed; returning true would keep them from the widget and the button
    // would stop reacting.
    return false;
}
