#pragma once

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Format>

#include <QHash>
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

    void setDefinition(const KSyntaxHighlighting::Definition &def) override;
    void setTheme(const KSyntaxHighlighting::Theme &theme) override;

protected:
    void applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format) override;

private:
    // The opening tag of each format met so far, empty for a format without
    // any style; made once per format while the theme stays.
    const QString &openingTag(const KSyntaxHighlighting::Format &format);

    QString m_out;
    QStringView m_currentLine;
    QHash<quint16, QString> m_openingTags;
};
