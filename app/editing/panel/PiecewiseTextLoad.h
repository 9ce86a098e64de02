#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTextEdit;

// Puts the rest of a long plain text into an editor that already holds its
// first piece, a few pieces per tick of a timer, so that the window paints
// and the event loop keeps running while a long document is being opened.
//
// Every piece ends right after a line feed (or at the end of the text), so a
// "\r\n" pair is never split and the blocks come out as a single
// setPlainText() of the whole text makes them. The pieces are appended at the
// document's end with the undo stack off; a caret at the end stays where it
// was. The owner stops the load when the editor gets another text and may
// finish it at once, before anything reads or changes the text.
class PiecewiseTextLoad : public QObject
{
    Q_OBJECT

public:
    // Characters of the first piece, set in one go; the pieces appended
    // after it, while the slice of a tick lasts, are a quarter of that.
    static constexpr int DEFAULT_PIECE_CHARS = 32 * 1024;
    static constexpr int APPENDED_PIECE_SHARE = 4;
    // The longest a tick appends before it lets the events in.
    static constexpr int SLICE_MS = 8;
    // The first tick waits this long for the window to paint the first
    // piece; a paint seen earlier starts it at once (hurry()).
    static constexpr int FIRST_SLICE_DELAY_MS = 100;

    explicit PiecewiseTextLoad(QObject *parent = nullptr);

    // Where a piece of text that starts at from ends: right after the last
    // line feed within pieceChars characters, else right after the next line
    // feed, else at the end of the text.
    static int pieceEnd(const QString &text, int from, int pieceChars);

    void setPieceChars(int chars) { m_pieceChars = qMax(1, chars); }
    int pieceChars() const { return m_pieceChars; }

    // Starts appending text from position from on to the editor's document.
    void start(QTextEdit *edit, const QString &text, int from);
    // Pieces are still to come.
    bool isRunning() const { return !m_edit.isNull() && m_next < m_text.size(); }
    // The number of characters of the text that are in the editor.
    int loadedChars() const { return m_next; }
    // A piece is being appended right now.
    bool isAppending() const { return m_appending; }
    // Appends everything that is left, at once; emits finished().
    void finish();
    // Drops what is left; emits nothing.
    void stop();
    // The first piece has been painted: the next ones follow at once.
    void hurry();

signals:
    // The last piece is in the editor.
    void finished();

private:
    void appendSlice();
    // Appends the text up to end; false when the editor is gone.
    bool appendUpTo(int end);

    QPointer<QTextEdit> m_edit;
    QString m_text;
    int m_next = 0;
    int m_pieceChars = DEFAULT_PIECE_CHARS;
    bool m_appending = false;
    QTimer m_timer;
};
