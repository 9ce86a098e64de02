#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QWidget;

// Holds the keys typed into the main window right after it appears, while
// the document it restores is not ready for them (its editor does not have
// the focus yet), and gives them to the editor once it is: a writer who
// starts typing as soon as the window shows loses no letter. Shortcuts keep
// working meanwhile. A click in the window ends the holding (the writer
// chose a place), as does a time limit; the keys held so far then go to
// whatever has the focus. Keys of dialogs and menus are never held.
class StartupKeyBuffer : public QObject
{
    Q_OBJECT

public:
    static constexpr int HOLD_LIMIT_MS = 10000;

    // Starts holding the keys of the window's widgets.
    explicit StartupKeyBuffer(QWidget *window);
    ~StartupKeyBuffer() override;

    bool isHolding() const { return m_holding; }
    int heldCount() const { return m_keys.size(); }
    // The restored editor has the focus: the held keys go to the window's
    // focus widget, in the order typed, and later keys go their usual way.
    void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct HeldKey
    {
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat;
        ushort count;
    };

    bool belongsToWindow(QObject *watched) const;

    QPointer<QWidget> m_window;
    QList<HeldKey> m_keys;
    bool m_holding = true;
    QTimer m_limit;
};
