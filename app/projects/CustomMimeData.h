#pragma once

#include <QMimeData>
#include <QPointer>

// The drag object of the projects view: the "application/vnd.text.list"
// payload and nothing else (no file addresses, no plain text). It remembers
// the model that made it, so that a drop can tell a drag of projects-view
// items from another drag of the same type (the outline view's headings).
class CustomMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit CustomMimeData(const QObject *origin = nullptr)
        : m_origin(origin)
    {
    }

    const QObject *origin() const { return m_origin.data(); }

private:
    QPointer<const QObject> m_origin;
};
