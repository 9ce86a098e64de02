#pragma once

#include <QString>

// The three switches of the site designer's toolbar, shared by every page
// that one local server serves.
class ToolbarState
{
public:
    bool isDesigning() const { return m_designing; }
    void setDesigning(bool designing) { m_designing = designing; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { m_editing = editing; }
    bool isStyling() const { return m_styling; }
    void setStyling(bool styling) { m_styling = styling; }

    // Compact JSON {"designing", "editing", "styling"}.
    QString toJson() const;
    // Each switch is false when missing or not a boolean; malformed text
    // gives all false.
    static ToolbarState fromJson(const QString &json);

private:
    bool m_designing = false;
    bool m_editing = false;
    bool m_styling = false;
};
