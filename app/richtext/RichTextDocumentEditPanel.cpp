/*
 * Joins the rich-text editor to its toolbar, highlighter and file notice inside the general
 * document panel. The constructor builds the parts and fills the toolbar from the editor before
 * connecting it. After that the panel mostly reacts: its overrides for geometry, settings, project
 * path and loaded content let the base class act first, then bring the rich-text parts into line.
 * After each load it compares the file's form with the editor's and shows or hides the notice.
 */
#include "app/richtext/RichTextDocumentEditPanel.h"

#include "app/richtext/RichTextDocumentEdit.h"
#include "app/richtext/RichTextHighlighter.h"
#include "app/richtext/toolbar/RichTextToolbar.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/NoticeLabel.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

RichTextDocumentEditPanel::RichTextDocumentEditPanel(FileTask *fileTask, QWidget *parent)
    : DocumentEditPanel(true, fileTask, new RichTextDocumentEdit(), parent)
    , m_toolbar(new RichTextToolbar(this))
    , m_highlighter(new RichTextHighlighter(documentEdit()->document()))
{
    setObjectName(QStringLiteral("richTextDocumentEditPanel"));
    setToolbarEditorFont();
    // Index 0 puts the toolbar above what the base class has already laid out.
    if (auto *mainLayout = qobject_cast<QVBoxLayout *>(layout()))
        mainLayout->insertWidget(0, m_toolbar, 0);
    handleFontChange(richTextEdit()->font());
    m_toolbar->setTextColor(richTextEdit()->textColor());
    m_toolbar->setTextBackground(richTextEdit()->textBackgroundColor());
    handleAlignmentChange(richTextEdit()->alignment());
    // Comes last, so filling in the toolbar above happens before any connection made here exists.
    connectToolbar();
}

void RichTextDocumentEditPanel::setToolbarEditorFont()
{
    const PreferencesData *preferences = PreferencesData::get();
    m_toolbar->setFont(QFont(preferences->editorFont(), preferences->editorTextSize()));
}

void RichTextDocumentEditPanel::paintEvent(QPaintEvent *event)
{
    // Calls QWidget directly, so painting done by the panel base, if any, is bypassed.
    QWidget::paintEvent(event);
}

RichTextDocumentEdit *RichTextDocumentEditPanel::richTextEdit() const
{
    // The cast holds because the constructor hands the base a RichTextDocumentEdit.
    return static_cast<RichTextDocumentEdit *>(documentEdit());
}

void RichTextDocumentEditPanel::setProjectPath(const QString &projectPath)
{
    DocumentEditPanel::setProjectPath(projectPath);
    // The editor needs the path itself: it is one of the two roots that mayReadFile() allows.
    richTextEdit()->setProjectPath(projectPath);
}

void RichTextDocumentEditPanel::mergeFormatOnWordOrSelection(const QTextCharFormat &format)
{
    richTextEdit()->mergeFormatOnWordOrSelection(format);
}

double RichTextDocumentEditPanel::scrollRatio(int value, int maximum)
{
    // A value of 150 out of 600 gives 0.25; the test avoids dividing by zero when there is nothing
    // to scroll.
    return maximum > 0 ? static_cast<double>(value) / maximum : 0.0;
}

void RichTextDocumentEditPanel::requestHtmlPreview()
{
    const QScrollBar *bar = documentEdit()->verticalScrollBar();
    // Sends editorHtml() rather than toFileHtml(), so the preview gets the editor's form even
    // while an unedited file would be written back as it was read.
    emit SignalBus::get()->richTextHtmlPreviewRequested(filePath(), richTextEdit()->editorHtml(),
                                                        scrollRatio(bar->value(), bar->maximum()));
}

void RichTextDocumentEditPanel::adjustEditorGeometry()
{
    DocumentEditPanel::adjustEditorGeometry();
    // The popup is placed only after the base has settled the geometry it is positioned against.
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
    // With an "A" 10 pixels wide and lines of 80 letters this is 10 * 84 = 840, four letters being
    // spare room.
    int width = letterWidth * (preferences->editorLineLength() + 4);
    if (preferences->editorShowLineNumber())
        width += documentEdit()->lineNumberAreaWidth();
    return width;
}

void RichTextDocumentEditPanel::afterFileContentLoaded()
{
    DocumentEditPanel::afterFileContentLoaded();
    // Must follow the base call, since the notice judges the HTML the editor has just read.
    showFileFormNotice();
}

void RichTextDocumentEditPanel::showFileFormNotice()
{
    const RichTextDocumentEdit *edit = richTextEdit();
    // A new, empty document has nothing to keep.
    if (edit->keepsFileForm() || edit->toFileHtml().isEmpty()) {
        // A notice left from an earlier load is hidden, not deleted, and is used again when next
        // needed.
        if (m_fileFormNotice)
            m_fileFormNotice->hide();
        return;
    }
    const bool cutShort = edit->readHtmlCutShort();
    QtLog::warning() << "RichTextDocumentEditPanel - not in the editor's form"
                     << (cutShort ? " (cut short)" : "") << ", left as it is until edited: " << filePath();
    // Created on first need and placed right under the toolbar; later loads only change its text.
    if (!m_fileFormNotice) {
        m_fileFormNotice = NoticeLabel::create(this, QStringLiteral("richTextFileFormNotice"));
        if (auto *mainLayout = qobject_cast<QVBoxLayout *>(layout()))
            mainLayout->insertWidget(mainLayout->indexOf(m_toolbar) + 1, m_fileFormNotice, 0);
    }
    // The message is rich text, so a file name with "&" or "<" is escaped to show as written.
    const QString name = FileUtils::shortenHomeDir(filePath()).toHtmlEscaped();
    m_fileFormNotice->setText(
        cutShort ? tr("The file \"<em>%1</em>\" seems cut short: it stops before the end of its page. It is shown "
                      "as far as it goes and left as it is on disk; only a change you make saves it, in the "
                      "editor's form.")
                       .arg(name)
                 : tr("The file \"<em>%1</em>\" is not in the form this editor writes, which cannot keep it as "
                      "it is. It is left as it is on disk; only a change you make saves it, in the editor's form.")
                       .arg(name));
    m_fileFormNotice->show();
}
