#pragma once

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"

#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

// A DocumentEdit that records every format-specific call instead of changing
// the text, so tests see which operation a key, a menu command, a paste or a
// drop reached. headingLevel() answers what the test sets.
class RecordingEdit : public DocumentEdit
{
public:
    // Plain text unless asked otherwise, as the Markdown editor.
    explicit RecordingEdit(QWidget *parent = nullptr)
        : DocumentEdit(parent)
    {
        setAcceptRichText(false);
    }
    using DocumentEdit::dropEvent;

    QStringList calls;
    int level = 0;

protected:
    void insertTable() override { calls << QStringLiteral("insertTable"); }
    void insertHorizontalRule() override { calls << QStringLiteral("insertHorizontalRule"); }
    void insertCodeBlock() override { calls << QStringLiteral("insertCodeBlock"); }
    int headingLevel() override { return level; }
    void switchHeading(int newLevel) override { calls << QStringLiteral("switchHeading(%1)").arg(newLevel); }
    void switchBoldOrItalic(bool bold) override
    {
        calls << (bold ? QStringLiteral("bold") : QStringLiteral("italic"));
    }
    void switchStrikeout() override { calls << QStringLiteral("strikeout"); }
    void requestInsertingLink() override { calls << QStringLiteral("link"); }
    void handleUnderlineText() override { calls << QStringLiteral("underline"); }
    void handleOrderedList() override { calls << QStringLiteral("orderedList"); }
    void insertImage(const QString &alt, const QString &path) override
    {
        calls << QStringLiteral("insertImage(%1|%2)").arg(alt, path);
    }
    void insertFileLinks(const QStringList &fileNames) override
    {
        calls << QStringLiteral("insertFileLinks(%1)").arg(fileNames.join(QLatin1Char('|')));
    }
};

// Stand-ins for the popup and toolbar, recording what the editor asks of them.
class RecordingPopup : public AbstractImageThumbnailsPopup
{
public:
    using AbstractImageThumbnailsPopup::AbstractImageThumbnailsPopup;
    QStringList calls;
    bool dragged = false;

    void clearImagePaths() override { calls << QStringLiteral("clear"); }
    void addImagePaths(const QString &, const QString &, const QStringList &paths) override
    {
        calls << QStringLiteral("add(%1)").arg(paths.join(QLatin1Char('|')));
    }
    bool beingDragged() const override { return dragged; }
};

class RecordingToolbar : public AbstractQuickInsertingToolbar
{
public:
    using AbstractQuickInsertingToolbar::AbstractQuickInsertingToolbar;
    int arrowAtTop = -1;
    void setArrowAtTop(bool atTop) override { arrowAtTop = atTop ? 1 : 0; }
};

// Puts the text into the editor with the selection from anchor to position
// (the caret alone when they are equal).
inline void setTextAndCursor(DocumentEdit &edit, const QString &text, int anchor, int position)
{
    edit.setPlainText(text);
    QTextCursor cursor(edit.document());
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
}
