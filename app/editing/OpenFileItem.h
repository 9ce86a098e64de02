#pragma once

#include <QString>

// The record of one open document: its tab text and icon, its full path (the
// item's key, or WELCOME_PAGE for the welcome tab), whether it is the document
// being edited, and the cursor, selection and scroll position kept for it.
class OpenFileItem
{
public:
    // The pseudo path of the welcome tab.
    static const QString WELCOME_PAGE;

    OpenFileItem() = default;
    OpenFileItem(const QString &text, const QString &value, const QString &iconFile);

    QString itemText() const { return m_itemText; }
    void setItemText(const QString &text) { m_itemText = text; }
    QString itemValue() const { return m_itemValue; }
    void setItemValue(const QString &value) { m_itemValue = value; }
    QString itemIconFile() const { return m_itemIconFile; }
    void setItemIconFile(const QString &iconFile) { m_itemIconFile = iconFile; }
    bool editing() const { return m_editing; }
    void setEditing(bool editing) { m_editing = editing; }
    int cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(int position) { m_cursorPosition = position; }
    int selectionStart() const { return m_selectionStart; }
    void setSelectionStart(int position) { m_selectionStart = position; }
    int selectionEnd() const { return m_selectionEnd; }
    void setSelectionEnd(int position) { m_selectionEnd = position; }
    int scrollContentY() const { return m_scrollContentY; }
    void setScrollContentY(int y) { m_scrollContentY = y; }

    bool isValid() const { return !m_itemText.isEmpty() && !m_itemValue.isEmpty(); }
    bool isWelcomePage() const { return m_itemValue == WELCOME_PAGE; }

private:
    QString m_itemText;
    QString m_itemValue;
    QString m_itemIconFile;
    bool m_editing = false;
    int m_cursorPosition = 0;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    int m_scrollContentY = 0;
};
