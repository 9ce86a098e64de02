// Copy, cut and paste, drag and drop, the pictures inserted through the
// thumbnails popup, the panel's save round trip or a screenshot, and the
// empty-line toolbar.
#include "app/editing/editor/DocumentEdit.h"

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/editor/PastedImageFile.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/helpers/DropSource.h"
#include "app/shell/SignalBus.h"
#include "utils/QtLog.h"

#include <QDateTime>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>

namespace {

const char *docEditClipBool(bool value)
{
    return value ? "true" : "false";
}

// Matches a whole img tag and captures the src value, in single or double quotes. The pattern is
// compiled once, on first use.
const QRegularExpression &docEditClipImgTag()
{
    static const QRegularExpression pattern(QStringLiteral("<img[^<>]+src=['\"]([^'\"]*)['\"][^<>]*>"));
    return pattern;
}

// Meant to run on one tag already found by docEditClipImgTag(). An empty alt value still matches
// and gives an empty text, which differs from a tag that has no alt at all.
const QRegularExpression &docEditClipImgAlt()
{
    static const QRegularExpression pattern(QStringLiteral("<img[^<>]+alt=['\"]([^'\"]*)['\"][^<>]*>"));
    return pattern;
}

} // namespace

void DocumentEdit::logMimeData(const char *context, const QMimeData *mimeData) const
{
    // Kinds and sizes only: what a user copies (a password, a private
    // address) never reaches the log that a feedback report attaches.
    const QImage image = mimeData->hasImage() ? qvariant_cast<QImage>(mimeData->imageData()) : QImage();
    // Without picture data the image is null and its logged size is 0 by 0.
    QtLog::debug() << context << "- hasText=" << docEditClipBool(mimeData->hasText())
                   << ", hasHtml=" << docEditClipBool(mimeData->hasHtml())
                   << ", hasUrls=" << docEditClipBool(mimeData->hasUrls())
                   << ", hasColor=" << docEditClipBool(mimeData->hasColor())
                   << ", hasImage=" << docEditClipBool(mimeData->hasImage())
                   << ", textLength=" << mimeData->text().size() << ", htmlLength=" << mimeData->html().size()
                   << ", urlCount=" << mimeData->urls().size() << ", imageSize=" << image.size();
}

void DocumentEdit::handleCopy()
{
    if (acceptRichText()) {
        copy();
        return;
    }
    QString text = textCursor().selectedText();
    // QTextCursor separates paragraphs with U+2029 in selectedText(), so two selected lines "a"
    // and "b" need this step to reach the clipboard as "a", newline, "b".
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    // With nothing selected, the clipboard keeps what it held.
    if (!text.isEmpty())
        ClipboardProxy::get()->setText(text);
}

// In a read-only editor a cut becomes a plain copy; the document stays as it is.
void DocumentEdit::handleCut()
{
    if (isReadOnly()) {
        handleCopy();
        return;
    }
    if (acceptRichText()) {
        cut();
        return;
    }
    QTextCursor cursor = textCursor();
    // Read before the removal, which leaves the cursor without a selection.
    const QString text = cursor.selectedText();
    if (text.isEmpty())
        return;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    // textCursor() returned a copy: the removal changed the document, but the editor's own caret
    // follows only through this call.
    setTextCursor(cursor);
    ClipboardProxy::get()->setText(text);
}

// Replaces the selection if there is one, as a single undo step. It does not check for read-only
// mode; handlePaste() and dropEvent() do so before calling.
void DocumentEdit::insertPlainTextAtCaret(const QString &text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// The first matching kind wins: addresses, then picture data, then text. Files and pictures are
// not inserted here: a signal hands them over for saving, and the slots further down insert the
// result under its final name.
void DocumentEdit::handlePaste()
{
    if (isReadOnly())
        return;
    ClipboardProxy *clipboard = ClipboardProxy::get();
    const QMimeData *m = clipboard->mimeData();
    if (!m)
        return;
    logMimeData("DocumentEdit::handlePaste ", m);

    if (m->hasUrls()) {
        // The caret's own position serves as the drop point, in viewport coordinates as for a real
        // drop.
        emit saveDroppingFiles(cursorRect().topLeft(), m->urls());
    } else if (m->hasImage()) {
        const QImage image = clipboard->image();
        QString fileName;
        QString imageAlt;
        if (m->hasHtml()) {
            // The name is the last part of the src path, percent-decoded: "pics/my%20cat.png"
            // gives "my cat.png". If the tag has no alt, the description becomes "my cat". HTML
            // without an img tag leaves both texts empty, and the signal is still sent.
            const QRegularExpressionMatch tag = docEditClipImgTag().match(m->html());
            if (tag.hasMatch()) {
                fileName = QUrl(tag.captured(1)).fileName(QUrl::FullyDecoded);
                const QRegularExpressionMatch alt = docEditClipImgAlt().match(tag.captured(0));
                imageAlt = alt.hasMatch() ? alt.captured(1) : QFileInfo(fileName).completeBaseName();
            }
        } else if (m->hasText()) {
            fileName = m->text();
            imageAlt = QFileInfo(PastedImageFile::safeFileName(fileName)).completeBaseName();
        } else {
            QtLog::debug() << "DocumentEdit::handlePaste - found image data in clipboard but no file name";
            // Dashes stand between hours, minutes and seconds because Windows allows no colon in a
            // file name.
            imageAlt = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
            fileName = imageAlt + QStringLiteral(".png");
        }
        // The name comes from outside: only a plain file name goes on.
        if (!fileName.isEmpty())
            fileName = PastedImageFile::safeFileName(fileName);
        emit savePastingImage(fileName, image, imageAlt);
    } else if (acceptRichText()) {
        paste();
    } else if (m->hasText()) {
        QString text = m->text();
        // Each tab becomes four spaces whatever its column; there is no alignment to tab stops.
        text.replace(QLatin1Char('\t'), QStringLiteral("    "));
        insertPlainTextAtCaret(text);
    }
}

// Takes viewport coordinates. The new cursor carries no selection, so an existing selection is
// dropped.
void DocumentEdit::moveCaretTo(const QPoint &viewportPos)
{
    setTextCursor(cursorForPosition(viewportPos));
}

// Accepts the drag without looking at its content; dropEvent() sorts out the kinds.
void DocumentEdit::dragEnterEvent(QDragEnterEvent *event)
{
    QtLog::debug() << "DocumentEdit::dragEnterEvent " << "- " << event->pos();
    event->acceptProposedAction();
}

void DocumentEdit::dragMoveEvent(QDragMoveEvent *event)
{
    QtLog::debug() << "DocumentEdit::dragMoveEvent " << "- " << event->pos();
    // The caret follows the mouse and shows where the drop will land.
    moveCaretTo(event->pos());
}

// Tries four cases in order: text from the preview, a single remote SVG or GIF, picture data, and
// finally a list of addresses.
void DocumentEdit::dropEvent(QDropEvent *event)
{
    const QMimeData *m = event->mimeData();
    logMimeData("DocumentEdit::dropEvent ", m);
    const QPoint dropPos = event->pos();
    // A drag out of the preview brings its text only (a link's text, the
    // selected words): the page's addresses name no file to copy into the
    // project.
    if (DropSource::isPreview(event)) {
        // A copy, whatever the source proposed: a move would tell the source that it may remove
        // the dragged content.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        // A link's drag carries its address as text, and the link as HTML.
        const QString text = m->hasHtml() ? QTextDocumentFragment::fromHtml(m->html()).toPlainText() : m->text();
        if (!isReadOnly() && !text.isEmpty()) {
            moveCaretTo(dropPos);
            insertPlainTextAtCaret(text);
        }
        emit SignalBus::get()->activateMainWindow();
        return;
    }
    const QList<QUrl> urls = m->urls();

    // Comes before the picture case because a QImage holds one still raster, which would lose a
    // GIF's animation and an SVG's shapes. These are linked by address instead. The test looks at
    // the end of the full address, so "logo.SVG" passes while "logo.svg?v=2" goes on to the cases
    // below.
    if (urls.size() == 1 && !urls.first().isLocalFile()) {
        const QString address = urls.first().toString();
        if (address.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)
            || address.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) {
            event->acceptProposedAction();
            insertFileLinks({address});
            return;
        }
    }

    if (m->hasImage()) {
        // The dragged text is preferred as the source of the name, and only its last path part
        // counts: "pics/cat.png" gives "cat.png". The first address serves only if there is no
        // text. Without a name the picture is not saved.
        QString fileName;
        if (m->hasText())
            fileName = QFileInfo(m->text()).fileName();
        else if (!urls.isEmpty())
            fileName = urls.first().fileName(QUrl::FullyDecoded);
        if (!fileName.isEmpty()) {
            event->acceptProposedAction();
            emit saveDroppingImage(dropPos, PastedImageFile::safeFileName(fileName),
                                   qvariant_cast<QImage>(m->imageData()));
        }
    } else if (!urls.isEmpty()) {
        event->acceptProposedAction();
        // A mixed drop is split. With two local files and one web address, the address is linked
        // at once, while the two files go out for saving and are linked later by
        // onDroppingFilesSaved().
        QList<QUrl> localUrls;
        QStringList addresses;
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                localUrls.append(url);
            else
                addresses.append(url.toString());
        }
        insertFileLinks(addresses);
        if (!localUrls.isEmpty())
            emit saveDroppingFiles(dropPos, localUrls);
    }
    emit SignalBus::get()->activateMainWindow();
}

// The picture goes in wherever the caret is by now; unlike the two drop slots, this one gets no
// position.
void DocumentEdit::onPastingImageSaved(QString fileName, QString imageAlt)
{
    insertImage(imageAlt, fileName);
}

void DocumentEdit::onDroppingImageSaved(QPoint cursorPos, QString fileName)
{
    // The caret may have moved while the file was being saved, so it is set back to the drop point
    // first.
    moveCaretTo(cursorPos);
    insertImage(QFileInfo(fileName).completeBaseName(), fileName);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

void DocumentEdit::onDroppingFilesSaved(QPoint cursorPos, QStringList fileNames)
{
    moveCaretTo(cursorPos);
    insertFileLinks(fileNames);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

void DocumentEdit::onTakingScreenshotFinished(qlonglong editorId, QString docFilePath, QString screenshotPath)
{
    // The id is this editor's address as a number, as sent by onQuickInsertScreenshotClicked().
    // The path must match too, so a screenshot asked for in one document does not land in another
    // that the editor has opened since.
    if (editorId != reinterpret_cast<qlonglong>(this) || docFilePath != m_filePath)
        return;
    const QFileInfo info(screenshotPath);
    insertImage(info.completeBaseName(), info.fileName());
    emit SignalBus::get()->fileAddedInternally(screenshotPath);
    ensureCursorVisible();
    setFocus(Qt::OtherFocusReason);
}

// Opens the popup empty; the pictures arrive later through onImageThumbnailsGenerated(). It has to
// be shown before it is placed, because positionImageThumbnailsPopup() ignores a hidden popup.
void DocumentEdit::requestInsertingImage()
{
    QtLog::debug() << "DocumentEdit::requestInsertingImage...";
    if (m_quickInsertingToolbar)
        m_quickInsertingToolbar->hide();
    if (!m_imageThumbnailsPopup)
        return;
    m_imageThumbnailsPopup->clearImagePaths();
    m_caretMovesAtPopupOpen = m_caretMoves;
    m_imageThumbnailsPopup->show();
    positionImageThumbnailsPopup();
    m_imageThumbnailsPopup->raise();
    // A window of its own: its keys work only once it is the active one,
    // which no window manager may make it.
    m_imageThumbnailsPopup->activateWindow();
    m_imageThumbnailsPopup->setFocus(Qt::OtherFocusReason);
    emit SignalBus::get()->requestingImageThumbnails();
}

// Returns whether the picture was inserted. The popup is a window of its own and does not vanish
// with the editor, so it is hidden here when the editor is no longer shown.
bool DocumentEdit::insertChosenImage(const QString &imageAlt, const QString &imagePath)
{
    if (!isVisible()) {
        QtLog::warning() << "DocumentEdit::insertChosenImage - the editor is not shown, nothing inserted, filePath="
                         << m_filePath;
        if (m_imageThumbnailsPopup)
            m_imageThumbnailsPopup->hide();
        return false;
    }
    insertImage(imageAlt, imagePath);
    return true;
}

void DocumentEdit::onImageThumbnailsGenerated(QString projectPath, QString currentDocPath, QStringList imagePaths)
{
    if (!isVisible() || !m_imageThumbnailsPopup)
        return;
    QtLog::debug() << "DocumentEdit::onImageThumbnailsGenerated " << "- imagePaths=" << imagePaths;
    // This slot does not empty the list; requestInsertingImage() did that before asking for the
    // pictures.
    m_imageThumbnailsPopup->addImagePaths(projectPath, currentDocPath, imagePaths);
    // Grown to show the pictures, it is placed again for its new size.
    m_imageThumbnailsPopup->adjustSize();
    positionImageThumbnailsPopup();
}

void DocumentEdit::positionImageThumbnailsPopup()
{
    if (!m_imageThumbnailsPopup || !m_imageThumbnailsPopup->isVisible() || m_imageThumbnailsPopup->beingDragged())
        return;
    const QRect c = currentCursorRect();
    const QSize popupSize = m_imageThumbnailsPopup->size();
    const int popupHeight = popupSize.height();
    const int editorHeight = height();
    // Starts 10 pixels left of the caret, but not left of the editor: a caret at 50 gives 40, one
    // at 9 gives 0.
    const int x = c.left() > 9 ? c.left() - 10 : 0;
    const int below = c.bottom() + 7;
    // Below the caret if the popup fits there or if at least half of the editor's height is left
    // there, otherwise above, with a gap of 6 pixels either way. In an editor 600 high with a
    // popup of 200, a caret spanning 480 to 500 gives below = 507; 707 exceeds 600 and 507 exceeds
    // 93, so y = 480 - 200 - 6 = 274.
    const int y = (below + popupHeight <= editorHeight || below <= editorHeight - below) ? below
                                                                                          : c.top() - popupHeight - 6;
    // The popup is a top-level window, so move() expects screen coordinates.
    QPoint place = mapToGlobal(QPoint(x, y));
    // Whole on the screen, whatever its size.
    if (const QScreen *shownOn = screen()) {
        const QRect area = shownOn->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919 a
        // popup 400 wide starts at 1520 at most. The outer qMax wins for a popup larger than the
        // screen, keeping its top left corner in view.
        place.setX(qMax(area.left(), qMin(place.x(), area.right() + 1 - popupSize.width())));
        place.setY(qMax(area.top(), qMin(place.y(), area.bottom() + 1 - popupSize.height())));
    }
    m_imageThumbnailsPopup->move(place);
}

void DocumentEdit::showOrHideQuickInsertingToolbar()
{
    if (acceptRichText() || !m_quickInsertingToolbar)
        return;
    // The toolbar floats in the editor's parent, which the editor often gets
    // only after construction; without one it would be a window of its own.
    if (!parentWidget()) {
        m_quickInsertingToolbar->hide();
        return;
    }
    // setParent() also hides the widget; the show() below brings it back where it is wanted.
    if (m_quickInsertingToolbar->parentWidget() != parentWidget())
        m_quickInsertingToolbar->setParent(parentWidget());
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        // Only a truly empty line counts: one that holds just spaces hides the toolbar.
        m_quickInsertingToolbar->hide();
    } else if (cursor.block().text().isEmpty()) {
        // Shown first, since positionQuickInsertingToolbar() does nothing for a hidden toolbar.
        m_quickInsertingToolbar->show();
        positionQuickInsertingToolbar();
        m_quickInsertingToolbar->raise();
    } else {
        m_quickInsertingToolbar->hide();
    }
}

void DocumentEdit::positionQuickInsertingToolbar()
{
    if (!m_quickInsertingToolbar || !isVisible() || !m_quickInsertingToolbar->isVisible())
        return;
    const QRect c = currentCursorRect();
    const int tw = m_quickInsertingToolbar->width();
    const int th = m_quickInsertingToolbar->height();
    // Leaves 5 pixels between toolbar and caret: with the caret at 60 and a width of 40, x is 15.
    // With the caret at 30 it stops at 0, the editor's left edge. The editor's own position is
    // added because the toolbar is its sibling and is placed in the parent's coordinates.
    const int x = qMax(5, c.left() - tw) - 5 + this->x();
    int y;
    if (c.top() + th > height()) {
        m_quickInsertingToolbar->setArrowAtTop(false);
        // Near the lower edge the bottoms are aligned instead of the tops. With a height of 400, a
        // toolbar of 60 and a caret from 370 to 389, 430 exceeds 400, so y = 330 and both end at
        // 389.
        y = c.bottom() - th + 1 + this->y();
    } else {
        m_quickInsertingToolbar->setArrowAtTop(true);
        y = c.top() + this->y();
    }
    m_quickInsertingToolbar->move(x, y);
}

void DocumentEdit::onQuickInsertImageClicked()
{
    if (!isVisible())
        return;
    QtLog::debug() << "DocumentEdit::onQuickInsertImageClicked... ";
    requestInsertingImage();
}

void DocumentEdit::onQuickInsertScreenshotClicked()
{
    if (!isVisible())
        return;
    QtLog::debug() << "DocumentEdit::onQuickInsertScreenshotClicked... ";
    // Both values come back to onTakingScreenshotFinished(), which uses them to tell whether the
    // screenshot belongs to this editor.
    emit SignalBus::get()->takingScreenshotRequested(reinterpret_cast<qlonglong>(this), m_filePath);
}

void DocumentEdit::onQuickInsertTableClicked()
{
    if (!isVisible())
        return;
    QtLog::debug() << "DocumentEdit::onQuickInsertTableClicked... ";
    insertTable();
}
