#pragma once

#include <QString>

// One tab of an output page: its label, its key (unique within a model), the
// resource path of its icon, and whether the tab bar cuts it off.
class OpenTabItem
{
public:
    OpenTabItem() = default;
    OpenTabItem(const QString &itemText, const QString &itemValue, const QString &itemIconFile);

    QString itemText() const { return m_itemText; }
    void setItemText(const QString &itemText) { m_itemText = itemText; }
    QString itemValue() const { return m_itemValue; }
    void setItemValue(const QString &itemValue) { m_itemValue = itemValue; }
    QString itemIconFile() const { return m_itemIconFile; }
    void setItemIconFile(const QString &itemIconFile) { m_itemIconFile = itemIconFile; }
    bool itemClipped() const { return m_itemClipped; }
    void setItemClipped(bool itemClipped) { m_itemClipped = itemClipped; }

    bool isValid() const { return !m_itemText.isEmpty() && !m_itemValue.isEmpty(); }

private:
    QString m_itemText;
    QString m_itemValue;
    QString m_itemIconFile;
    bool m_itemClipped = false;
};
