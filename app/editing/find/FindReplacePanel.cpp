/*
 * Searches the text of an attached QTextEdit, marks the matches in view and replaces one or all of
 * them. Changing the search field or an option runs findText, which stores the needle in
 * m_searchText and redraws the marks; stepping and single replacement then work with that stored
 * needle. Marks are extra selections and leave the document's text and formats alone, while the
 * current match is the editor's own selection, which replace relies on. replaceAll edits the
 * document in one undo step, reports the places to the editor's history if it has one, and ends by
 * running findText again.
 */
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/history/TextChangeHistory.h"

#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Marks the extra selections that are this panel's, so that the editor's
// other extra selections stay when the highlight is redrawn.
const int kFindMatchProperty = QTextFormat::UserProperty + 0x4652;

QWidget *findPanelRow(QWidget *parent, const QString &name, int topMargin)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    row->setMinimumHeight(28);
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(10);
    layout->setContentsMargins(10, topMargin, 5, 5);
    // Rows start hidden; showPanel decides which of them appear.
    row->hide();
    return row;
}

// Where QTextDocument::find() finds the needle in a line from offset on, or
// -1: the line's text is read with no-break spaces as spaces, and a whole
// word is told by the characters around the match.
int findInLine(const QString &text, const QString &needle, int offset, QTextDocument::FindFlags flags)
{
    const Qt::CaseSensitivity sensitivity =
        (flags & QTextDocument::FindCaseSensitively) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Offsets past the end of the line end the search, which can happen after a rejected match at
    // its very end.
    while (offset >= 0 && offset <= text.size()) {
        const int at = text.indexOf(needle, offset, sensitivity);
        if (at < 0)
            return -1;
        const int end = at + needle.size();
        if (!(flags & QTextDocument::FindWholeWords)
            || !((at > 0 && text.at(at - 1).isLetterOrNumber())
                 || (end < text.size() && text.at(end).isLetterOrNumber())))
            return at;
        // The match touches a letter or digit, so the search goes on behind it: for "cat" as a
        // whole word in "concat cat", the match at 3 is rejected, offset becomes 7 and the next
        // one at 7 is returned.
        offset = end + 1;
    }
    return -1;
}

// A line's text as QTextDocument::find() reads it.
QString textAsFindReadsIt(QString text)
{
    // One character replaces one character, so offsets in the result are also offsets in the
    // block.
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

// Whether inserting the text adds lines or frames to a document.
bool breaksLines(const QString &text)
{
    // A line separator (U+2028) is not among these, because it stays inside its block.
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::ParagraphSeparator
            || ch == QChar(0xFDD0) || ch == QChar(0xFDD1))
            return true;
    }
    return false;
}

} // namespace

// Set at compile time: no constructor runs as the program starts.
const QColor FindReplacePanel::HIGHLIGHT_COLOR(0xFF, 0xFF, 0x33);

// Members are initialised in the order of their declaration, so each row must be declared ahead of
// the controls that take it as their parent.
FindReplacePanel::FindReplacePanel(QWidget *parent)
    : BorderedPanel(parent)
    , m_editorPanelFind(findPanelRow(this, QStringLiteral("editorPanelFind"), 5))
    , m_lineEditFind(new QLineEdit(m_editorPanelFind))
    , m_btnPrev(new SvgButton(m_editorPanelFind))
    , m_btnNext(new SvgButton(m_editorPanelFind))
    , m_separator(new SvgWidget(QStringLiteral(":/icons/toolbar_separator.svg"), m_editorPanelFind))
    , m_checkBoxMatchCase(new CustomCheckBox(m_editorPanelFind))
    , m_checkBoxWords(new CustomCheckBox(m_editorPanelFind))
    , m_btnClose(new SvgButton(m_editorPanelFind))
    , m_editorPanelReplace(findPanelRow(this, QStringLiteral("editorPanelReplace"), 2))
    , m_lineEditReplace(new QLineEdit(m_editorPanelReplace))
    , m_btnReplace(new QPushButton(m_editorPanelReplace))
    , m_btnReplaceAll(new QPushButton(m_editorPanelReplace))
{
    setObjectName(QStringLiteral("FindReplacePanel"));
    setWindowTitle(QStringLiteral("Form"));
    setBottomBorderWidth(1);
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_editorPanelFind);
    layout->addWidget(m_editorPanelReplace);

    m_lineEditFind->setObjectName(QStringLiteral("lineEditFind"));
    m_btnPrev->setObjectName(QStringLiteral("btnPrev"));
    m_btnPrev->setFixedSize(20, 20);
    m_btnPrev->setSvgFilename(QStringLiteral(":/icons/arrow_up.svg"));
    m_btnPrev->setIconSize(22, 22);
    m_btnNext->setObjectName(QStringLiteral("btnNext"));
    m_btnNext->setFixedSize(20, 20);
    m_btnNext->setSvgFilename(QStringLiteral(":/icons/arrow_down.svg"));
    m_btnNext->setIconSize(22, 22);
    m_separator->setObjectName(QStringLiteral("separator"));
    m_separator->setFixedSize(1, 20);
    m_checkBoxMatchCase->setObjectName(QStringLiteral("checkBoxMatchCase"));
    m_checkBoxWords->setObjectName(QStringLiteral("checkBoxWords"));
    // No fixed minimum width on the two boxes: their labels stay whole when
    // the bar is narrow, and the spacer gives way.
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setFixedSize(16, 16);
    m_btnClose->setSvgFilename(QStringLiteral(":/icons/close.svg"));
    m_btnClose->setIconSize(16, 16);
    // The cast holds because findPanelRow gives its rows a QHBoxLayout; the same goes for the
    // replace row below.
    auto *findRow = static_cast<QHBoxLayout *>(m_editorPanelFind->layout());
    for (QWidget *widget : {static_cast<QWidget *>(m_lineEditFind), static_cast<QWidget *>(m_btnPrev),
                            static_cast<QWidget *>(m_btnNext), static_cast<QWidget *>(m_separator),
                            static_cast<QWidget *>(m_checkBoxMatchCase), static_cast<QWidget *>(m_checkBoxWords)})
        findRow->addWidget(widget);
    // The expanding spacer takes up the spare width and so keeps the close button at the right
    // end.
    findRow->addItem(new QSpacerItem(234, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    findRow->addWidget(m_btnClose);

    m_lineEditReplace->setObjectName(QStringLiteral("lineEditReplace"));
    m_btnReplace->setObjectName(QStringLiteral("btnReplace"));
    m_btnReplaceAll->setObjectName(QStringLiteral("btnReplaceAll"));
    auto *replaceRow = static_cast<QHBoxLayout *>(m_editorPanelReplace->layout());
    replaceRow->addWidget(m_lineEditReplace);
    replaceRow->addWidget(m_btnReplace);
    replaceRow->addWidget(m_btnReplaceAll);
    replaceRow->addItem(new QSpacerItem(177, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    applyCurrentAppearance();
    applyCurrentLanguage();

    // findText takes no argument from these signals: it reads the field and both boxes afresh, so
    // one slot serves all three.
    connect(m_lineEditFind, &QLineEdit::textChanged, this, &FindReplacePanel::findText);
    connect(m_lineEditFind, &QLineEdit::returnPressed, this, &FindReplacePanel::nextOccurrence);
    connect(m_btnPrev, &SvgWidget::mousePressed, this, &FindReplacePanel::prevOccurrence);
    connect(m_btnNext, &SvgWidget::mousePressed, this, &FindReplacePanel::nextOccurrence);
    connect(m_checkBoxMatchCase, &CustomCheckBox::pressed, this, &FindReplacePanel::findText);
    connect(m_checkBoxWords, &CustomCheckBox::pressed, this, &FindReplacePanel::findText);
    // Closing only hides the panel. The needle is kept, and the marks go when findText next runs
    // while the panel is hidden.
    connect(m_btnClose, &SvgWidget::mousePressed, this, &QWidget::hide);
    connect(m_lineEditReplace, &QLineEdit::returnPressed, this, &FindReplacePanel::replace);
    connect(m_btnReplace, &QPushButton::clicked, this, &FindReplacePanel::replace);
    connect(m_btnReplaceAll, &QPushButton::clicked, this, &FindReplacePanel::replaceAll);
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this, &FindReplacePanel::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &FindReplacePanel::applyCurrentLanguage);
}

void FindReplacePanel::setTextEdit(QTextEdit *textEdit)
{
    // Only stores the editor; its text is first searched when findText next runs.
    m_textEdit = textEdit;
}

bool FindReplacePanel::matchCase() const
{
    return m_checkBoxMatchCase->checked();
}

void FindReplacePanel::setMatchCase(bool on)
{
    m_checkBoxMatchCase->setChecked(on);
}

bool FindReplacePanel::wholeWords() const
{
    return m_checkBoxWords->checked();
}

void FindReplacePanel::setWholeWords(bool on)
{
    m_checkBoxWords->setChecked(on);
}

// Built from the boxes at each call, so marking, stepping and replacing all use the options as
// they are now.
QTextDocument::FindFlags FindReplacePanel::findFlags() const
{
    QTextDocument::FindFlags flags;
    if (matchCase())
        flags |= QTextDocument::FindCaseSensitively;
    if (wholeWords())
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

void FindReplacePanel::showPanel(bool withReplace, const QString &text)
{
    // The panel must be shown before the text is set below: setText leads to findText, which
    // clears the marks instead of searching while the panel is hidden.
    if (isHidden())
        show();
    if (m_editorPanelFind->isHidden())
        m_editorPanelFind->show();
    if (withReplace && m_editorPanelReplace->isHidden())
        m_editorPanelReplace->show();
    else if (!withReplace && !m_editorPanelReplace->isHidden())
        m_editorPanelReplace->hide();
    // An empty text keeps the previous needle in the field. Setting the text it already holds
    // emits no textChanged, so no new search starts from here.
    if (!text.isEmpty())
        m_lineEditFind->setText(text);
    // Selected, so that typing replaces the old needle at once.
    m_lineEditFind->selectAll();
    m_lineEditFind->setFocus();
}

void FindReplacePanel::showFind(const QString &text)
{
    showPanel(false, text);
}

void FindReplacePanel::showFindAndReplace(const QString &text)
{
    showPanel(true, text);
    // Comes after showPanel, since the width is only copied while the replace row is shown.
    syncFindReplaceLineEditWidth();
}

void FindReplacePanel::syncFindReplaceLineEditWidth()
{
    if (!m_editorPanelReplace->isHidden())
        m_lineEditReplace->setFixedWidth(m_lineEditFind->width());
}

void FindReplacePanel::resizeEvent(QResizeEvent *event)
{
    BorderedPanel::resizeEvent(event);
    // The find field's width follows the panel's, so the fixed width of the replace field has to
    // be renewed on each resize.
    syncFindReplaceLineEditWidth();
}

// Replaces the panel's own marks by the given ones; an empty list just removes them. The caller
// makes sure that m_textEdit is set.
void FindReplacePanel::setHighlight(const QList<QTextCursor> &matches)
{
    QList<QTextEdit::ExtraSelection> selections;
    for (const QTextEdit::ExtraSelection &selection : m_textEdit->extraSelections()) {
        // setExtraSelections replaces the whole list, so selections without the panel's property
        // have to be carried over.
        if (!selection.format.hasProperty(kFindMatchProperty))
            selections << selection;
    }
    for (const QTextCursor &match : matches) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = match;
        selection.format.setBackground(HIGHLIGHT_COLOR);
        selection.format.setProperty(kFindMatchProperty, true);
        selections << selection;
    }
    m_textEdit->setExtraSelections(selections);
}

void FindReplacePanel::findText()
{
    if (!m_textEdit)
        return;
    if (isHidden()) {
        setHighlight({});
        return;
    }
    // Kept for findOccurrence and replace, which do not read the field themselves.
    m_searchText = m_lineEditFind->text();
    if (m_searchText.isEmpty()) {
        setHighlight({});
        return;
    }
    // Only the part in view, and at most one match past it. A large document
    // is laid out in steps after it was loaded, and hit tests are wrong until
    // that is done: finish it first (nothing to do once it is).
    QWidget *viewport = m_textEdit->viewport();
    const QPoint bottomRight(viewport->width() - 1, viewport->height() - 1);
    m_textEdit->document()->documentLayout()->blockBoundingRect(m_textEdit->document()->lastBlock());
    const int visibleStart = m_textEdit->cursorForPosition(QPoint(0, 0)).position();
    const int visibleEnd = m_textEdit->cursorForPosition(bottomRight).position();
    // The lines in view are searched, and no more: with no match below the
    // view, a search of the document would read it all to its end.
    const QTextDocument::FindFlags flags = findFlags();
    QList<QTextCursor> matches;
    QTextBlock block = m_textEdit->document()->findBlock(visibleStart);
    // Only the first block is entered midway: with the view starting at 120 in a block at 100, the
    // search begins at offset 20. The loop header sets offset to 0 for the blocks after it.
    int offset = visibleStart - block.position();
    bool pastView = false;
    for (; !pastView && block.isValid() && block.position() <= visibleEnd; block = block.next(), offset = 0) {
        const QString text = textAsFindReadsIt(block.text());
        int at = -1;
        while (!pastView && (at = findInLine(text, m_searchText, offset, flags)) >= 0) {
            QTextCursor match(block);
            match.setPosition(block.position() + at);
            match.setPosition(block.position() + at + m_searchText.size(), QTextCursor::KeepAnchor);
            matches << match;
            // The first match ending past the view is still added, then both loops stop.
            pastView = match.position() > visibleEnd;
            // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, not at 1.
            offset = at + m_searchText.size();
        }
    }
    setHighlight(matches);
}

void FindReplacePanel::findOccurrence(bool forward)
{
    if (!m_textEdit || m_searchText.isEmpty())
        return;
    QTextDocument *document = m_textEdit->document();
    QTextDocument::FindFlags flags = findFlags();
    if (!forward)
        flags |= QTextDocument::FindBackward;
    // With a selection, a forward search starts behind it and a backward one before it, so the
    // current match is not simply found again.
    QTextCursor found = document->find(m_searchText, m_textEdit->textCursor(), flags);
    if (found.isNull()) {
        // Wrap around the document's end.
        QTextCursor from(document);
        from.movePosition(forward ? QTextCursor::Start : QTextCursor::End);
        found = document->find(m_searchText, from, flags);
    }
    // Nothing was found even from the other end, so caret and selection stay as they are.
    if (found.isNull())
        return;
    // Selects the match, which is what replace checks for on its next call.
    m_textEdit->setTextCursor(found);
    m_textEdit->ensureCursorVisible();
}

void FindReplacePanel::nextOccurrence()
{
    findOccurrence(true);
}

void FindReplacePanel::prevOccurrence()
{
    findOccurrence(false);
}

void FindReplacePanel::replace()
{
    if (!m_textEdit || m_searchText.isEmpty())
        return;
    QtLog::debug() << "FindReplacePanel::replace...";
    QTextCursor cursor = m_textEdit->textCursor();
    const Qt::CaseSensitivity sensitivity = matchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Replaces only when the selection is the needle itself. Otherwise the call just moves to the
    // next match, so a first press selects it and a second one replaces it.
    if (cursor.hasSelection() && cursor.selectedText().compare(m_searchText, sensitivity) == 0) {
        // Removal and insertion become one undo step.
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.insertText(m_lineEditReplace->text());
        cursor.endEditBlock();
        // The caret now stands behind the inserted text, so nextOccurrence goes on from there and
        // does not look into the replacement first.
        m_textEdit->setTextCursor(cursor);
    }
    nextOccurrence();
}

void FindReplacePanel::replaceAll()
{
    if (!m_textEdit)
        return;
    QtLog::debug() << "FindReplacePanel::replaceAll...";
    QElapsedTimer timer;
    timer.start();
    // Read from the field rather than taken from the last findText, which leaves the stored needle
    // unchanged while the panel is hidden.
    m_searchText = m_lineEditFind->text();
    if (m_searchText.isEmpty())
        return;
    const QString replacement = m_lineEditReplace->text();
    QTextDocument *document = m_textEdit->document();
    const QTextDocument::FindFlags flags = findFlags();
    // One edit block: one step of every undo history. The document reports
    // the block as one change over all its matches; the editor's history is
    // told each place, so that recording and undoing the step cost what the
    // matches hold rather than what the whole text does.
    auto *documentEdit = qobject_cast<DocumentEdit *>(m_textEdit);
    // An editor that is no DocumentEdit gives null here; the replacement then runs the same way
    // without reports.
    TextChangeHistory *history = documentEdit ? documentEdit->changeHistory() : nullptr;
    if (history)
        history->beginReportedEdit();
    // This cursor only opens and closes the edit block; other cursors on the same document make
    // the changes, and these count as part of it.
    QTextCursor editBlock(document);
    editBlock.beginEditBlock();
    // A replacement with line breaks adds blocks, which would upset a walk from block to block, so
    // this branch searches the document anew after each insertion.
    if (breaksLines(replacement)) {
        QTextCursor search(document);
        while (!search.isNull() && !search.atEnd()) {
            search = document->find(m_searchText, search, flags);
            if (search.isNull())
                break;
            // Position and length have to be read before the removal, which collapses the
            // selection.
            const int position = search.selectionStart();
            const int removed = search.selectionEnd() - position;
            // The next search starts after the inserted text, so a replacement
            // holding the search text is not replaced again.
            search.removeSelectedText();
            search.insertText(replacement);
            // Given in the document's coordinates at the moment of the edit: "cat" replaced by two
            // lines of three letters at 10 is reported as 10, 3, 7.
            if (history)
                history->reportChange(position, removed, search.position() - position);
        }
    } else {
        // Each line is read once and searched as find() would search it
        // after each replacement, on a copy that takes the same edits: the
        // same places, without reading the line again for every match.
        const QString replacementRead = textAsFindReadsIt(replacement);
        QTextCursor cursor(document);
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QString text = textAsFindReadsIt(block.text());
            int offset = 0;
            int at = -1;
            while ((at = findInLine(text, m_searchText, offset, flags)) >= 0) {
                // block.position() is asked again for each match, because replacements in earlier
                // blocks have shifted it.
                const int position = block.position() + at;
                cursor.setPosition(position);
                cursor.setPosition(position + m_searchText.size(), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                cursor.insertText(replacement);
                if (history)
                    history->reportChange(position, m_searchText.size(), cursor.position() - position);
                // The copy must change just as the block did, or later offsets would point to the
                // wrong place: replacing "cat" by "lion" in "cat cat" gives "lion cat", the search
                // goes on at 4 and finds the next match at 5 in both. With an empty replacement,
                // text that closes up into a new match across the gap is not taken: removing "ab"
                // from "aabb" leaves "ab".
                text.replace(at, m_searchText.size(), replacementRead);
                // After the inserted text, as above.
                offset = at + replacementRead.size();
            }
        }
    }
    editBlock.endEditBlock();
    // The document announces its change when the outermost edit block ends, so the history may
    // stop expecting reports only after that.
    if (history)
        history->endReportedEdit();
    // The replaced places no longer match, so the marks in view are worked out anew.
    findText();
    QtLog::debug() << "FindReplacePanel::replaceAll - replacing all spent " << timer.elapsed() << " milliseconds";
}

void FindReplacePanel::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    setBackgroundColor(appearance->background);
    // Hovered and normal colours are the same, so the panel does not change under the mouse.
    setBackgroundColorHovered(appearance->background);
    setBottomBorderColor(appearance->separatorColor);
    setBottomBorderColorHovered(appearance->separatorColor);
    for (SvgButton *button : {m_btnPrev, m_btnNext}) {
        button->setSvgColorNormal(appearance->foreground);
        button->setSvgColorDisabled(appearance->foregroundDisabled);
    }
    m_separator->setSvgColorNormal(appearance->separatorColor);
    m_btnClose->setSvgColorNormal(appearance->foreground);
    m_btnClose->setSvgColorUnchecked(appearance->foreground);
    m_btnClose->setSvgColorHovered(appearance->foregroundSelectedFocused);
    m_lineEditFind->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_lineEditReplace->setAttribute(Qt::WA_MacShowFocusRect, false);
    update();
}

// Runs once from the constructor and again on each language change. tr() looks the text up at the
// time of the call, so the new translation has to be installed before the signal arrives.
void FindReplacePanel::applyCurrentLanguage()
{
    m_btnReplace->setText(tr("Replace"));
    m_btnReplaceAll->setText(tr("Replace All"));
    m_checkBoxMatchCase->setText(tr("Match Case"));
    m_checkBoxWords->setText(tr("Words"));
}
