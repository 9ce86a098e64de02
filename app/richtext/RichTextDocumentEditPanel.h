#pragma once

#include "app/editing/DocumentEditPanel.h"

class FileTask;
class QTextCharFormat;
class RichTextDocumentEdit;
class RichTextHighlighter;

// The document panel of rich-text documents (".rtxt"): the panel base with a
// rich-text editor, the line-height highlighter, the live preview request and
// the editor's preferred width. The file is read and written in the shape it
// was read in.
class RichTextDocumentEditPanel : public DocumentEditPanel
{
    Q_OBJECT

public:
    explicit RichTextDocumentEditPanel(FileTask *fileTask, QWidget *parent = nullptr);

    RichTextDocumentEdit *richTextEdit() const;
    RichTextHighlighter *highlighter() const { return m_highlighter; }

    void setProjectPath(const QString &projectPath) override;
    void mergeFormatOnWordOrSelection(const QTextCharFormat &format);

    // The scroll position as a fraction: 0 when the document fits the view.
    static double scrollRatio(int value, int maximum);

public slots:
    void requestHtmlPreview() override;
    void adjustEditorGeometry() override;
    void onEditorSettingsChanged() override;

protected:
    int calculateEditorMaxWidth() override;

private:
    RichTextHighlighter *m_highlighter;
};
