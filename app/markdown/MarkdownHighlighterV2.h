#pragma once

#include "app/markdown/RecentValueShare.h"

#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/FoldingRegion>
#include <KSyntaxHighlighting/State>

#include <QFont>
#include <QHash>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextBlockUserData>
#include <QVector>

// The fenced code block a line leaves open: its fence character, the length
// of its opening run and the opening line's indent in columns. A length of 0:
// no fenced block is open.
struct MarkdownOpenFence {
    QChar marker;
    int length = 0;
    int indent = 0;

    bool isOpen() const { return length > 0; }
    bool operator==(const MarkdownOpenFence &other) const
    {
        return marker == other.marker && length == other.length && indent == other.indent;
    }
    bool operator!=(const MarkdownOpenFence &other) const { return !(*this == other); }
};

// What the highlighter keeps with each highlighted line: the highlighting
// state at the line's end, the folding regions the line leaves open or
// closes from earlier lines and the fenced code block it leaves open.
class TextBlockUserData : public QTextBlockUserData
{
public:
    KSyntaxHighlighting::State state;
    QVector<KSyntaxHighlighting::FoldingRegion> foldingRegions;
    MarkdownOpenFence fence;
};

// Colours the Markdown editor's text with the "Markdown" syntax definition and
// a light or dark theme, gives every line 140 % height and margins of seven
// "#" widths, and hangs the hashes of a heading into the left margin. It is
// created switched off; a switched-off highlighter leaves the lines plain.
// A change of the state at a line's end re-highlights the next line through a
// queued call (by line number), so changes spread down the document one line per event.
// A fenced code block ends as CommonMark (and so the preview) ends it: at a
// line of the opening character only, at least as long as the opening run,
// indented by at most three columns, with nothing but blanks after it. Any
// other line of fence characters inside the block stays code.
class MarkdownHighlighterV2 : public QSyntaxHighlighter, public KSyntaxHighlighting::AbstractHighlighter
{
    Q_OBJECT

public:
    explicit MarkdownHighlighterV2(QTextDocument *document);
    ~MarkdownHighlighterV2() override;

    void setDefinition(const KSyntaxHighlighting::Definition &definition) override;
    void setTheme(const KSyntaxHighlighting::Theme &theme) override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Stops or resumes following the document's changes. A disabled
    // highlighter only clears the lines a change brings; text set while it
    // does not follow stays uncoloured at no cost per line.
    void setFollowingChanges(bool following);

    // The width of "#" in the editor font of the preferences: the unit of the
    // line margins, the heading indent and the editor's maximum width.
    static qreal hashWidth();

    // Gives every line the height and margins of a body line in one document
    // change, without re-highlighting. Line by line, each change of a line's
    // height moves every line below it, which makes a pass over a long
    // document quadratic; after this, the pass writes only heading indents.
    // When every line has the same block format (text just set as plain
    // text), one format is set on all lines instead of being merged into each
    // line's own.
    enum LineFormats { LineFormatsDiffer, SameFormatOnEveryLine };
    void applyBodyLineFormatToAll(LineFormats lineFormats = LineFormatsDiffer);

    // Lines longer than this are left uncoloured (they keep their margins
    // and hand on the state they were given): colouring a line of a megabyte
    // (a picture pasted as a data: address, minified data) holds the window
    // for half a second at each key typed into it.
    static const int LONGEST_COLOURED_LINE = 16384;
    static const int LINE_HEIGHT_PERCENT = 140;
    static const int MARGIN_FACTOR = 7;
    static const int BOLD_WEIGHT = 75;

    // Re-highlights one line without the document reporting a change: its
    // colours, margins and indent change, its text does not, so the editor,
    // its change history and its panel have nothing to compare. The layout
    // and the view follow as usual.
    void rehighlightBlockQuietly(const QTextBlock &block);

    // Sets the line's colours on its layout again, as highlighting it left
    // them, from the state the line before it ended in: for a line whose
    // layout was let go of. Nothing else changes: not the line's state, its
    // margins, the lines below it, the document. A line never highlighted,
    // or a switched-off highlighter, leaves the layout plain.
    void recolourBlock(const QTextBlock &block);

    // Whether the line ends the fenced code block that the lines before it
    // left open, by CommonMark's rule for closing fences.
    static bool closesFence(const QString &line, const MarkdownOpenFence &fence);
    // The fence a line opens, given that the definition found a fenced code
    // block starting on it; not open when the line holds no fence run.
    static MarkdownOpenFence openedFence(const QString &line);
    // The width in columns of the line's leading blanks (a tab reaches the
    // next multiple of four).
    static int leadingColumns(const QString &line);

public slots:
    // Re-highlights the line with this number, when the document still has it.
    void rehighlightBlockNumber(int blockNumber);

protected:
    void highlightBlock(const QString &text) override;
    void applyFormat(int offset, int length, const KSyntaxHighlighting::Format &format) override;
    void applyFolding(int offset, int length, KSyntaxHighlighting::FoldingRegion region) override;

private:
    void applyBlockIndent(bool isHeading, int level);
    QTextCharFormat charFormatFor(const KSyntaxHighlighting::Format &format);
    KSyntaxHighlighting::State stateBefore(const QTextBlock &block) const;
    MarkdownOpenFence fenceBefore(const QTextBlock &block) const;
    // The text the definition reads for a line: the line itself, except
    // that inside an open fenced block a line of fence characters that does
    // not close it by CommonMark's rule is read as blanks, so that the
    // definition neither ends the block there nor opens another.
    static QString definitionText(const QString &text, const MarkdownOpenFence &fenceBefore);
    // The id of the folding region the definition opens at a code fence,
    // learnt once per definition.
    quint16 fenceRegionId();

    // The folding regions collected for the line being highlighted.
    QVector<KSyntaxHighlighting::FoldingRegion> m_foldingRegions;
    // The state a line of body text ends in: the definition's outermost
    // context, outside code blocks, HTML and every construct that runs over
    // several lines. Learnt once per definition.
    const KSyntaxHighlighting::State &bodyTextState();
    KSyntaxHighlighting::State m_bodyTextState;
    bool m_bodyTextStateKnown = false;
    quint16 m_fenceRegionId = 0;
    bool m_fenceRegionIdKnown = false;
    // While the fence region is learnt: the regions the probe reports.
    QVector<KSyntaxHighlighting::FoldingRegion> *m_probedRegions = nullptr;
    // The body text state is being learnt: no format or folding is applied.
    bool m_probing = false;
    bool m_enabled = false;
    bool m_followingChanges = true;
    // A line is being highlighted; its formats are set when that is done.
    bool m_highlighting = false;
    // The formats per character of a line being coloured again, or null.
    QVector<QTextCharFormat> *m_recolouring = nullptr;
    // One character format per format of the definition in the current
    // theme, shared by every range that uses it (a format built per range
    // costs memory with every coloured word of a long document).
    QHash<quint16, QTextCharFormat> m_charFormats;
    // The states and folding lists lines ended with lately. A line whose
    // state or list equals one of them holds that one: a long document ends
    // its lines in a handful of distinct states, and a copy of its own per
    // line costs memory with every line.
    RecentValueShare<KSyntaxHighlighting::State> m_sharedStates;
    RecentValueShare<QVector<KSyntaxHighlighting::FoldingRegion>> m_sharedFoldingRegions;
};
