/*
 * Converts between HTML text and a QTextDocument while remembering traits of the text that Qt's
 * own writer would lose. load() records the body font, whether line heights occur and where two
 * line breaks stand, then lets Qt parse the text and takes the body font off the characters that
 * inherited it. save() works on a clone and applies the recorded traits to what Qt writes. The
 * members describe the text loaded last, so save() belongs after the load() of the same file;
 * before any load all flags are false.
 */
#include "app/richtext/RichTextFileFormat.h"

#include <QRegularExpression>
#include <QScopedPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// readBodyFont() collects these properties and stripBodyFontProperties() compares them, so a
// property added here takes part in both. Qt 5 can keep the family under either of two keys, hence
// both are listed.
const QList<int> &richTextBodyFontProperties()
{
    static const QList<int> properties = {QTextFormat::FontFamily, QTextFormat::FontFamilies,
                                          QTextFormat::FontPointSize, QTextFormat::FontPixelSize,
                                          QTextFormat::FontWeight, QTextFormat::FontItalic};
    return properties;
}

} // namespace

void RichTextFileFormat::load(QTextDocument *document, const QString &html)
{
    // Has to run before stripInheritedBodyFont(), which compares against the m_bodyFont set here.
    readBodyFont(html);
    // One occurrence in any letter case is enough to keep the line heights of all paragraphs on
    // save.
    m_keepLineHeights = html.contains(QLatin1String("line-height"), Qt::CaseInsensitive);
    // Matches only when the line feed stands directly before the tag; a space between the two
    // counts as no line break.
    static const QRegularExpression bodyEndPattern(QStringLiteral("\\n</body>"),
                                                   QRegularExpression::CaseInsensitiveOption);
    m_newlineBeforeBodyEnd = bodyEndPattern.match(html).hasMatch();
    m_trailingNewline = html.endsWith(QLatin1Char('\n'));

    document->setHtml(html);
    if (m_hasBodyFont)
        stripInheritedBodyFont(document);
}

QString RichTextFileFormat::save(const QTextDocument *document) const
{
    // The changes below must not reach the document on screen. The clone has no parent, so the
    // scoped pointer is what deletes it.
    QScopedPointer<QTextDocument> copy(document->clone());
    if (!m_keepLineHeights) {
        for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
            QTextBlockFormat format = block.blockFormat();
            if (!format.hasProperty(QTextFormat::LineHeight) && !format.hasProperty(QTextFormat::LineHeightType))
                continue;
            format.clearProperty(QTextFormat::LineHeight);
            format.clearProperty(QTextFormat::LineHeightType);
            // Setting replaces the whole block format. Merging would leave the two cleared
            // properties in place, since a merge can only add or overwrite.
            QTextCursor(block).setBlockFormat(format);
        }
    }
    // toHtml() writes the document's default font into the style of the body tag, so the font read
    // from the file has to be the default while the HTML is made.
    if (m_hasBodyFont)
        copy->setDefaultFont(m_bodyFont.font());

    QString html = mergeRepeatedStyles(copy->toHtml());
    if (m_newlineBeforeBodyEnd) {
        // The check for an index above zero covers both a missing tag (-1) and a tag at the very
        // start, where there is no character before it to look at.
        const int bodyEnd = html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
        if (bodyEnd > 0 && html.at(bodyEnd - 1) != QLatin1Char('\n'))
            html.insert(bodyEnd, QLatin1Char('\n'));
    }
    // Adds only a missing line feed; one that is already there is not doubled.
    if (m_trailingNewline && !html.endsWith(QLatin1Char('\n')))
        html.append(QLatin1Char('\n'));
    return html;
}

// Copies the text between matching tags unchanged and rebuilds each matching tag. A li tag with
// style="a:1" followed by style="b:2;" comes out with the single attribute style="a:1; b:2;". Tags
// with one style attribute do not match and stay as they are.
QString RichTextFileFormat::mergeRepeatedStyles(const QString &html)
{
    // Qt writes a list item's own character format as a style of its own
    // before the item's block style: one tag, two style attributes, which
    // is no valid HTML. One attribute holds both, in the same order.
    static const QRegularExpression repeated(
        QStringLiteral("<[A-Za-z][^<>]*\\sstyle=\"[^\"]*\"[^<>]*\\sstyle=\"[^\"]*\"[^<>]*>"));
    static const QRegularExpression style(QStringLiteral("\\sstyle=\"([^\"]*)\""));
    QRegularExpressionMatchIterator tags = repeated.globalMatch(html);
    if (!tags.hasNext())
        return html;
    QString merged;
    int copied = 0;
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        merged += html.midRef(copied, tag.capturedStart() - copied);
        const QString text = tag.captured(0);
        QStringList declarations;
        QString rest;
        int from = 0;
        int first = -1;
        QRegularExpressionMatchIterator styles = style.globalMatch(text);
        while (styles.hasNext()) {
            const QRegularExpressionMatch attribute = styles.next();
            QString declaration = attribute.captured(1).trimmed();
            // Without the closing semicolon, joining "a:1" and "b:2" with a space would give one
            // broken declaration.
            if (!declaration.isEmpty() && !declaration.endsWith(QLatin1Char(';')))
                declaration += QLatin1Char(';');
            if (!declaration.isEmpty())
                declarations << declaration;
            rest += text.midRef(from, attribute.capturedStart() - from);
            // The offset counts in rest, where the style attributes are already left out, not in
            // text. The merged attribute goes in where the first one stood.
            if (first < 0)
                first = rest.size();
            from = attribute.capturedEnd();
        }
        rest += text.midRef(from);
        // If all the attributes were empty, one empty style attribute remains.
        rest.insert(first, QStringLiteral(" style=\"%1\"").arg(declarations.join(QLatin1Char(' '))));
        merged += rest;
        copied = tag.capturedEnd();
    }
    merged += html.midRef(copied);
    return merged;
}

// Clears the result of an earlier load first, so HTML without a body tag ends with no body font.
void RichTextFileFormat::readBodyFont(const QString &html)
{
    m_bodyFont = QTextCharFormat();
    m_hasBodyFont = false;
    static const QRegularExpression bodyPattern(QStringLiteral("<body\\b[^>]*>"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = bodyPattern.match(html);
    if (!match.hasMatch())
        return;
    // Qt's own parser reads the body's style: one character inherits it.
    QTextDocument probe;
    probe.setHtml(match.captured(0) + QStringLiteral("x</body>"));
    QTextCursor cursor(&probe);
    // charFormat() describes the character before the cursor, so the cursor steps over the "x".
    cursor.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat inherited = cursor.charFormat();
    for (int property : richTextBodyFontProperties()) {
        if (inherited.hasProperty(property))
            m_bodyFont.setProperty(property, inherited.property(property));
    }
    // A body tag without font styles gives an empty format and counts as no body font; load() and
    // save() then leave fonts alone.
    m_hasBodyFont = !m_bodyFont.properties().isEmpty();
}

// Clears a property only where its value equals the body's. With a body of Arial 10 pt, a
// character in Arial 12 pt loses the family and keeps the size.
void RichTextFileFormat::stripBodyFontProperties(QTextCharFormat &format) const
{
    for (int property : richTextBodyFontProperties()) {
        if (format.hasProperty(property) && m_bodyFont.hasProperty(property)
            && format.property(property) == m_bodyFont.property(property))
            format.clearProperty(property);
    }
}

// Works in two passes: it first collects the new formats, then applies them. Changing formats
// during the walk could split or join the fragments that the iterator stands on.
void RichTextFileFormat::stripInheritedBodyFont(QTextDocument *document) const
{
    struct Change
    {
        // Document positions; they stay valid through the second pass because only formats change,
        // not the text. A block change uses the same position for both ends.
        int from;
        int to;
        QTextCharFormat format;
    };
    QList<Change> blockChanges;
    QList<Change> fragmentChanges;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextCharFormat blockCharFormat = block.charFormat();
        stripBodyFontProperties(blockCharFormat);
        if (blockCharFormat != block.charFormat())
            blockChanges.append({block.position(), block.position(), blockCharFormat});
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            stripBodyFontProperties(format);
            if (format != fragment.charFormat())
                fragmentChanges.append({fragment.position(), fragment.position() + fragment.length(), format});
        }
    }
    if (blockChanges.isEmpty() && fragmentChanges.isEmpty())
        return;

    // Part of reading the file: not an edit to undo, and no modification.
    const bool undoEnabled = document->isUndoRedoEnabled();
    // Switching undo off also clears the undo stack, which is harmless only because the document
    // has just been loaded.
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    for (const Change &change : qAsConst(blockChanges)) {
        cursor.setPosition(change.from);
        cursor.setBlockCharFormat(change.format);
    }
    for (const Change &change : qAsConst(fragmentChanges)) {
        cursor.setPosition(change.from);
        cursor.setPosition(change.to, QTextCursor::KeepAnchor);
        // Replaces the format instead of merging it, so that the cleared properties really go.
        cursor.setCharFormat(change.format);
    }
    document->setUndoRedoEnabled(undoEnabled);
    document->setModified(false);
}
