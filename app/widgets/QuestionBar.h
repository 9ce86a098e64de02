#pragma once

#include <QFrame>
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QShortcut;

// A question or a word the program raises by itself over a document (another
// program changed or deleted its file, a save failed), shown above the text
// like the panel's notices: a word-wrapped label in the tooltip's colours and
// a button for each answer. No part of it takes the keyboard focus, and no
// button is a default: only a click answers, never a key typed for the text.
class QuestionBar : public QFrame
{
    Q_OBJECT

public:
    QuestionBar(QWidget *parent, const QString &objectName);

    // Shows the text with a button for each answer; a click hides the bar
    // and calls answered with the answer's index. An answer may also have
    // a shortcut of its own (none where the list is shorter or the sequence
    // empty), taken while the keyboard focus is in the bar's parent: a
    // combination no typing makes, never a key typed for the text. A
    // question asked again replaces the one shown.
    void ask(const QString &text, const QStringList &answers, const std::function<void(int)> &answered,
             const QList<QKeySequence> &shortcuts = QList<QKeySequence>());
    // Hides the bar without an answer.
    void dismiss();
    bool isAsking() const { return isVisibleTo(parentWidget()); }

    QString text() const;
    QLabel *label() const { return m_label; }
    QList<QPushButton *> buttons() const { return m_buttons; }
    // The button of the answer with that text; null when the bar has none.
    QPushButton *button(const QString &answer) const;

private:
    void dropShortcuts();

    QLabel *m_label = nullptr;
    QHBoxLayout *m_buttonLayout = nullptr;
    QList<QPushButton *> m_buttons;
    QList<QShortcut *> m_shortcuts;
    std::function<void(int)> m_answered;
    // Counts the questions asked, so that a click on a button of an older
    // one is not taken for the newest.
    quint64 m_question = 0;
};
