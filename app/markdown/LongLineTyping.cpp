#include "app/markdown/LongLineTyping.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextEdit>

LongLineTyping::LongLineTyping(QTextEdit *edit, int longLineChars, std::function<void(QKeyEvent *)> deliver)
    : QObject(edit)
    , m_edit(edit)
    , m_longLineChars(longLineChars)
    , m_deliver(std::move(deliver))
{
}

LongLineTyping::~LongLineTyping()
{
    if (isHolding())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool LongLineTyping::mayWait(const QKeyEvent *event) const
{
    if (m_delivering || m_edit->isReadOnly())
        return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::NoModifier || event->text().isEmpty())
        return false;
    // Plain characters only: the fence characters, tabs and the keys that
    // edit or move in other ways have handling of their own.
    for (const QChar c : event->text()) {
        if (!c.isPrint() || c == QLatin1Char('`') || c == QLatin1Char('~'))
            return false;
    }
    const QTextCursor cursor = m_edit->textCursor();
    return !cursor.hasSelection() && cursor.block().length() > m_longLineChars;
}

bool LongLineTyping::take(QKeyEvent *event)
{
    if (!mayWait(event))
        return false;
    if (!isHolding()) {
        // Anything else that reaches the program lets the text in first;
        // the rest of the keys that came with this one are held as well.
        QCoreApplication::instance()->installEventFilter(this);
        QMetaObject::invokeMethod(this, &LongLineTyping::finish, Qt::QueuedConnection);
    }
    m_held += event->text();
    event->accept();
    return true;
}

void LongLineTyping::finish()
{
    if (!isHolding() || m_delivering)
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, m_held);
    m_held.clear();
    m_delivering = true;
    m_deliver(&typed);
    m_delivering = false;
}

bool LongLineTyping::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        // Seen first on its way through the window: a key that may wait
        // reaches the editor, which holds it.
        if (!mayWait(static_cast<QKeyEvent *>(event)))
            finish();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
    case QEvent::Close:
        finish();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
