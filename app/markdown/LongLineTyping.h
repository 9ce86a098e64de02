#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QKeyEvent;
class QTextEdit;

// Keys typed into a very long line go in together.
//
// Laying out a line of a megabyte takes the text engine a good part of a
// second, and the editor lays the caret's line out again for every key it
// takes (to keep the caret in view). Keys typed faster than that pile up
// and are then handled one after another, each with its own layout, while
// the window answers nothing. Here the plain characters typed into such a
// line are held until the events that came with them are handled, and then
// go in as one text through the editor's own key handling: one insertion,
// one layout, the caret after them as if typed one by one.
//
// The held text goes in first whenever anything else reaches the program
// meanwhile (another key, a click, the wheel, a change of focus, anywhere in
// the program), and whenever the editor's text is read to be written
// (`finish()`).
class LongLineTyping : public QObject
{
    Q_OBJECT

public:
    // `deliver` hands a key event to the editor's own key handling.
    LongLineTyping(QTextEdit *edit, int longLineChars, std::function<void(QKeyEvent *)> deliver);
    ~LongLineTyping() override;

    // Holds the key when it types plain text into a long line; false when
    // it is to be handled now (after finish()).
    bool take(QKeyEvent *event);
    // Lets the held text in, as one key typed.
    void finish();
    bool isHolding() const { return !m_held.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool mayWait(const QKeyEvent *event) const;

    QTextEdit *m_edit;
    int m_longLineChars;
    std::function<void(QKeyEvent *)> m_deliver;
    QString m_held;
    bool m_delivering = false;
};
