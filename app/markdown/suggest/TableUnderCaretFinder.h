#pragma once

#include "core/markdown/MarkdownTypes.h"

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTextCursor>
#include <QVector>

class QTextDocument;

// Where the pipe table under the caret of a Markdown editor lies, cheaply
// enough to ask after every caret move in a document of megabytes.
//
// A table row holds a "|", so only the run of adjacent lines holding one
// around the caret is read, and nothing at all when the caret's line holds
// none. What the run held is kept, its places following the edits, until an
// edit touches the run: an edit inside the body rows of one table whose
// lines are all still rows of that table is checked on those lines alone
// (with the table's header and delimiter rows above them); any other edit in
// the run or next to it makes the next question read the run again.
class TableUnderCaretFinder : public QObject
{
public:
    explicit TableUnderCaretFinder(QTextDocument *document, QObject *parent = nullptr);

    QTextDocument *document() const { return m_document; }

    // The first and last character (document positions) of the table under
    // the position: a position right after a table's last character still
    // stands in it. -1, -1 when there is none.
    QPair<int, int> find(int position);

    // The table, with its rows and cells in document positions, that the
    // lines from the one of first to the one of last hold and that encloses
    // position (as find() encloses); a table of -1, -1 when there is none.
    static MarkdownTable readTable(const QTextDocument *document, int first, int last, int position);

private:
    struct Span
    {
        QTextCursor start; // at the first character
        QTextCursor end;   // right after the last character
    };

    void onContentsChange(int position, int removed, int added);
    // Reads the run of "|" lines around the line holding position.
    void readRun(int position);
    // Whether the edits since the run was read leave its tables as they were.
    bool damageKeepsTables();
    QTextCursor trackedAt(int position) const;

    QPointer<QTextDocument> m_document;
    bool m_valid = false;
    QTextCursor m_runStart; // at the start of the run's first line
    QTextCursor m_runEnd;   // at the end of its last line
    QVector<Span> m_tables;
    // The document's revision when the run was read or last checked.
    int m_revision = 0;
    // The document's revision at the last change heard of.
    int m_seenRevision = 0;
    bool m_damaged = false;
    QTextCursor m_damageStart;
    QTextCursor m_damageEnd;
};
