#include "app/editing/panel/PiecewiseTextLoad.h"

#include "utils/QtLog.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

PiecewiseTextLoad::PiecewiseTextLoad(QObject *parent)
    : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &PiecewiseTextLoad::appendSlice);
}

int PiecewiseTextLoad::pieceEnd(const QString &text, int from, int pieceChars)
{
    const int size = text.size();
    if (from >= size)
        return size;
    if (size - from <= pieceChars)
        return size;
    const int lastFeed = text.lastIndexOf(QLatin1Char('\n'), from + pieceChars - 1);
    if (lastFeed >= from)
        return lastFeed + 1;
    // One line longer than a piece goes in whole.
    const int nextFeed = text.indexOf(QLatin1Char('\n'), from + pieceChars);
    return nextFeed < 0 ? size : nextFeed + 1;
}

void PiecewiseTextLoad::start(QTextEdit *edit, const QString &text, int from)
{
    m_edit = edit;
    m_text = text;
    m_next = qBound(0, from, text.size());
    if (isRunning())
        m_timer.start(FIRST_SLICE_DELAY_MS);
}

void PiecewiseTextLoad::hurry()
{
    // A zero interval: the next slice waits only for the events that came
    // meanwhile (painting, input).
    if (isRunning() && m_timer.interval() != 0)
        m_timer.start(0);
}

void PiecewiseTextLoad::stop()
{
    m_timer.stop();
    m_edit = nullptr;
    m_text = QString();
    m_next = 0;
}

void PiecewiseTextLoad::finish()
{
    if (!isRunning() || m_appending)
        return;
    m_timer.stop();
    if (appendUpTo(m_text.size())) {
        stop();
        emit finished();
    }
}

void PiecewiseTextLoad::appendSlice()
{
    if (!isRunning()) {
        stop();
        return;
    }
    m_timer.setInterval(0);
    // Smaller pieces than the first: a piece is never cut short, so the
    // slice ends at most one piece late; the last one's time says whether
    // another fits.
    const int pieceChars = qMax(1, m_pieceChars / APPENDED_PIECE_SHARE);
    QElapsedTimer slice;
    slice.start();
    qint64 lastPieceMs = 0;
    do {
        const qint64 pieceStart = slice.elapsed();
        if (!appendUpTo(pieceEnd(m_text, m_next, pieceChars)))
            return;
        lastPieceMs = slice.elapsed() - pieceStart;
    } while (m_next < m_text.size() && slice.elapsed() + lastPieceMs < SLICE_MS);
    if (m_next >= m_text.size()) {
        stop();
        emit finished();
    }
}

bool PiecewiseTextLoad::appendUpTo(int end)
{
    if (m_edit.isNull()) {
        QtLog::warning() << "PiecewiseTextLoad::appendUpTo - the editor is gone, loaded=" << m_next;
        stop();
        return false;
    }
    QTextDocument *document = m_edit->document();
    // A caret or selection end at the document's end would move along with
    // the appended text; it stays where the user put it.
    const QTextCursor caret = m_edit->textCursor();
    const int caretAnchor = caret.anchor();
    const int caretPosition = caret.position();
    const int documentEnd = document->characterCount() - 1;
    const bool caretAtEnd = caretPosition == documentEnd || caretAnchor == documentEnd;
    const bool undoEnabled = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    m_appending = true;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_text.mid(m_next, end - m_next));
    m_appending = false;
    document->setUndoRedoEnabled(undoEnabled);
    m_next = end;
    if (caretAtEnd) {
        QTextCursor kept(document);
        kept.setPosition(caretAnchor);
        kept.setPosition(caretPosition, QTextCursor::KeepAnchor);
        m_edit->setTextCursor(kept);
    }
    return true;
}
