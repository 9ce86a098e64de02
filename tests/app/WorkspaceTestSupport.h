/*
 * Puts recording panels in place of the Markdown and rich text editors, so that tests can check
 * what reaches an editor without running one. useTestPanels registers a creator for each of the
 * two kinds with DocumentPanelFactory; a panel made through it keeps its item and path in public
 * fields and appends editor and outline requests to a list of strings. The creators have to be
 * registered before the panels under test are made, and useTestPanels(false) clears them again.
 */
#pragma once

#include "DocumentEditTestSupport.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFileItem.h"
#include "app/mainwindow/MainWindow.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "core/settings/PreferencesData.h"
#include "core/markdown/OutlineHeading.h"

#include <QStringList>

#include <memory>

// Stand-ins for the editor panels in the workspace and main window tests: a
// panel that keeps the item it was given and records every call made on it.
namespace WorkspaceTest {

class TestPanel : public DocumentEditPanel
{
public:
    // The base is built before the member `kind`, so the comparison reads the parameter of the
    // same name.
    TestPanel(DocumentPanelFactory::Kind kind, FileTask *fileTask, QWidget *parent)
        : DocumentEditPanel(kind == DocumentPanelFactory::RichText, fileTask, new RecordingEdit, parent)
        , kind(kind)
    {
        // Both kinds get the same object name; `kind` tells them apart.
        setObjectName(QStringLiteral("testPanel"));
    }

    DocumentPanelFactory::Kind kind;
    QString projectPath;
    QString path;
    bool closing = false;
    // Counts changes of path, not calls of setFileItem.
    int loads = 0;
    int cursor = 0;
    // In call order, the method's short name and then its arguments, as in "scrollTo 12". The
    // setters for project path, item and closing leave no entry; their effect is read from the
    // fields.
    QStringList calls;

    void setProjectPath(const QString &value) override { projectPath = value; }
    // Given a.md, a.md and b.md in turn, `loads` ends at 2. Each call clears `closing`, even for
    // the same path, so a panel taken up again no longer counts as closing.
    void setFileItem(const OpenFileItem &item) override
    {
        closing = false;
        if (item.itemValue() != path) {
            path = item.itemValue();
            ++loads;
        }
    }
    void setClosing(bool value) override { closing = value; }
    QString filePath() const override { return path; }
    int getCursorPosition() const override { return cursor; }
    int getSelectionStart() const override { return cursor; }
    // The selection is one character long from the cursor: a `cursor` of 5 gives 5 to 6.
    int getSelectionEnd() const override { return cursor + 1; }
    // Differs from the default cursor (0) and selection end (1), so a mix-up of these values
    // shows.
    int getScrollBarValue() const override { return 7; }
    void setFocusInEditor() override { calls << QStringLiteral("focus"); }
    void scrollToHeading(int start) override { calls << QStringLiteral("scrollTo %1").arg(start); }
    void refreshOutline() override { calls << QStringLiteral("refreshOutline"); }
    void requestWordsCounting() override { calls << QStringLiteral("countWords"); }
    void requestHtmlPreview() override { calls << QStringLiteral("preview"); }
    void adjustEditorGeometry() override { calls << QStringLiteral("geometry"); }
    // The outline methods only note heading texts and change no document. They dereference the
    // headings unchecked, so a test must pass non-null ones.
    void moveOutlineSectionBefore(std::shared_ptr<OutlineHeading> s, std::shared_ptr<OutlineHeading> t) override
    {
        calls << QStringLiteral("moveBefore %1 %2").arg(s->text(), t->text());
    }
    void moveOutlineSectionAfter(std::shared_ptr<OutlineHeading> s, std::shared_ptr<OutlineHeading> t) override
    {
        calls << QStringLiteral("moveAfter %1 %2").arg(s->text(), t->text());
    }
    void moveOutlineSectionInto(std::shared_ptr<OutlineHeading> s, std::shared_ptr<OutlineHeading> t) override
    {
        calls << QStringLiteral("moveInto %1 %2").arg(s->text(), t->text());
    }
    void copyOutlineSectionInto(std::shared_ptr<OutlineHeading> s, std::shared_ptr<OutlineHeading> t) override
    {
        calls << QStringLiteral("copyInto %1 %2").arg(s->text(), t->text());
    }
    void deleteOutlineSection(std::shared_ptr<OutlineHeading> h) override
    {
        calls << QStringLiteral("delete %1").arg(h->text());
    }
    void insertOutlineSectionInto(std::shared_ptr<OutlineHeading> p, const QString &text, int row) override
    {
        // The first arg() fills %1 and %2 together and leaves %3 for the row: "Top", "New" and 2
        // give "insertInto Top New 2".
        calls << QStringLiteral("insertInto %1 %2 %3").arg(p->text(), text).arg(row);
    }
    void insertOutlineSectionAfter(std::shared_ptr<OutlineHeading> t, const QString &text) override
    {
        calls << QStringLiteral("insertAfter %1 %2").arg(t->text(), text);
    }
    void renameOutlineSection(std::shared_ptr<OutlineHeading> h, const QString &text) override
    {
        calls << QStringLiteral("rename %1 %2").arg(h->text(), text);
    }

protected:
    int calculateEditorMaxWidth() override { return 800; }
};

// Registers test panels as the editors (or none, with false).
inline void useTestPanels(bool on = true)
{
    for (DocumentPanelFactory::Kind kind : {DocumentPanelFactory::Markdown, DocumentPanelFactory::RichText}) {
        // An empty creator unregisters the kind.
        if (!on)
            DocumentPanelFactory::setCreator(kind, nullptr);
        else
            DocumentPanelFactory::setCreator(kind, [kind](FileTask *fileTask, QWidget *parent) {
                // `kind` is captured by value, since the creator runs after the loop variable is
                // gone.
                return new TestPanel(kind, fileTask, parent);
            });
    }
}

// The tab bar and the three columns shown, as a first start has them.
inline void showAllColumns()
{
    PreferencesData *preferences = PreferencesData::get();
    preferences->setViewShowTabBar(true, false);
    preferences->setViewShowLeftPanel(true, false);
    preferences->setViewShowCentralPanel(true, false);
    preferences->setViewShowRightPanel(true, false);
}

// A main window for a test, with the open-documents retry shortened and,
// unless told otherwise, the window size the start gives it.
inline std::unique_ptr<MainWindow> makeMainWindow(bool sized = true)
{
    // Without a parent, the returned pointer is the window's only owner.
    auto window = std::make_unique<MainWindow>(nullptr);
    window->setRetryDelayMs(1);
    // With false, the window keeps the size its constructor left it.
    if (sized)
        window->resize(1224, 650);
    return window;
}

} // namespace WorkspaceTest
