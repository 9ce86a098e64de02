/*
 * Recognises drags that began in the web view, first by the event's source, then by searching the
 * widgets.
 */
#include "app/helpers/DropSource.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QWidget>

namespace {
bool qyIsPreviewView(const QObject *object)
{
    // Matched by class name, so subclasses count and no web header is needed.
    return object && object->inherits("QWebView");
}
} // namespace

bool DropSource::isPreview(const QDropEvent *event)
{
    if (QObject *source = event->source())
        return qyIsPreviewView(source);
    const QWidgetList widgets = QApplication::allWidgets();
    for (const QWidget *widget : widgets) {
        if (qyIsPreviewView(widget) && widget->findChild<QDrag *>(QString(), Qt::FindDirectChildrenOnly))
            return true;
    }
    return false;
}
