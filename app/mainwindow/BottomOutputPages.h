#pragma once

#include <QObject>

#include <functional>

class BottomBar;
class BottomBuildPage;
class BottomPublishPage;
class BottomRunStatusPage;
class QStackedWidget;
class QWidget;

// The export log, publish log and run status pages in the window's bottom
// stack. A build, publish or run request shows the stack with the page that
// answers it; a page asking to be hidden hides the stack. The bottom bar's
// toggles show and hide the pages and follow the page on show.
class BottomOutputPages : public QObject
{
    Q_OBJECT

public:
    BottomOutputPages(QStackedWidget *stack, std::function<QString()> currentFilePath, QObject *parent);

    BottomBuildPage *buildPage() const { return m_buildPage; }
    BottomPublishPage *publishPage() const { return m_publishPage; }
    BottomRunStatusPage *runStatusPage() const { return m_runStatusPage; }

    // Lets the bar's toggles choose the visible page (the find page among
    // them), keeps each toggle checked while its page shows, and gives the bar
    // a button for each website the build page exported.
    void connectBottomBar(BottomBar *bar, QWidget *findPage);

    // Hides the open tool page, whichever it is, and unchecks its toggle.
    void hideToolPage();

signals:
    // The stack was shown or hidden; the window adjusts its splitter.
    void stackVisibilityChanged(bool visible);

private:
    void showPage(QWidget *page);
    void hideStack();
    void syncToggles();

    QStackedWidget *m_stack;
    BottomBuildPage *m_buildPage;
    BottomPublishPage *m_publishPage;
    BottomRunStatusPage *m_runStatusPage;
    BottomBar *m_bar = nullptr;
    QWidget *m_findPage = nullptr;
};
