#pragma once

#include "DocumentEditTestSupport.h"
#include "QuestionBarTestSupport.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFileItem.h"
#include "app/editing/history/TextChangeHistory.h"
#include "core/files/FileUtils.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>

// A document panel around the recording editor (plain text for Markdown,
// rich text otherwise): what the real panels add (highlighting, the preview
// request, their widest editor) is not needed to see the panel's own work.
class TestDocumentPanel : public DocumentEditPanel
{
public:
    explicit TestDocumentPanel(bool richText, FileTask *fileTask, QWidget *parent = nullptr)
        : DocumentEditPanel(richText, fileTask, makeEditor(richText), parent)
    {
    }

    int previews = 0;
    int maxWidth = 600;

    void requestHtmlPreview() override { ++previews; }

    // Opens the file as the workspace does.
    void open(const QString &path)
    {
        setFileItem(OpenFileItem(QFileInfo(path).fileName(), path, QString()));
    }
    // Types text at the end, as keystrokes would change the document.
    void typeAtEnd(const QString &text)
    {
        QTextCursor cursor(documentEdit()->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }

protected:
    int calculateEditorMaxWidth() override { return maxWidth; }

private:
    static DocumentEdit *makeEditor(bool richText)
    {
        auto *editor = new RecordingEdit;
        editor->setAcceptRichText(richText);
        return editor;
    }
};

namespace DocumentPanelTest {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file's text, with the byte-order mark the file task writes left out.
inline QByteArray textBytes(const QString &path)
{
    QByteArray bytes = readBytes(path);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return bytes;
}

} // namespace DocumentPanelTest

