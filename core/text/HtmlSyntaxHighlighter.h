#pragma once

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Format>

#include <QString>
#include <QStringView>

// Turns code into an HTML fragment with inline styles: one outer span in the
// theme's normal text colour, one styled span per formatted token, and a line
// feed after every line. Set the theme and the definition before highlightText.
class HtmlSyntaxHighlighter : public KSyntaxHighlighting::AbstractHighlighter
{
public:
    HtmlSyntaxHighlighter() = default;

    QString highlightText(const QString &code);

protected:
    void applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format) override;

private:
    QString m_out;
    QStringView m_currentLine;
};
