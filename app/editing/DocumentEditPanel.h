#pragma once

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include "app/editing/panel/SectionBlocks.h"
#include "core/files/DiskFileState.h"
#include "core/files/DocumentFileContent.h"
#include "core/files/DocumentSave.h"
#include "utils/diff/TextMerge.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class BackgroundFileRead;
class DocumentEdit;
class EditorContainer;
class FileTask;
class FindReplacePanel;
class OpenFileItem;
class OutlineHeading;
class PiecewiseTextLoad;
class QCommonStyle;
class QHBoxLayout;
class QLabel;
class QScrollBar;
class QuestionBar;
class QVBoxLayout;

// The widget in which one document is edited: the editor on its container,
// the find bar and the outer scroll bar. The panel loads the document, watches
// it for outside changes, saves it after a pause in typing (through the safe
// write, so a crash or a full disk never leaves a cut file), tells the other
// panels about its saves, and after a shorter pause feeds the outline, the
// word count and the preview. It also rewrites the document by its headings
// for the outline and the mind map.
//
// The Markdown and rich-text panels derive from it: they create their editor
// (without a parent; the panel adopts it) and supply the preview request and
// the widest the editor may be.
class DocumentEditPanel : public QWidget
{
    Q_OBJECT

public:
    using HeadingPtr = std::shared_ptr<OutlineHeading>;
    using HeadingList = std::shared_ptr<std::vector<std::shared_ptr<OutlineHeading>>>;

    // Time constants, in milliseconds.
    static constexpr int CHANGE_NOTIFY_INTERVAL_MS = 800;
    static constexpr int SAVE_INTERVAL_MS = 1500;
    static constexpr int SCROLL_SYNC_DELAY_MS = 10;
    static constexpr int GEOMETRY_DELAY_MS = 50;
    static constexpr int TOOLBAR_PLACING_DELAY_MS = 200;
    // A file another program changed is read once its size and time have
    // stayed the same for this long.
    static constexpr int STEADY_FILE_MS = 300;
    // Layout constants, in pixels.
    static constexpr int MIN_EDITOR_SIZE = 150;
    static constexpr int FULL_TOP_MARGIN = 70;
    static constexpr int TOP_MARGIN_FOLLOW_RANGE = 140;
    static constexpr int HEADING_TOP_GAP = 10;
    // Markdown documents of at least this many characters get their outline
    // built on a thread of the pool; the result comes back by a queued call.
    static constexpr int OUTLINE_IN_BACKGROUND_MIN_CHARS = 16384;
    // Files of at least this many bytes are read, checked and decoded on a
    // thread of the pool: the window paints the tab meanwhile.
    static constexpr qint64 BACKGROUND_READ_MIN_BYTES = 1024 * 1024;

    ~DocumentEditPanel() override;

    bool isRichText() const { return m_richText; }
    virtual QString filePath() const { return m_filePath; }
    QString projectPath() const { return m_projectPath; }
    virtual void setProjectPath(const QString &projectPath);
    // Gives the panel a document. A panel that still holds unsaved text of
    // another document writes it first.
    virtual void setFileItem(const OpenFileItem &item);
    DocumentEdit *documentEdit() const { return m_editor; }
    FindReplacePanel *findReplacePanel() const { return m_findReplacePanel; }
    EditorContainer *editorContainer() const { return m_editorContainer; }
    QScrollBar *outerScrollBar() const { return m_outerScrollBar; }
    void setHighlightCurrentLine(bool enabled);

    virtual int getCursorPosition() const;
    virtual int getSelectionStart() const;
    virtual int getSelectionEnd() const;
    virtual int getScrollBarValue() const;

    void connectTextChangedSignal();
    void disconnectTextChangedSignal();
    void setSelection(int start, int end);
    void setScrollBarValue(int value);
    // Builds the outline and announces it. A long Markdown document's outline
    // is built in the background from a copy of the text and announced when
    // done, unless a newer build or another document came meanwhile; after a
    // section edit too, announced as due to the edit (a section edit asked
    // for meanwhile, on the headings before it, is refused).
    virtual void refreshOutline();
    // Whether an outline build runs in the background.
    bool outlineBuildPending() const { return m_outlineBuildsRunning > 0; }
    virtual void requestWordsCounting();

    // The editor's text as it is written to the file: HTML for rich text,
    // plain text for Markdown.
    QString editorText() const;
    // The editor's plain text as it is written to the file.
    QString documentFileText() const;
    // The text last loaded into the editor or last written to the file.
    QString loadedContent() const { return m_loadedContent; }
    // True while the editor holds text that is not on disk yet (typing not
    // saved, or a save that failed).
    bool hasUnsavedChanges() const;
    bool lastSaveFailed() const { return m_lastSaveFailed; }
    // Why the last write failed, as a sentence for the writer: the file or
    // its folder read-only, no permission, else a disk that may be full.
    QString saveFailureReason() const;
    bool contentLoaded() const { return m_contentLoaded; }
    // A long plain-text document goes into the editor in pieces: the first
    // one at once, so that the window paints, the rest from a timer. The
    // document counts as loaded once the last piece is in; until then nothing
    // reads its text, and whatever would (typing, a command, saving, the
    // outline) first puts the rest in at once.
    bool loadingInPieces() const;
    // Characters per piece; tests shorten it.
    void setLoadPieceChars(int chars);
    // A long file is read on a thread of the pool; until its text comes the
    // editor is empty and read-only, and whatever needs the text (typing, a
    // command, the find bar) waits for the read first.
    bool readingFile() const;
    // The document's text is still coming: being read, or going into the
    // editor in pieces.
    bool isLoading() const { return readingFile() || loadingInPieces(); }
    // The smallest file read on a thread of the pool; tests lower it.
    void setBackgroundReadMinBytes(qint64 bytes) { m_backgroundReadMinBytes = bytes; }
    bool isClosing() const { return m_closing; }
    // Whether the document is written with a byte-order mark: as it was read
    // (a new document gets one).
    bool writesByteOrderMark() const { return m_byteOrderMark; }
    // How its lines are written to end: each as it was read (the endings of
    // the text as the file was read, which every save adapts).
    LineEndings lineEndings() const { return m_lineEndings; }
    // A file whose bytes are not UTF-8 text would lose them at its first
    // save: it is shown read-only, with a notice saying so, and the program
    // never writes it.
    bool keptAsOnDisk() const { return m_notUtf8; }
    // The document's file was renamed or moved (by the projects tree or by
    // another program): the panel goes with it, its text and any typing not
    // written yet included, and saves at the new path from now on.
    void followMovedFile(const QString &newPath);
    // The document's file vanished from its path: where it went, a file
    // below the folder that is the one this panel last read or wrote (moved,
    // renamed, or copied there and the original deleted). Empty when there
    // is none, or more than one file could be it.
    QString findMovedFile(const QString &folder) const;
    // The document's file was deleted while the editor holds unsaved text:
    // the bar above the text asks whether to write the text again at its
    // path or to close without it, while the writer goes on typing. Only a
    // click answers; closeTab is called (from the event loop) when the
    // writer chose to close, the text then forgotten. A file back at its
    // path meanwhile is taken as another program's change, the question
    // dropped.
    void askAboutDeletedFile(const std::function<void()> &closeTab);
    // The bar above the text where the panel asks about another program's
    // change of its file or its deletion; null until first needed.
    QuestionBar *questionBar() const { return m_questionBar; }
    // The bar that tells a failed save, once for each reason until a save
    // succeeds again; null until first needed.
    QuestionBar *failureBar() const { return m_failureBar; }
    // Whether the panel waits for the writer's answer on its question bar
    // (the file keeps the other program's text meanwhile).
    bool isAsking() const { return m_asking; }
    // The document's file was deleted and is at its path again (deleted and
    // written anew, as a checkout does): watched again and read as another
    // program's change.
    void takeFileWrittenAgain() { onFileAddedExternally(m_filePath); }
    // Before the document's tab or the application closes: writes the text
    // not written yet and waits for the write. False when it could not be
    // written (a full disk, a file that is gone); the text then stays in the
    // editor, unsaved, and nothing is reported here: the closing code asks.
    // A file another program emptied gets the editor's text back, typed or
    // not (nothing of the file is lost). A file another program changed
    // otherwise: with mayAsk the writer's changes go into its text, and
    // where both changed the same lines the writer chooses now; without
    // (told to stop) it keeps the other program's text. A question
    // still open on the bar is answered in a box now when the writer closes
    // the document; told to stop, as its first answer: Keep Mine, or Save
    // Again for a deleted file.
    bool writeBeforeClosing(bool mayAsk = true);
    // The writer chose to close without the text that could not be written:
    // the panel forgets it and writes nothing more of it.
    void discardUnsavedText();

    // The save pause; tests shorten it, the default is SAVE_INTERVAL_MS.
    void setSaveInterval(qint64 milliseconds) { m_saveInterval = milliseconds; }
    qint64 saveInterval() const { return m_saveInterval; }
    // The pause before outline, preview and word count are refreshed.
    void setChangeNotifyInterval(int milliseconds) { m_changeNotifyInterval = milliseconds; }
    // How long a file changed by another program has to stay the same
    // before it is read; tests change it, the default is STEADY_FILE_MS.
    void setSteadyFileInterval(int milliseconds) { m_steadyFileInterval = milliseconds; }

    // Layout (editor geometry, top margin, scrolling to a heading).
    int calculateTopMargin() const;
    int topMargin() const { return m_topMargin; }
    int editorMargin() const { return m_editorMargin; }
    void syncOuterScrollBarFromEditor();
    virtual void scrollToHeading(int position);
    virtual void setFocusInEditor();

    // Section edits of the outline and the mind map; each is one undo step.
    virtual void moveOutlineSectionBefore(HeadingPtr source, HeadingPtr target);
    virtual void moveOutlineSectionAfter(HeadingPtr source, HeadingPtr target);
    virtual void moveOutlineSectionInto(HeadingPtr source, HeadingPtr target);
    virtual void copyOutlineSectionInto(HeadingPtr source, HeadingPtr target);
    virtual void deleteOutlineSection(HeadingPtr heading);
    virtual void insertOutlineSectionInto(HeadingPtr parent, const QString &text, int row);
    virtual void insertOutlineSectionAfter(HeadingPtr heading, const QString &text);
    virtual void renameOutlineSection(HeadingPtr heading, const QString &text);
    bool outlineRefactoring() const { return m_outlineRefactoring; }

    void setHeadingLevelAtPosition(int position, int level);
    void updateHeadingsLevel(int start, int end, int level);
    void setNewHeadingsLevel(const HeadingList &headings, int level);
    void updateHeadingsLevel(const HeadingList &headings);
    void updateHeadingLevel(const HeadingPtr &heading);
    void clearHeadingFormatOfEmptyBlocks();
    void removeHeadingFromEmptyBlock(const QTextBlock &block);
    void clearRedundantEmptyBlocks();
    void removeRedundantEmptyBlocks(const QVector<int> &blockNumbers);

public slots:
    virtual void requestHtmlPreview() = 0;
    virtual void adjustEditorGeometry();
    virtual void applyCurrentAppearance();
    virtual void onEditorSettingsChanged();
    virtual void setClosing(bool closing);
    // Writes the editor's text when it differs from the file's.
    void save();
    // Puts the rest of a document being loaded into the editor now, waiting
    // for its file to be read first.
    void finishLoading();

protected:
    // For the subclasses: the editor is created by them without a parent.
    DocumentEditPanel(bool richText, FileTask *fileTask, DocumentEdit *editor, QWidget *parent);

    virtual void beforeSetTextInEditor() {}
    virtual void afterFileContentLoaded() {}
    // Whether the panel is the page its stack shows (a panel in no stack is
    // its own page; a closed one, waiting for its next document, is none):
    // only that one speaks for the preview, the outline and the counts.
    bool isCurrentPage() const;
    // A document just loaded (or taken again from disk) asks for its word
    // count and preview while it is the current page.
    void requestPreviewAndCountsIfCurrent();
    // The first piece of a document loaded in pieces is in the editor; the
    // window paints it before the rest comes.
    virtual void afterFirstPieceLoaded() {}
    virtual int calculateEditorMaxWidth() = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

protected slots:
    virtual void onTextChanged();
    // An undo or redo put another text into the editor.
    void onTextRestored();
    void onFileContentLoaded(const QString &filePath, const QString &fileContent);
    // The file read again after an outside change (or read anew while the
    // document is still loading).
    void onDocumentRead(const QString &filePath, const DocumentFileContent &content);
    // The answer to a save: takes the written text as the file's, or the
    // file another program changed meanwhile as an outside change.
    void onDocumentSaved(const DocumentSaveResult &result);
    void onChangeNotifyTimerEvent();
    void onFileSaveTimerEvent();
    void onFileModifiedExternally(const QString &filePath);
    // The file changed by another program: read when it has stopped
    // changing.
    void onSteadyFileTimerEvent();
    void onFileModifiedInternally(qlonglong editPanelId, const QString &filePath, const QString &fileContent);
    // A file appeared at the document's path (written again after it was
    // deleted): watched again and taken as an outside change.
    void onFileAddedExternally(const QString &filePath);
    void onEditorScrollValueChanged(int value);
    void onMouseMoveInDocumentEditor(int x, int y);
    void onMouseLeaveDocumentEditor();
    void onSavePastingImage(QString fileName, QImage imageData, QString imageAlt);
    void onSaveDroppingImage(QPoint cursorPos, QString fileName, QImage imageData);
    void onSaveDroppingFiles(QPoint cursorPos, QList<QUrl> urls);
    void onUndoMenuSelected();
    void onRedoMenuSelected();
    void onCutMenuSelected();
    void onCopyMenuSelected();
    void onPasteMenuSelected();
    void onFindMenuSelected();
    void onReplaceMenuSelected();
    void onInsertImageMenuSelected();
    void onMindMapUndoTriggered(const QString &filePath);
    void onMindMapRedoTriggered(const QString &filePath);
    void onEscKeyPressed();

private:
    void setupForm();
    void setupEditor();
    void createShortcuts();
    void connectSignals();
    void connectCommands();
    // Puts a text into the editor without the panel seeing a change. With
    // keepUndo the old text stays one undo step away.
    void setTextInEditor(const QString &text, bool keepUndo);
    // Takes the file just read as the document: its text, its form and what
    // the file was.
    void takeFileContent(const QString &path, const DocumentFileContent &content);
    // The steps after the whole text is in the editor: outline, word count,
    // the subclass's steps and the first step of the change history.
    void completeLoad();
    // Drops the rest of a load in pieces (another document, closing).
    void stopLoading();
    // Input into the editor (keys, input method, drops) while pieces are
    // still to come puts the rest in first; the first paint of the editor
    // lets the rest follow at once.
    void finishLoadingBeforeInput(const QObject *watched, const QEvent *event);
    void applyTabStops();
    // A text from outside (another program, another panel) for the current
    // document; asks first when the editor holds unsaved typing.
    // Without typing of the writer's own the text is taken; else the
    // writer's changes since the text last read are put into it, and where
    // both changed the same lines the question bar shows both and asks.
    void takeChangedText(const QString &text, const char *source);
    // Puts a text from outside into the editor in place of mine (the
    // editor's text as it was read), the caret kept at its place in the
    // text and the replaced text one undo step away.
    void putTextInEditor(const QString &text, const QString &mine);
    // The question about a change that overlaps the writer's: both versions
    // of the first place both changed.
    QString changeQuestionText(const TextMerge::Result &merged, const QString &theirs, const char *source) const;
    // The writer's answer to the question about a change: the lines both
    // changed take the file's version, or keep the writer's; typing since
    // the question came stays either way.
    void answerChange(bool takeTheirs);
    // Asks the question on the bar in a box, for a close the writer asked
    // for: the document is not closed with the question open.
    void answerChangeInBox();
    void answerDeletedFile(bool close);
    // The writer's answer to whether to make a read-only file writable.
    void answerReadOnlyFile(bool makeWritable);
    // Writes the text again at the path of a file that was deleted.
    void saveAgain();
    // Drops the question on the bar without an answer.
    void dropQuestion();
    QuestionBar *ensureQuestionBar();
    // Tells the failure on the failure bar, unless it told one of the same
    // reason already since the last save that succeeded.
    void tellSaveFailure(const QString &text);
    void forgetSaveFailure();
    // The file's text as another program left it, once the document is
    // loaded (read again after a change, found by a save, at the path the
    // file moved to): its form is the file's from now on, and bytes that
    // are not UTF-8 make the document read-only, never written.
    void takeDiskText(const DocumentFileContent &content);
    // Looks at the file again after the steady interval.
    void awaitSteadyFile();
    // Reads the file another program changed.
    void readChangedFile();
    // Whether the text read is a moment of another program's write (the
    // file changed again meanwhile, or emptied while the editor holds
    // text): it is not taken, and the file is looked at again.
    bool isPartOfAWrite(const DocumentFileContent &content);
    // Before a close: where another program emptied the file while the
    // editor holds text, the empty file is taken as the known one, so that
    // the editor's text is written over it.
    bool takeEmptiedFile();
    // Waits until the file task answered every write handed to it.
    void waitForWrites();
    // Where an earlier write in place of the file did not end (the program
    // killed, the machine stopped), its backup copy is still beside the
    // file: the writer chooses between its text and the file's before the
    // document loads.
    void offerLeftBackups(const QString &path);
    void restoreSelectionAndScroll();
    // Hands a copy of the text to the file task, which checks that the file
    // on disk is still the one last loaded or written and only then writes
    // (a file another program changed meanwhile comes back as an outside
    // change, the writer is asked which text to keep; a file that is gone is
    // never brought back behind the projects tree's back). Without a file
    // task the same save runs at once.
    void writeNow(const QString &text);
    DocumentSaveRequest saveRequest(const QString &text) const;
    // The text on disk was set by something other than this panel's own
    // read (another panel's save, a re-read on the file task): the next save
    // reads the file again before writing.
    void forgetDiskState() { m_diskState = DiskFileState(); }
    // The last text handed to the file task is this one: writing it again
    // would only land after it, maybe over a later change of the file.
    bool isOnItsWay(const QString &text) const
    {
        return !m_textsBeingWritten.isEmpty() && m_textsBeingWritten.constLast() == text;
    }
    // The writer answered the question whether to make a read-only file
    // writable with no.
    void keepEditsOfReadOnlyFile();
    // Where making the file writable cannot help (a file system mounted
    // read-only, a file of another user): said above the text, not asked.
    void showCannotWriteNotice(FileWriteAccess::Obstacle obstacle);
    // Makes the editor read-only, and shows the notice, for a file that is
    // not UTF-8 text; undoes both for one that is.
    void showNotUtf8Notice(bool notUtf8);
    void showFindBar(bool withReplace);
    bool editorOrFindFieldsFocused(const char *context) const;
    QString imageDirOrWarn(const char *context) const;
    // The bare file name written beside the document; empty (and the user
    // told) when the picture could not be saved.
    QString saveImageBesideDocument(const char *context, const QString &fileName, const QImage &image);
    // Section edit helpers.
    // A section as it stands in the document: its plain text for Markdown,
    // its formatted blocks for rich text.
    struct SectionContent
    {
        QString text;
        QTextDocumentFragment fragment;
        // Markdown: the section's lines without the line break and blank
        // lines that end it, and what parts it from a section put after it
        // (those blank lines, or, for the last section of the document, the
        // ones in front of it: the document's end stays as it was).
        QString body;
        QString separator;
        // Markdown: the indentation of the list item the section's heading
        // stands in (empty outside list items).
        QString listIndent;
        // How many of the section's lines stand in that list item (-1: all
        // or none).
        int listItemLines = -1;
        // Markdown: how many of the section's lines stand in the block quote
        // its heading stands in amid the quote's lines (-1: none).
        int quoteLines = -1;
    };
    struct RemovedSection
    {
        // The characters taken out: the section, or for the last section of
        // a Markdown document the blank lines before it and the section
        // without the document's end.
        int start = 0;
        int end = 0;
        // Characters the document is shorter by.
        int length = 0;
        SectionContent content;
        // Where a position of the text before the removal stands after it.
        int mapped(int position) const;
    };
    // Whether headings of a request still stand, as they were, in the text:
    // an edit asked for on an outline of an older text is refused, as is any
    // edit of a document kept as it is on disk.
    bool headingsMatchText(std::initializer_list<HeadingPtr> headings);
    // Tells the writer that an outline or map edit was not made, and why.
    void sayEditRefused(const QString &message);
    void beginSectionEdit();
    void endSectionEdit();
    // What a section edit does to a Markdown text: the section it takes,
    // moves, copies or renames (by its place in the text before the edit),
    // and the names of the headings it puts in. Every other block (headings
    // among them) keeps its kind, level, words and markup, and its quotes,
    // lists and list items.
    struct HeadingChange
    {
        enum Kind {
            // The heading at the section's start gets a new name (added).
            Renamed,
            // The section's headings and blocks stand elsewhere, its headings
            // maybe at other levels.
            Moved,
            // The section's headings and blocks are gone.
            Deleted,
            // The section's headings and blocks stand once more.
            Copied,
            // A new heading (added) and nothing else.
            Added,
        };
        Kind kind = Added;
        int sectionStart = -1;
        // -1: the section runs to the text's end.
        int sectionEnd = -1;
        QStringList added;
        // The level a moved or copied section's heading is asked to stand
        // at, its subsections each one below the heading they stand in; 0
        // when the section keeps its levels.
        int level = 0;
    };
    // Runs a section edit (from beginSectionEdit to endSectionEdit) and
    // checks the Markdown text after it, read as the preview reads it. An
    // edit that changed more (a heading in a list item read as code after
    // it, a paragraph that became code, a definition lost) is taken back and
    // made once more as its second try. The first try puts a section or a
    // new heading in as it is and renames only the words a name changes;
    // the second fits a section or a new heading to the list item
    // indentation of its place and writes a new name whole. An edit that
    // still changes more is taken back and refused with a word. The text of
    // an edit taken back is the text before it, to the character, and
    // leaves no step to undo.
    void applyCheckedSectionEdit(const HeadingChange &change, const std::function<void()> &edit);
    // Whether the text reads as the change asks: every block the edit did
    // not touch in the same containers with the same words and markup, the
    // section put in where it was asked to go; else what differs, for the
    // writer.
    bool headingsChangedAsExpected(const QString &before, const HeadingChange &change, bool exactNames,
                                   QString *differs) const;
    // Notes the lines a move, copy or new heading put in, and the place
    // (before the insertion, in text) whose containers they should stand
    // in; -1 for the top level at the text's end.
    void markSectionLanding(int start, int end, const QString &text, int place);
    // The change of an edit of the heading's section.
    static HeadingChange sectionChange(HeadingChange::Kind kind, const HeadingPtr &heading,
                                       const QStringList &added = QStringList(), int level = 0);
    // The level of a section moved or copied into the target; 0 when it
    // keeps its levels.
    static int levelInto(const OutlineHeading &target);
    // Gives the editor its text back (as toRawText() had it), changing only
    // the characters that differ.
    void restoreSectionEditText(const QString &text);
    // Section lines, or a new heading's line, fitted to the place they go
    // to: without the indentation of the list item they came from (own),
    // with that of the list item whose heading follows at the position.
    QString fittedToPlace(const QString &lines, const QString &own, int position, int ownLines = -1) const;
    void selectSection(QTextCursor &cursor, const HeadingPtr &heading) const;
    SectionContent sectionContent(const QTextCursor &selection) const;
    // Fills in the body and separator of a Markdown section and returns the
    // characters a move takes out of the text: [*removeStart, *removeEnd).
    void splitSectionText(SectionContent &content, int start, int end, int *removeStart, int *removeEnd) const;
    void putSectionOnClipboard(const QTextCursor &selection, const SectionContent &content);
    // Inserts the section at the position (rich text: after a two-line
    // gap; Markdown: with its lines as they were, and a blank line only
    // where a heading would otherwise join the text beside it); returns
    // where the section starts.
    int openGapAndInsert(int position, const SectionContent &content, int *insertedEnd);
    int insertMarkdownSection(int position, const SectionContent &content, int *insertedEnd);
    // Makes sure that the headings at the positions read as headings: a
    // blank line goes in front of one that joined the line above it.
    // Returns the characters added before the first position.
    int keepHeadingsReadable(int first, int second);
    // Closes a block left open at the end of a Markdown text, which would
    // take in whatever is put after it; the document's end form stays.
    void closeBlockOpenAtEnd();
    void cleanUpAfterSectionEdit();
    // Notes a place where the edit cut text out or put it in: the clean-up
    // keeps to these places.
    void markSectionEditJoint(int position);
    // Takes the section out of the text; a move puts it on the clipboard
    // first.
    RemovedSection removeSection(const HeadingPtr &heading, bool forMove);
    // Returns the characters added in front of the heading at the position,
    // which followed the removed text.
    int keepHeadingApart(int position, const QString &removedText);
    // Cuts the source section and inserts it after the target's section;
    // returns where the inserted text starts.
    int moveSectionBehindTarget(const HeadingPtr &source, const HeadingPtr &target, int *pastedEnd);
    void insertHeadingAt(int position, int level, const QString &text);
    void renameHeading(const HeadingPtr &heading, const QString &name);
    void insertMarkdownHeadingAt(int position, int level, const QString &text);
    // Gives the Markdown heading the level: a run of "#" of the level, an
    // underline of "=" or "-", or a "#" heading in place of an underlined
    // one from level 3 on.
    void writeHeadingLevel(const OutlineHeading &heading, int level);
    // Re-levels a section pasted into a target: one level below it, unless
    // the target is of the lowest level already.
    void relevelPastedIntoTarget(int pasted, int pastedEnd, const HeadingPtr &source, const HeadingPtr &target);
    HeadingList headingsOfRange(int start, int end) const;
    // The headings of the whole text: those last announced while the text is
    // still the one they were read from.
    HeadingList headingsOfText() const;
    void announceOutline(const QString &text, const HeadingList &headings);
    void refreshOutlineNow();

    bool m_richText;
    // Shared with other panels; its owner may delete it before this panel.
    QPointer<FileTask> m_fileTask;
    int m_editorMargin;
    QVBoxLayout *m_mainLayout = nullptr;
    QHBoxLayout *m_editorLayout = nullptr;
    EditorContainer *m_editorContainer = nullptr;
    QScrollBar *m_outerScrollBar = nullptr;
    FindReplacePanel *m_findReplacePanel = nullptr;
    DocumentEdit *m_editor = nullptr;
    QCommonStyle *m_scrollBarStyle = nullptr;
    int m_topMargin = 0;
    QTimer m_scrollSyncTimer;
    bool m_contentLoaded = false;
    bool m_outlineRefactoring = false;
    QList<QTextCursor> m_sectionEditJoints;
    // A section edit runs under applyCheckedSectionEdit, which records its
    // step; the second try of one fits the text to its place.
    bool m_checkedSectionEdit = false;
    bool m_sectionEditSecondTry = false;
    // The lines a section edit put in, and the containers of their place.
    bool m_sectionLanded = false;
    QTextCursor m_sectionLandingStart;
    bool m_sectionLandingAtStart = false;
    QTextCursor m_sectionLandingEnd;
    QVector<SectionBlocks::Container> m_sectionLandingPlace;
    // Counts the outline builds asked for; a background result of an older
    // one is dropped.
    quint64 m_outlineGeneration = 0;
    int m_outlineBuildsRunning = 0;
    // A section edit's outline is on its way in the background.
    bool m_outlineRefactoringPending = false;
    // The Markdown text the headings last announced were read from.
    QString m_announcedText;
    HeadingList m_announcedHeadings;
    QMetaObject::Connection m_textChangedConnection;
    QString m_projectPath;
    QTimer m_changeNotifyTimer;
    int m_changeNotifyInterval = CHANGE_NOTIFY_INTERVAL_MS;
    QTimer m_saveTimer;
    qint64 m_saveInterval = SAVE_INTERVAL_MS;
    QTimer m_steadyFileTimer;
    int m_steadyFileInterval = STEADY_FILE_MS;
    // The file's size, time and inode when it was last seen changed.
    QByteArray m_steadyFileStamp;
    QString m_filePath;
    qint64 m_lastSaveTime = 0;
    QString m_loadedContent;
    // The editor's text, read once while a load or a pause in typing is
    // handled (outline, word count, preview and history use it); null
    // otherwise.
    QString m_textSnapshot;
    // The change history starts from the text of the load under way.
    bool m_seedHistoryOnLoad = false;
    PiecewiseTextLoad *m_pieceLoad = nullptr;
    BackgroundFileRead *m_fileRead = nullptr;
    qint64 m_backgroundReadMinBytes = BACKGROUND_READ_MIN_BYTES;
    // The panel was shown while its file was read: the pending scroll value
    // is applied once the text is in.
    bool m_scrollAwaitsText = false;
    // Sees the text edited by anything but the load while pieces are still
    // to come.
    QMetaObject::Connection m_editWhileLoadingConnection;
    bool m_editedWhileLoading = false;
    // A load in pieces was dropped before its end: the editor holds part of
    // the document, which is loaded again when the panel is given it again.
    bool m_loadStopped = false;
    int m_pendingSelectionStart = 0;
    int m_pendingSelectionEnd = 0;
    int m_pendingScrollValue = -1;
    bool m_closing = false;
    // Texts of the current document handed to the file task and not
    // answered yet, oldest first.
    QStringList m_textsBeingWritten;
    bool m_lastSaveFailed = false;
    // The outside text that came while the user was asked about it.
    bool m_asking = false;
    // The newest text of the file that came while the user was asked; null
    // when none came.
    QString m_textWhileAsking;
    // The file's text the user is asked about.
    QString m_textAskedAbout;
    // Told to stop while the user was asked: the text was kept and written
    // meanwhile, the question's answer no longer counts.
    bool m_answeredWithoutAsking = false;
    bool m_answeringInBox = false;
    enum class Question { None, Changed, Deleted, ReadOnly };
    Question m_question = Question::None;
    QuestionBar *m_questionBar = nullptr;
    QuestionBar *m_failureBar = nullptr;
    // The writer chose to keep the file read-only: not asked again until a
    // save succeeds or another document comes.
    bool m_readOnlyDeclined = false;
    // Why the failure bar told a failure since the last save that
    // succeeded.
    QString m_toldFailure;
    // The editor's text when the question about a change was asked, and the
    // same text with the file's version where both changed the same lines.
    QString m_shownWhenAsked;
    QString m_mergedTheirs;
    // Closes the tab of a document whose file was deleted.
    std::function<void()> m_closeTab;
    // The last save found the file changed by another program.
    bool m_foundChangedOnDisk = false;
    // The file as this panel last read or wrote it.
    DiskFileState m_diskState;
    bool m_byteOrderMark = true;
    LineEndings m_lineEndings;
    // The text whose lines m_lineEndings tells the endings of: the file's
    // text as last read (the loaded text, or the one found on disk).
    QString m_endingsBase;
    // The file is not UTF-8 text: read-only, never written.
    bool m_notUtf8 = false;
    QLabel *m_notUtf8Notice = nullptr;
    QLabel *m_cannotWriteNotice = nullptr;
    // What kept the last failed write from the file.
    FileWriteAccess::Obstacle m_saveObstacle = FileWriteAccess::None;
    // Writing before a close: a failure is the closing code's to report.
    bool m_writingBeforeClosing = false;
};
