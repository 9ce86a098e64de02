#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// How each line of a document's file ends: LF, CR LF or a lone CR (which
// CommonMark counts as a line ending too). The editor holds the text with
// every line ending as a line feed; a save puts each line's own ending back,
// so a line the writer did not touch keeps its bytes, in a document of mixed
// endings too, and one that ends in CR alone stays so.
//
// The characters the editor takes for a line or paragraph break of its own
// (U+2028, U+2029, and U+FDD0 and U+FDD1, with which it marks frames) cannot
// stand in its text as they are: they count as line endings too, and are
// put back where they stood. A new line never gets one of them.
class LineEndings
{
public:
    enum Kind : char {
        Lf = 'n',
        CrLf = 'R',
        Cr = 'r',
        LineSeparator = 'L',
        ParagraphSeparator = 'P',
        FrameStart = '[',
        FrameEnd = ']',
    };

    // A file with no line ending yet: new lines end with LF.
    LineEndings() = default;
    // Every line ends the same way.
    explicit LineEndings(Kind kind) : m_kind(kind) {}

    // The endings of the lines of text in the file's bytes (CR and LF are
    // single bytes in UTF-8 and in every ASCII-compatible encoding).
    static LineEndings scan(const QByteArray &bytes);
    // The same, a piece of the file at a time.
    class Scanner
    {
    public:
        void feed(const char *data, int size);
        LineEndings result() const;

    private:
        QByteArray m_kinds;
        bool m_pendingCr = false;
        // The first bytes of a separator's UTF-8 form, cut by the end of a
        // piece.
        QByteArray m_partial;
    };

    // Every line ending of text as a line feed.
    static QString unified(QString text);
    // Whether the kind is one of the editor's own separators.
    static bool isSeparator(Kind kind);

    // Whether every line ends the same way (or none ends at all): no record
    // of each line's ending is kept.
    bool isUniform() const { return m_mixed.isEmpty(); }
    // The ending of every line of a uniform file; of a mixed one, the ending
    // most of its lines have.
    Kind mainKind() const { return m_kind; }
    // The ending of the line at the index (the count of line feeds before it
    // in the unified text).
    Kind kindAt(int line) const;

    // The unified text with each line's ending put back.
    QString applied(const QString &text) const;
    // The endings of newText, an edit of oldText whose lines end as these
    // do: lines kept from oldText keep their endings, and so does a line
    // moved elsewhere; where lines were joined or replaced, the last one
    // keeps the ending of the last line it replaces (a joined line keeps
    // the ending that survives the join); a line added beside them takes
    // the ending of its neighbour in the edit, and a line added alone the
    // one of the line before it (never a separator: the file's main
    // ending then). The result keeps a record of each line's ending
    // wherever these did, so an edit back gives the old endings again.
    LineEndings adaptedTo(const QString &oldText, const QString &newText) const;

    bool operator==(const LineEndings &other) const { return m_kind == other.m_kind && m_mixed == other.m_mixed; }
    bool operator!=(const LineEndings &other) const { return !(*this == other); }

private:
    static LineEndings fromKinds(const QByteArray &kinds, bool keepRecord = false);

    Kind m_kind = Lf;
    // Of a file of mixed endings, each line's ending in order; empty
    // otherwise.
    QByteArray m_mixed;
};

Q_DECLARE_METATYPE(LineEndings)
