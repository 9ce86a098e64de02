#include "app/editing/history/TextChangeHistory.h"
#include "utils/text/TextDocumentText.h"

#include "utils/QtLog.h"

#include <QPlainTextEdit>
#include <QtConcurrent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>


namespace {

// Holds the action lock for one operation and releases it on every path.
class HistoryActionLock
{
public:
    explicit HistoryActionLock(bool &lock)
        : m_lock(lock)
    {
        m_lock = true;
    }
    ~HistoryActionLock() { m_lock = false; }
    HistoryActionLock(const HistoryActionLock &) = delete;
    HistoryActionLock &operator=(const HistoryActionLock &) = delete;

private:
    bool &m_lock;
};

// Puts a step's text into the editor with its signals blocked, so that it
// records no step and no cursor move.
template <typename Edit>
void historyShowText(Edit *edit, const QString &text, const TextChangeHistory::ContentWriter &richWriter)
{
    const bool wasBlocked = edit->blockSignals(true);
    if (richWriter)
        richWriter(text);
    else
        edit->setPlainText(text);
    edit->blockSignals(wasBlocked);
}

// Places a step's cursor and scroll position, signals blocked.
template <typename Edit>
void historyShowPlace(Edit *edit, int cursorPos, int scrollY)
{
    const bool wasBlocked = edit->blockSignals(true);
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(qBound(0, cursorPos, edit->document()->characterCount() - 1), QTextCursor::MoveAnchor);
    edit->setTextCursor(cursor);
    edit->verticalScrollBar()->setValue(scrollY);
    edit->ensureCursorVisible();
    edit->blockSignals(wasBlocked);
}

// Places a few characters apart on one line, edited as one place each: a
// replaced word is mostly two or three places of a difference ("fox" to
// "wolf" keeps the "o"), and an edit of the document costs about the same
// whatever its length. No line break lies in a joined stretch, so no line is
// split or joined by the edit and each keeps its format.
QVector<QtDiffPlace> historyJoinNearPlaces(const QVector<QtDiffPlace> &places, const QString &text)
{
    static const int JOIN_GAP = 32;
    QVector<QtDiffPlace> joined;
    joined.reserve(places.size());
    for (const QtDiffPlace &place : places) {
        if (!joined.isEmpty()) {
            QtDiffPlace &last = joined.last();
            const int end = last.start1 + last.length1;
            const int gap = place.start1 - end;
            const QChar *from = text.constData() + end;
            if (gap <= JOIN_GAP && std::find(from, from + gap, QLatin1Char('\n')) == from + gap) {
                last.text.append(from, gap);
                last.text += place.text;
                last.length1 = place.start1 + place.length1 - last.start1;
                continue;
            }
        }
        joined.append(place);
    }
    return joined;
}

} // namespace

TextChangeHistory::TextChangeHistory(QTextEdit *textEdit)
    : TextChangeHistory(textEdit, nullptr, textEdit)
{
}

TextChangeHistory::TextChangeHistory(QPlainTextEdit *plainTextEdit)
    : TextChangeHistory(nullptr, plainTextEdit, plainTextEdit)
{
}

TextChangeHistory::TextChangeHistory(QTextEdit *textEdit, QPlainTextEdit *plainTextEdit, QObject *parent)
    : QObject(parent)
    , m_textEdit(textEdit)
    , m_plainTextEdit(textEdit ? nullptr : plainTextEdit)
    , m_timer(this)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TextChangeHistory::createHistoryItem);
    if (m_textEdit)
        connect(m_textEdit, &QTextEdit::textChanged, this, &TextChangeHistory::onTextChanged);
    else if (m_plainTextEdit)
        connect(m_plainTextEdit, &QPlainTextEdit::textChanged, this, &TextChangeHistory::onTextChanged);
    connect(this, &TextChangeHistory::requestCursorPositionChange, this,
            &TextChangeHistory::onRequestCursorPositionChange);
    QTextDocument *document = m_textEdit ? m_textEdit->document() : m_plainTextEdit ? m_plainTextEdit->document() : nullptr;
    if (document)
        connect(document, &QTextDocument::contentsChange, this, &TextChangeHistory::onContentsChange);
}

bool TextChangeHistory::editorHoldsPlainText() const
{
    return m_plainTextEdit || (m_textEdit && !m_textEdit->acceptRichText());
}

void TextChangeHistory::onContentsChange(int position, int charsRemoved, int charsAdded)
{
    if (!m_placesReported)
        m_changeRegions.add(position, charsRemoved, charsAdded);
}

void TextChangeHistory::beginReportedEdit()
{
    m_placesReported = true;
    m_reportedPlaces = 0;
}

void TextChangeHistory::reportChange(int position, int charsRemoved, int charsAdded)
{
    m_changeRegions.add(position, charsRemoved, charsAdded);
    if (++m_reportedPlaces == MANY_PLACES && editorHoldsPlainText())
        emit manyPlacesAboutToChange();
}

void TextChangeHistory::endReportedEdit()
{
    m_placesReported = false;
    const bool many = m_reportedPlaces >= MANY_PLACES && editorHoldsPlainText();
    m_reportedPlaces = 0;
    if (many)
        emit manyPlacesChanged();
}

bool TextChangeHistory::makeDeltas(const QString &content, QString *forward, QString *backward)
{
    // The regions are checked against both texts: where a change went
    // unreported they do not fit, and the whole texts are compared instead.
    if (editorHoldsPlainText()
        && m_diffMatchPatch.diffDeltasOfRegions(currentText(), content, m_changeRegions.regions(), forward, backward))
        return true;
    return m_diffMatchPatch.diffDeltas(currentText(), content, forward, backward);
}

void TextChangeHistory::setRichTextContent(ContentReader reader, ContentWriter writer)
{
    m_richTextReader = std::move(reader);
    m_richTextWriter = std::move(writer);
}

QString TextChangeHistory::textEditContent() const
{
    if (m_textEdit && m_textEdit->acceptRichText())
        return m_richTextReader ? m_richTextReader() : m_textEdit->toHtml();
    if (m_textEdit)
        return TextDocumentText::fileText(m_textEdit->document());
    if (m_plainTextEdit)
        return TextDocumentText::fileText(m_plainTextEdit->document());
    return QStringLiteral("");
}

int TextChangeHistory::documentCharacterCount() const
{
    if (m_textEdit)
        return m_textEdit->document()->characterCount();
    if (m_plainTextEdit)
        return m_plainTextEdit->document()->characterCount();
    return 0;
}

void TextChangeHistory::setCurrentText(const QString &text)
{
    m_currentTextMaking = QFuture<QString>();
    m_currentText = text;
    m_changeRegions.clear();
    m_currentCharacterCount = documentCharacterCount();
}

void TextChangeHistory::setCurrentTextMadeBy(const QString &delta)
{
    const QString before = currentText();
    setCurrentText(QString());
    m_currentTextMaking = QtConcurrent::run([delta, before]() {
        QString text;
        // The delta was read against this very text before the editor was
        // edited by it: it fits.
        if (!QtDiffMatchPatch::placesOfDelta(delta, before, nullptr, &text))
            return QString();
        return text;
    });
}

const QString &TextChangeHistory::currentText()
{
    if (m_currentTextMaking.isCanceled() || !m_currentTextMaking.isStarted())
        return m_currentText;
    const QString made = m_currentTextMaking.result();
    m_currentTextMaking = QFuture<QString>();
    // Never the case; the editor holds the same text all the same.
    m_currentText = made.isNull() ? textEditContent() : made;
    return m_currentText;
}

bool TextChangeHistory::editorShowsCurrentText()
{
    // A document of another length holds another text: no copy of a long
    // document is made to find that out, keystroke after keystroke.
    if (documentCharacterCount() != m_currentCharacterCount)
        return false;
    // The document tells of every change to its text; a plain text that
    // changed in no place since the last step is that step's text, and a
    // long one is not copied to find that out.
    if (editorHoldsPlainText() && m_changeRegions.isEmpty())
        return true;
    return textEditContent() == currentText();
}

int TextChangeHistory::textEditCursorPos() const
{
    if (m_textEdit)
        return m_textEdit->textCursor().position();
    if (m_plainTextEdit)
        return m_plainTextEdit->textCursor().position();
    return 0;
}

int TextChangeHistory::textEditScrollY() const
{
    if (m_textEdit)
        return m_textEdit->verticalScrollBar()->value();
    if (m_plainTextEdit)
        return m_plainTextEdit->verticalScrollBar()->value();
    return 0;
}

void TextChangeHistory::onTextChanged()
{
    if (m_items.isEmpty())
        return;
    if (editorShowsCurrentText())
        return;
    m_timer.start(m_pauseMs);
}

void TextChangeHistory::createNewItem()
{
    m_timer.start(m_pauseMs);
}

void TextChangeHistory::recordPendingStep()
{
    m_timer.stop();
    createHistoryItem();
}

void TextChangeHistory::seed(const QString &currentText)
{
    HistoryItem first;
    first.cursorPos = textEditCursorPos();
    first.scrollY = textEditScrollY();
    m_items.append(first);
    setCurrentText(currentText.isNull() ? textEditContent() : currentText);
    m_currentIndex = 0;
}

void TextChangeHistory::createFirstItem(const QString &currentText)
{
    if (!m_items.isEmpty() || m_actionLock)
        return;
    HistoryActionLock lock(m_actionLock);
    seed(currentText);
}

void TextChangeHistory::clear()
{
    m_timer.stop();
    m_items.clear();
}

void TextChangeHistory::createHistoryItem()
{
    if (m_actionLock)
        return;
    const QString content = textEditContent();
    if (content == currentText())
        return;
    if (m_items.isEmpty()) {
        HistoryActionLock lock(m_actionLock);
        seed();
        return;
    }
    HistoryActionLock lock(m_actionLock);

    HistoryItem item;
    item.cursorPos = textEditCursorPos();
    item.scrollY = textEditScrollY();
    QString deltaFromNext;
    if (!makeDeltas(content, &item.deltaFromPrev, &deltaFromNext)) {
        QtLog::critical() << "TextChangeHistory::createHistoryItem - failed to create the deltas";
        return;
    }
    HistoryItem &current = m_items[m_currentIndex];
    current.deltaFromNext = deltaFromNext;

    // A new step after undos drops the steps that could have been redone.
    const int dropping = m_items.size() - (m_currentIndex + 1);
    for (int i = 0; i < dropping; ++i)
        m_items.removeLast();
    if (dropping > 0)
        QtLog::debug() << "TextChangeHistory::createHistoryItem - truncated history: size=" << m_items.size()
                       << ", deltaFromPrev length=" << item.deltaFromPrev.size()
                       << ", deltaFromNext length=" << current.deltaFromNext.size();

    m_items.append(item);
    ++m_currentIndex;
    setCurrentText(content);
    dropOldestSteps();
    QtLog::debug() << "TextChangeHistory::createHistoryItem - size=" << m_items.size()
                   << ", currentIndex=" << m_currentIndex << ", deltaFromPrev length=" << item.deltaFromPrev.size()
                   << ", currentText length=" << currentText().size();
}

qint64 TextChangeHistory::deltaBytes() const
{
    qint64 total = 0;
    for (const HistoryItem &item : m_items)
        total += (item.deltaFromPrev.size() + item.deltaFromNext.size()) * qint64(sizeof(QChar));
    return total;
}

void TextChangeHistory::dropOldestSteps()
{
    // Keep the current step and the one before it, so the latest change can
    // always be undone.
    int dropped = 0;
    qint64 total = deltaBytes();
    while (total > m_maxDeltaBytes && m_currentIndex > 1) {
        const HistoryItem &oldest = m_items.first();
        total -= (oldest.deltaFromPrev.size() + oldest.deltaFromNext.size()) * qint64(sizeof(QChar));
        m_items.removeFirst();
        // The new first step has no step before it any more.
        total -= m_items.first().deltaFromPrev.size() * qint64(sizeof(QChar));
        m_items.first().deltaFromPrev.clear();
        --m_currentIndex;
        ++dropped;
    }
    if (dropped > 0)
        QtLog::debug() << "TextChangeHistory::dropOldestSteps - dropped=" << dropped << ", size=" << m_items.size();
}

QString TextChangeHistory::applyDeltaToCurrentText(const QString &delta, bool *ok)
{
    return m_diffMatchPatch.applyDiffDelta(delta, currentText(), ok);
}

template <typename Edit>
bool TextChangeHistory::editChangedPlaces(Edit *edit, const QVector<QtDiffPlace> &places)
{
    // Editing a place costs about what laying out its line does; past this
    // many places the whole text is put in at once instead.
    static const int MAX_PLACES = 100000;
    if (places.size() > MAX_PLACES)
        return false;
    // The editor shows the last step's text, which the places belong to.
    const QVector<QtDiffPlace> joined = historyJoinNearPlaces(places, currentText());
    const bool many = joined.size() >= MANY_PLACES;
    if (many)
        emit manyPlacesAboutToChange();
    const bool wasBlocked = edit->blockSignals(true);
    QTextCursor cursor(edit->document());
    cursor.beginEditBlock();
    // From the end, so that each place's position still holds.
    for (int i = joined.size() - 1; i >= 0; --i) {
        const QtDiffPlace &place = joined.at(i);
        cursor.setPosition(place.start1);
        cursor.setPosition(place.start1 + place.length1, QTextCursor::KeepAnchor);
        cursor.insertText(place.text);
    }
    cursor.endEditBlock();
    edit->blockSignals(wasBlocked);
    if (many)
        emit manyPlacesChanged();
    return true;
}

QString TextChangeHistory::applyDeltaToTextEdit(const QString &delta, int cursorPos, int scrollY, bool *ok)
{
    const bool plain = editorHoldsPlainText();
    // A plain text is edited at the places the delta names, read straight
    // from it, and its whole text is made meanwhile on a pool thread; a rich
    // text is put back whole.
    QVector<QtDiffPlace> places;
    QString text;
    *ok = QtDiffMatchPatch::placesOfDelta(delta, currentText(), plain ? &places : nullptr, plain ? nullptr : &text);
    if (!*ok) {
        QtLog::critical() << "TextChangeHistory::applyDeltaToTextEdit - failed";
        return QString();
    }
    if (m_textEdit && !plain) {
        QTextEdit *edit = m_textEdit;
        const ContentWriter writer =
            m_richTextWriter ? m_richTextWriter : ContentWriter([edit](const QString &html) { edit->setHtml(html); });
        historyShowText(m_textEdit, text, writer);
        historyShowPlace(m_textEdit, cursorPos, scrollY);
        return text;
    }
    bool inPlaces = false;
    if (m_textEdit) {
        inPlaces = editorShowsCurrentText() && editChangedPlaces(m_textEdit, places);
        if (!inPlaces) {
            text = applyDeltaToCurrentText(delta, ok);
            historyShowText(m_textEdit, text, ContentWriter());
        }
        historyShowPlace(m_textEdit, cursorPos, scrollY);
    } else if (m_plainTextEdit) {
        inPlaces = editorShowsCurrentText() && editChangedPlaces(m_plainTextEdit, places);
        if (!inPlaces) {
            text = applyDeltaToCurrentText(delta, ok);
            historyShowText(m_plainTextEdit, text, ContentWriter());
        }
        historyShowPlace(m_plainTextEdit, cursorPos, scrollY);
    }
    return inPlaces ? QString() : text;
}

bool TextChangeHistory::undo()
{
    if (m_timer.isActive())
        recordPendingStep();
    if (!stepBack())
        return false;
    emit textRestored();
    return true;
}

bool TextChangeHistory::redo()
{
    if (m_timer.isActive())
        recordPendingStep();
    if (!stepForward())
        return false;
    emit textRestored();
    return true;
}

bool TextChangeHistory::stepBack()
{
    if (m_actionLock)
        return false;
    HistoryActionLock lock(m_actionLock);
    if (m_currentIndex < 1 || m_items.isEmpty())
        return false;
    QtLog::debug() << "TextChangeHistory::undo - start: currentIndex=" << m_currentIndex << ", size=" << m_items.size();
    const HistoryItem &previous = m_items.at(m_currentIndex - 1);
    bool ok = false;
    const QString text = applyDeltaToTextEdit(previous.deltaFromNext, previous.cursorPos, previous.scrollY, &ok);
    if (!ok)
        return false;
    if (text.isNull())
        setCurrentTextMadeBy(previous.deltaFromNext);
    else
        setCurrentText(text);
    --m_currentIndex;
    QtLog::debug() << "TextChangeHistory::undo - done: currentIndex=" << m_currentIndex << ", size=" << m_items.size();
    return true;
}

bool TextChangeHistory::stepForward()
{
    if (m_actionLock)
        return false;
    HistoryActionLock lock(m_actionLock);
    if (m_currentIndex >= m_items.size() - 1)
        return false;
    QtLog::debug() << "TextChangeHistory::redo - start: currentIndex=" << m_currentIndex << ", size=" << m_items.size();
    const HistoryItem &next = m_items.at(m_currentIndex + 1);
    bool ok = false;
    const QString text = applyDeltaToTextEdit(next.deltaFromPrev, next.cursorPos, next.scrollY, &ok);
    if (!ok)
        return false;
    if (text.isNull())
        setCurrentTextMadeBy(next.deltaFromPrev);
    else
        setCurrentText(text);
    ++m_currentIndex;
    QtLog::debug() << "TextChangeHistory::redo - done: currentIndex=" << m_currentIndex << ", size=" << m_items.size();
    return true;
}

void TextChangeHistory::onRequestCursorPositionChange()
{
    if (m_actionLock)
        return;
    HistoryActionLock lock(m_actionLock);
    if (!m_items.isEmpty() && editorShowsCurrentText())
        m_items.last().cursorPos = textEditCursorPos();
}
