#pragma once

#include "app/editing/history/TextChangeRegions.h"
#include "utils/diff/QtDiffMatchPatch.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QPlainTextEdit;
class QTextEdit;

// The undo and redo history of one text editor, kept apart from the editor's
// own undo stack. It holds one full copy of the text at the current step and,
// for every step, the text deltas to its neighbours. A step is recorded when
// the text has not changed for PAUSE_MS; undo and redo put back a
// neighbouring step's text, cursor and scroll position.
//
// The content is the editor's HTML when it accepts rich text, else its plain
// text. A rich-text editor that keeps its document in a file format of its
// own reads and restores its steps through that format, so a step put back is
// the document it was, byte for byte. The oldest steps are dropped once the deltas of all steps together
// pass the size limit.
//
// A plain text's deltas are made from the places the document reported as
// changed since the last step, so a step's cost follows the size of its
// changes rather than the document's; an undo or redo edits only those places
// of the editor's text.
class TextChangeHistory : public QObject
{
    Q_OBJECT

public:
    // The pause after the last change that records a step.
    static const int PAUSE_MS = 500;
    // The total size of the kept deltas, in bytes.
    static const qint64 MAX_DELTA_BYTES = 50LL * 1024 * 1024;
    // From this many places on, an undo, a redo or a reported edit announces
    // its edits.
    static constexpr int MANY_PLACES = 200;

    explicit TextChangeHistory(QTextEdit *textEdit);
    explicit TextChangeHistory(QPlainTextEdit *plainTextEdit);
    TextChangeHistory(QTextEdit *textEdit, QPlainTextEdit *plainTextEdit, QObject *parent);

    // Seeds an empty history with the editor's present text, cursor and scroll.
    // A caller that has just read the editor's text (as textEditContent()
    // reads it) passes it to be shared; a null text is read here.
    void createFirstItem(const QString &currentText = QString());
    // A change still waiting for its pause is recorded first, so an undo
    // right after typing takes that typing back.
    bool undo();
    bool redo();
    void clear();
    int size() const { return m_items.size(); }
    int currentIndex() const { return m_currentIndex; }
    void setActionLockOn(bool on) { m_actionLock = on; }
    // (Re)starts the pause after which a step is recorded.
    void createNewItem();
    // Records the step the running pause would record, at once.
    void recordPendingStep();
    QString applyDeltaToCurrentText(const QString &delta, bool *ok);

    // How a rich-text editor's content is read and put back (by default its
    // toHtml() and setHtml()).
    using ContentReader = std::function<QString()>;
    using ContentWriter = std::function<void(const QString &)>;
    void setRichTextContent(ContentReader reader, ContentWriter writer);

    // The document reports the edits of one edit block as one change that
    // spans them all. A caller that edits many places in one block (a
    // replace of every match) reports each place itself, between these two
    // calls, the second one after the block has ended.
    void beginReportedEdit();
    void reportChange(int position, int charsRemoved, int charsAdded);
    void endReportedEdit();

    void setPauseInterval(int milliseconds) { m_pauseMs = milliseconds; }
    void setMaxDeltaBytes(qint64 bytes) { m_maxDeltaBytes = bytes; }
    qint64 deltaBytes() const;

signals:
    // Emitted by the editor after its cursor moved.
    void requestCursorPositionChange();
    // An undo or redo put another text into the editor. The editor's own
    // change signals are blocked while it does, so whoever saves the text
    // listens here.
    void textRestored();
    // An undo or redo, or a reported edit, is about to edit, and has edited,
    // more places of a plain text than a highlighter should follow one by
    // one: it may stop following the document meanwhile and colour the lines
    // afterwards. A reported edit announces itself at its MANY_PLACES-th
    // place, inside its edit block, before the document tells of the change.
    void manyPlacesAboutToChange();
    void manyPlacesChanged();

private slots:
    void onTextChanged();
    void createHistoryItem();
    void onRequestCursorPositionChange();
    void onContentsChange(int position, int charsRemoved, int charsAdded);

private:
    struct HistoryItem
    {
        int cursorPos = 0;
        int scrollY = 0;
        QString deltaFromPrev;
        QString deltaFromNext;
    };

    QString textEditContent() const;
    int textEditCursorPos() const;
    int textEditScrollY() const;
    int documentCharacterCount() const;
    // The last step's text, with the editor's character count for it.
    void setCurrentText(const QString &text);
    // As setCurrentText(), the text being made on a pool thread from the
    // text before and the delta that the editor was just edited by: an undo
    // or redo of many places leaves the window at once.
    void setCurrentTextMadeBy(const QString &delta);
    // The last step's text, waiting for it while it is being made.
    const QString &currentText();
    bool editorShowsCurrentText();
    bool editorHoldsPlainText() const;
    // The deltas from the last step's text to content and back.
    bool makeDeltas(const QString &content, QString *forward, QString *backward);
    // Puts the text the delta makes into a plain-text editor by editing only
    // the places it changes; false when it is not worth it.
    template <typename Edit>
    bool editChangedPlaces(Edit *edit, const QVector<QtDiffPlace> &places);
    // Puts the step the delta makes into the editor; the text it made, or
    // a null text for a plain text edited in its places, whose text is then
    // made on a pool thread (setCurrentTextMadeBy()).
    QString applyDeltaToTextEdit(const QString &delta, int cursorPos, int scrollY, bool *ok);
    void seed(const QString &currentText = QString());
    bool stepBack();
    bool stepForward();
    void dropOldestSteps();

    QTextEdit *m_textEdit;
    QPlainTextEdit *m_plainTextEdit;
    ContentReader m_richTextReader;
    ContentWriter m_richTextWriter;
    QtDiffMatchPatch m_diffMatchPatch;
    QTimer m_timer;
    QList<HistoryItem> m_items;
    // The places changed since the last step's text.
    TextChangeRegions m_changeRegions;
    bool m_placesReported = false;
    int m_reportedPlaces = 0;
    bool m_actionLock = false;
    int m_currentIndex = -1;
    QString m_currentText = QStringLiteral("");
    // The last step's text while a pool thread makes it.
    QFuture<QString> m_currentTextMaking;
    int m_currentCharacterCount = -1;
    int m_pauseMs = PAUSE_MS;
    qint64 m_maxDeltaBytes = MAX_DELTA_BYTES;
};
