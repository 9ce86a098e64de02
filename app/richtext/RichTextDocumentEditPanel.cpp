#include "app/richtext/RichTextDocumentEditPanel.h"

#include "app/richtext/RichTextDocumentEdit.h"
#include "app/richtext/RichTextHighlighter.h"
#include "app/shell/SignalBus.h"
#include "core/settings/PreferencesData.h"

#include <QFontMetrics>
#include <QScrollBar>

RichTextDocumentEditPanel::RichTextDocumentEditPanel(FileTask *fileTask, QWidget *parent)
    : DocumentEditPanel(true, fileTask, new RichTextDocumentEdit(), parent)
    , m_highlighter(new RichTextHighlighter(documentEdit()->document()))
{
    setObjectName(QStringLiteral("richTextDocumentEditPanel"));
}

RichTextDocumentEdit *RichTextDocumentEditPanel::richTextEdit() const
{
    return static_cast<RichTextDocumentEdit *>(documentEdit());
}

void RichTextDocumentEditPanel::setProjectPath(const QString &projectPath)
{
    DocumentEditPanel::setProjectPath(projectPath);
    richTextEdit()->setProjectPath(projectPath);
}

void RichTextDocumentEditPanel::mergeFormatOnWordOrSelection(const QTextCharFormat &format)
{
    richTextEdit()->mergeFormatOnWordOrSelection(format);
}

double RichTextDocumentEditPanel::scrollRatio(int value, int maximum)
{
    return maximum > 0 ? static_cast<double>(value) / maximum : 0.0;
}

void RichTextDocumentEditPanel::requestHtmlPreview()
{
    const QScrollBar *bar = documentEdit()->verticalScrollBar();
    emit SignalBus::get()->richTextHtmlPreviewRequested(filePath(), richTextEdit()->toFileHtml(),
                                                        scrollRatio(bar->value(), bar->maximum()));
}

void RichTextDocumentEditPanel::adjustEditorGeometry()
{
    DocumentEditPanel::adjustEditorGeometry();
    richTextEdit()->positionLinkPopupIfShown();
    update();
}

void RichTextDocumentEditPanel::onEditorSettingsChanged()
{
    DocumentEditPanel::onEditorSettingsChanged();
    m_highlighter->rehighlight();
}

int RichTextDocumentEditPanel::calculateEditorMaxWidth()
{
    const PreferencesData *preferences = PreferencesData::get();
    const QFont font(preferences->editorFont(), preferences->editorTextSize());
    const int letterWidth = QFontMetrics(font).boundingRect(QLatin1Char('A')).width();
    int width = letterWidth * (preferences->editorLineLength() + 4);
    if (preferences->editorShowLineNumber())
        width += documentEdit()->lineNumberAreaWidth();
    return width;
}
