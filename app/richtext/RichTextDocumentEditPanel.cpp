#include "app/richtext/RichTextDocumentEditPanel.h"

#include "app/richtext/RichTextDocumentEdit.h"
#include "app/richtext/RichTextHighlighter.h"
#include "app/richtext/toolbar/RichTextToolbar.h"
#include "app/shell/SignalBus.h"
#include "core/settings/PreferencesData.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QVBoxLayout>

RichTextDocumentEditPanel::RichTextDocumentEditPanel(FileTask *fileTask, QWidget *parent)
    : DocumentEditPanel(true, fileTask, new RichTextDocumentEdit(), parent)
    , m_toolbar(new RichTextToolbar(this))
    , m_highlighter(new RichTextHighlighter(documentEdit()->document()))
{
    setObjectName(QStringLiteral("richTextDocumentEditPanel"));
    setToolbarEditorFont();
    if (auto *mainLayout = qobject_cast<QVBoxLayout *>(layout()))
        mainLayout->insertWidget(0, m_toolbar, 0);
    handleFontChange(richTextEdit()->font());
    m_toolbar->setTextColor(richTextEdit()->textColor());
    m_toolbar->setTextBackground(richTextEdit()->textBackgroundColor());
    handleAlignmentChange(richTextEdit()->alignment());
    connectToolbar();
}

void RichTextDocumentEditPanel::setToolbarEditorFont()
{
    const PreferencesData *preferences = PreferencesData::get();
    m_toolbar->setFont(QFont(preferences->editorFont(), preferences->editorTextSize()));
}

void RichTextDocumentEditPanel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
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
    setToolbarEditorFont();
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
