#pragma once

#include "app/editing/DocumentEditPanel.h"
#include "app/richtext/toolbar/RichTextToolbarWidget.h"

#include <QColor>
#include <QFont>

class FileTask;
class QLabel;
class QTextCharFormat;
class QTextList;
class QTextTableFormat;
class RichTextDocumentEdit;
class RichTextHighlighter;
class RichTextToolbar;

// The document panel of rich-text documents (".rtxt"): the panel base with a
// rich-text editor under its formatting toolbar, the line-height highlighter,
// the live preview request, the print preview and the editor's preferred
// width. Toolbar commands become edits of the editor's formats; the caret's
// formats are shown back in the toolbar. The file is read and written in the shape it
// was read in.
class RichTextDocumentEditPanel : public DocumentEditPanel
{
    Q_OBJECT

public:
    explicit RichTextDocumentEditPanel(FileTask *fileTask, QWidget *parent = nullptr);

    RichTextDocumentEdit *richTextEdit() const;
    RichTextHighlighter *highlighter() const { return m_highlighter; }
    RichTextToolbar *toolbar() const { return m_toolbar; }

    void setProjectPath(const QString &projectPath) override;
    void mergeFormatOnWordOrSelection(const QTextCharFormat &format);

    // The scroll position as a fraction: 0 when the document fits the view.
    static double scrollRatio(int value, int maximum);
    // The editor's HTML as printed: the body only, paragraphs that begin with
    // a picture centred, pictures with absolute paths and at most 460 pixels
    // wide.
    static QString printPreviewHtml(const QString &editorHtml, const QString &documentPath);
    // The table of the text-columns button, and of an n x m table.
    static QTextTableFormat textColumnsFormat();
    static QTextTableFormat tableFormat(int cols);

public slots:
    void requestHtmlPreview() override;
    void adjustEditorGeometry() override;
    void onEditorSettingsChanged() override;

    void onUndoClicked();
    void onRedoClicked();
    void onSpellGrammarCheckClicked();
    void onPrintPreviewClicked();
    void onFontSelected(const QString &fontFamily);
    void onTextColorSelected(const QColor &textColor);
    void onTextBackgroundSelected(const QColor &textBackground);
    void onTextStyleSelected(RichTextToolbarWidget::TextStyle textStyle);
    void onTextSizeSelected(int textSize);
    void onBoldChecked(bool checked);
    void onItalicChecked(bool checked);
    void onUnderlineChecked(bool checked);
    void onStrikeoutChecked(bool checked);
    void onLinkClicked();
    void onImageClicked();
    void onScreenshotClicked();
    void onAlignmentSelected(RichTextToolbarWidget::TextAlignment textAlignment);
    void onUnorderedListChecked(bool checked);
    void onOrderedListChecked(bool checked);
    void onColumnsClicked();
    void onTableClicked(int rows, int cols);

protected:
    void paintEvent(QPaintEvent *event) override;
    int calculateEditorMaxWidth() override;
    void afterFileContentLoaded() override;

private slots:
    void onCurrentCharFormatChanged(const QTextCharFormat &format);
    void onCursorPositionChanged();
    void handleFontChange(const QFont &font);
    void handleListChange(const QTextList *list);
    void handleAlignmentChange(Qt::Alignment alignment);
    void handleTextStyleChange(RichTextToolbarWidget::TextStyle textStyle);
    void handleTextColorChange(const QColor &color);
    void handleTextBackgroundChange(const QColor &color);

private:
    void connectToolbar();
    void setToolbarEditorFont();
    void checkList(bool checked, int style);
    void mergeColor(const QColor &color, int property);
    // Says when the file just read is not in the editor's form, and so is
    // left as it is until the writer changes the text.
    void showFileFormNotice();

    RichTextToolbar *m_toolbar;
    RichTextHighlighter *m_highlighter;
    QLabel *m_fileFormNotice = nullptr;
};
