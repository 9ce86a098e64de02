/*
 * Shows one question at a time and hands the index of the clicked answer to the caller's callback.
 * ask() rebuilds the button row and raises m_question; each click handler keeps the number its
 * question had, so a handler left over from an earlier question does nothing. The shortcuts are
 * children of the parent widget, not of the bar, so hiding the bar does not switch them off and
 * each way a question ends drops them explicitly.
 */
#include "app/widgets/QuestionBar.h"

#include "app/widgets/NoticeLabel.h"
#include "utils/QtLog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

QuestionBar::QuestionBar(QWidget *parent, const QString &objectName)
    : QFrame(parent)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    setForegroundRole(QPalette::ToolTipText);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 8, 0);
    layout->setSpacing(8);
    m_label = NoticeLabel::create(this, objectName + QStringLiteral("Text"));
    m_label->setFocusPolicy(Qt::NoFocus);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(m_label, 1);
    m_buttonLayout = new QHBoxLayout;
    m_buttonLayout->setSpacing(6);
    layout->addLayout(m_buttonLayout, 0);
    hide();
}

void QuestionBar::ask(const QString &text, const QStringList &answers, const std::function<void(int)> &answered,
                      const QList<QKeySequence> &shortcuts)
{
    const quint64 question = ++m_question;
    QtLog::info() << "QuestionBar::ask - shown, bar=" << objectName();
    m_answered = answered;
    m_label->setText(text);
    // The callback of a click may itself call ask(), so one of these buttons can still be inside
    // its clicked signal here; an immediate delete would destroy the sender under its own handler.
    for (QPushButton *button : qAsConst(m_buttons))
        button->deleteLater();
    m_buttons.clear();
    dropShortcuts();
    for (int index = 0; index < answers.size(); ++index) {
        auto *button = new QPushButton(answers.at(index), this);
        button->setObjectName(objectName() + QStringLiteral("Answer%1").arg(index));
        // Space, Return and Enter press only a focused or default button:
        // these are neither.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, [this, question, index, answer = answers.at(index)]() {
            if (question != m_question)
                return;
            QtLog::info() << "QuestionBar::ask - answered, bar=" << objectName() << ", answer=" << answer;
            // The callback is copied out and the bar put away before the call, because the
            // callback may ask the next question. Clearing or hiding afterwards would wipe out
            // that new question.
            const std::function<void(int)> answered = m_answered;
            m_answered = nullptr;
            hide();
            dropShortcuts();
            if (answered)
                answered(index);
        });
        m_buttonLayout->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons << button;
        // With two answers and one shortcut, index 1 is not below size 1, so the second answer
        // gets a button and no keys.
        if (index < shortcuts.size() && !shortcuts.at(index).isEmpty() && parentWidget()) {
            auto *shortcut = new QShortcut(shortcuts.at(index), parentWidget());
            shortcut->setContext(Qt::WidgetWithChildrenShortcut);
            // Going through click() gives the keys the same question check and clean-up as the
            // mouse.
            connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
            button->setToolTip(shortcuts.at(index).toString(QKeySequence::NativeText));
            m_shortcuts << shortcut;
        }
    }
    show();
}

void QuestionBar::dismiss()
{
    // The old buttons stay in m_buttons until the next ask(); the raised number makes a late click
    // on one of them return at once.
    ++m_question;
    m_answered = nullptr;
    dropShortcuts();
    hide();
}

void QuestionBar::dropShortcuts()
{
    // Maybe from a shortcut's own signal: it goes once that has returned.
    for (QShortcut *shortcut : qAsConst(m_shortcuts)) {
        // The deferred delete leaves the object alive for a while; disabled now, it cannot compete
        // with a shortcut for the same keys that ask() creates next.
        shortcut->setEnabled(false);
        shortcut->deleteLater();
    }
    m_shortcuts.clear();
}

QString QuestionBar::text() const
{
    return m_label->text();
}

// Compares the whole text exactly; if two answers read the same, the earlier one is returned.
QPushButton *QuestionBar::button(const QString &answer) const
{
    for (QPushButton *button : m_buttons) {
        if (button->text() == answer)
            return button;
    }
    return nullptr;
}
