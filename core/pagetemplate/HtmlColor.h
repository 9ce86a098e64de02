#pragma once

#include <QString>

// An RGB colour whose components always stay within 0 to 255.
class HtmlColor
{
public:
    HtmlColor(int red, int green, int blue);
    // Reads the first "#rrggbb" found anywhere in the text; black when none.
    explicit HtmlColor(const QString &text);

    int red() const { return m_red; }
    int green() const { return m_green; }
    int blue() const { return m_blue; }
    void setRed(int value) { m_red = checkRange(value); }
    void setGreen(int value) { m_green = checkRange(value); }
    void setBlue(int value) { m_blue = checkRange(value); }

    QString toHex() const;
    static QString componentToHex(int component);
    static int checkRange(int value);

private:
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
};
