#pragma once

#include "core/markdown/MarkdownTypes.h"

#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QWidget>

class QMouseEvent;
class QTextEdit;
class SvgButton;

// The small popup under the caret of the Markdown editor when the caret
// stands in an image's markup or in a pipe table: one icon button that
// opens the image's settings or the table editing dialog. The editor gives
// it its target and places it; the popup hides itself when its button is
// used, and the editor's next caret move brings it back.
class EditSuggestPopup : public QWidget
{
    Q_OBJECT

public:
    EditSuggestPopup(QTextEdit *editor, QWidget *parent);

    // An image: only the settings button shows.
    void setTargetImage(const QString &docFilePath, const ImageTextSnippet &snippet);
    // A table: only the edit button shows.
    void setTargetTable(const QString &docFilePath, const MarkdownTable &table);
    // The table from start to end (its first and last character in the
    // editor's document), read into rows and cells only when asked for: the
    // place follows the edits made meanwhile.
    void setTargetTableAt(const QString &docFilePath, int start, int end);

    QString docFilePath() const { return m_docFilePath; }
    ImageTextSnippet targetImage() const { return m_image; }
    MarkdownTable targetTable() const;
    SvgButton *btnSettings() const { return m_btnSettings; }
    SvgButton *btnEditing() const { return m_btnEditing; }

signals:
    // The settings button was released over an image: the image settings of
    // that markup are to be edited in the editor.
    void imageSettingsRequested(QString docFilePath, ImageTextSnippet snippet);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onBtnSettingsClicked(QMouseEvent *event);
    void onBtnEditingClicked(QMouseEvent *event);
    void applyCurrentAppearance();
    void applySvgButtonStyle(SvgButton *button);

private:
    SvgButton *makeButton(const QString &objectName, const QString &icon);
    void fitSize();

    QPointer<QTextEdit> m_editor;
    QString m_docFilePath;
    ImageTextSnippet m_image;
    MarkdownTable m_table;
    // Set by setTargetTableAt: the table's characters, selected.
    QTextCursor m_tableRange;
    SvgButton *m_btnSettings = nullptr;
    SvgButton *m_btnEditing = nullptr;
};
