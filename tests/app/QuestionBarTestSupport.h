#pragma once

#include "app/editing/DocumentEditPanel.h"
#include "app/widgets/QuestionBar.h"

#include <QPushButton>
#include <QTest>

namespace DocumentPanelTest {

// What the panel's question bar asks; empty while it asks nothing.
inline QString barQuestion(const DocumentEditPanel &panel)
{
    QuestionBar *bar = panel.questionBar();
    return bar && bar->isAsking() ? bar->text() : QString();
}

// What the failure bar tells; empty while it tells nothing.
inline QString barFailure(const DocumentEditPanel &panel)
{
    QuestionBar *bar = panel.failureBar();
    return bar && bar->isAsking() ? bar->text() : QString();
}

// Clicks the answer on the question bar, as the writer's mouse would; false
// when the bar does not offer it.
inline bool answerBar(DocumentEditPanel &panel, const QString &answer)
{
    QuestionBar *bar = panel.questionBar();
    QPushButton *button = bar && bar->isAsking() ? bar->button(answer) : nullptr;
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

} // namespace DocumentPanelTest
