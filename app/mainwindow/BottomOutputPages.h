#pragma once

#include <QObject>

#include <functional>

class BottomBuildPage;
class BottomPublishPage;
class BottomRunStatusPage;
class QStackedWidget;
class QWidget;

// The export log, publish log and run status pages in the window's bottom
// stack. A build, publish or run request shows the stack with the page that
// answers it; a page asking to be hidden hides the stack.
class BottomOutputPages : public QObject
{
    Q_OBJECT

public:
    BottomOutputPages(QStackedWidget *stack, std::function<QString()> currentFilePath, QObject *parent);

    BottomBuildPage *buildPage() const { return m_buildPage; }
    BottomPublishPage *publishPage() const { return m_publishPage; }
    BottomRunStatusPage *runStatusPage() const { return m_runStatusPage; }

signals:
    // The stack was shown or hidden; the window adjusts its splitter.
    void stackVisibilityChanged(bool visible);

private:
    void showPage(QWidget *page);

    QStackedWidget *m_stack;
    BottomBuildPage *m_buildPage;
    BottomPublishPage *m_publishPage;
    BottomRunStatusPage *m_runStatusPage;
};
