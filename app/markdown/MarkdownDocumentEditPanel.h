#pragma once

#include "app/editing/DocumentEditPanel.h"

#include <memory>

class MarkdownDocumentEdit;
class MarkdownHighlighterV2;
class QTimer;

namespace KSyntaxHighlighting {
class Repository;
}

// The document panel of a Markdown file: its editor is a MarkdownDocumentEdit
// coloured by a MarkdownHighlighterV2. A long document goes into the editor
// unhighlighted; its first lines are then coloured at once and the rest in a
// background pass that yields to the event loop, so opening and typing stay
// instant whatever the document's size.
class MarkdownDocumentEditPanel : public DocumentEditPanel
{
    Q_OBJECT

public:
    // Documents longer than this many characters are loaded unhighlighted.
    static const int HIGHLIGHT_WHILE_LOADING_MAX_CHARS = 10240;
    // Lines coloured at once after such a load.
    static const int FIRST_HIGHLIGHT_LINES = 40;
    static const int HIGHLIGHT_TIMER_INTERVAL_MS = 50;
    static const int HIGHLIGHT_TIMER_START_MS = 10;
    // The longest one slice of the background pass works before it lets the
    // events in.
    static const int HIGHLIGHT_SLICE_MS = 5;

    explicit MarkdownDocumentEditPanel(FileTask *fileTask, QWidget *parent = nullptr);
    ~MarkdownDocumentEditPanel() override;

    MarkdownDocumentEdit *markdownEdit() const;
    MarkdownHighlighterV2 *highlighter() const { return m_highlighter; }
    // The whole document has been highlighted.
    bool highlightDone() const { return m_highlightDone; }
    bool highlightTimerActive() const;
    // The line the background pass stands at (-1 before it starts).
    int highlightBlockNumber() const { return m_highlightBlock; }

public slots:
    void requestHtmlPreview() override;
    void applyCurrentAppearance() override;
    void onEditorSettingsChanged() override;
    // The base's geometry, then the format toolbar re-placed at the selection.
    void adjustEditorGeometry() override;

protected:
    // The base's geometry, then the suggestion popup re-placed at the caret.
    void resizeEvent(QResizeEvent *event) override;
    void beforeSetTextInEditor() override;
    void afterFileContentLoaded() override;
    void afterFirstPieceLoaded() override;
    int calculateEditorMaxWidth() override;

private slots:
    void handleHighlightTimerEvent();

private:
    // Colours the lines from the pass's next one on for at most
    // HIGHLIGHT_SLICE_MS; the timer runs the next slice.
    void highlightSlice();
    void rehighlightWholeDocument();
    // After an edit, undo or redo of many places without the highlighter: the
    // lines in view coloured at once, the rest by a background pass.
    void rehighlightAfterManyPlaces();
    void rehighlightLinesInView();
    // The background pass starts over at the top.
    void restartPass();
    void restartLayoutFromTop();
    // Colours the first lines at once, at most maxLines of them.
    void highlightFirstLinesQuietly(int maxLines);

    std::shared_ptr<KSyntaxHighlighting::Repository> m_repository;
    MarkdownHighlighterV2 *m_highlighter = nullptr;
    QTimer *m_highlightTimer = nullptr;
    int m_highlightBlock = -1;
    // The line the pass's next slice starts at.
    int m_highlightNext = 0;
    bool m_highlightDone = false;
    // Every line has the body line format already: the pieces of a long
    // document took it over from the first one.
    bool m_bodyFormatApplied = false;
};
