/*
 * Puts pictures and file links into the rich-text document, finds and reads the files behind them,
 * and keeps the resize frame on the picture at the caret. When the document needs a resource it
 * calls loadResource(), which turns the name into a path, checks that it may be read and hands
 * pictures to loadPicture(). Insertion and sizing get their pixels through readImage(), which asks
 * the document and so passes the same checks. Pictures above m_largePicturePixels come in two
 * steps, a blank first and the pixels later from a pool thread, with m_picturesBeingRead recording
 * what is under way.
 */
#include "app/richtext/RichTextDocumentEdit.h"

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/richtext/RichTextImageResizeLayer.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/image/ScaledImageReader.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const int RICH_TEXT_IMAGE_SIDE_GAP = 20;
// Pictures are read at least this wide, so that a narrow window that grows
// does not show them blurred.
const int RICH_TEXT_MIN_PICTURE_READ_WIDTH = 1280;

// The source a picture is stored under: its path as a URL reference, each
// character that a URL reads otherwise ("#", "?", "%", quotes, spaces...)
// percent-encoded, so that the editor, the preview and the site all find
// the file it names.
// An address of the web, or a file URL, is a URL already and stays as it is.
QString richTextImageSource(const QString &path)
{
    static const QRegularExpression address(QStringLiteral("^(https?|data|file):"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (address.match(path).hasMatch())
        return path;
    // "img/my pic#1.png" becomes "img/my%20pic%231.png": slashes stay, so folders still read as
    // folders. The colon of "C:/a.png" is encoded too, which keeps the drive letter from being
    // taken for a URL scheme. localResourcePath() undoes the encoding.
    return QString::fromLatin1(QUrl::toPercentEncoding(path, QByteArrayLiteral("/")));
}

// A picture at the cursor, as an image format: no HTML is parsed, so no
// name is read as markup.
void insertRichTextPicture(QTextCursor &cursor, const QString &path, const QString &alt, const QSizeF &size)
{
    QTextImageFormat format;
    format.setName(richTextImageSource(path));
    format.setProperty(QTextFormat::ImageAltText, alt);
    // A side that is zero or negative, as in a default QSizeF, is left out of the format;
    // imageSize() later works it out from the picture.
    if (size.width() > 0)
        format.setWidth(size.width());
    if (size.height() > 0)
        format.setHeight(size.height());
    cursor.insertImage(format);
}

const QStringList &richTextImageSuffixes()
{
    // Built once, on the first call, in lower case; callers must lower the suffix they look up.
    static const QStringList suffixes = []() {
        QStringList list;
        for (const QByteArray &format : QImageReader::supportedImageFormats())
            list << QString::fromLatin1(format).toLower();
        return list;
    }();
    return suffixes;
}

// The bytes of a resource that may not be read: not null, so that the
// document does not go looking for the file itself, and no picture.
QVariant richTextRefusedResource()
{
    return QVariant(QByteArray(""));
}

} // namespace

int RichTextDocumentEdit::maxImageWidth() const
{
    // Zero or negative while the editor is no wider than the gap, so callers bound the result
    // themselves.
    return width() - RICH_TEXT_IMAGE_SIDE_GAP;
}

QString RichTextDocumentEdit::documentFolder() const
{
    return QFileInfo(filePath()).absolutePath();
}

QString RichTextDocumentEdit::localResourcePath(const QString &name) const
{
    static const QStringList remoteSchemes = {QStringLiteral("http:"), QStringLiteral("https:"),
                                              QStringLiteral("data:")};
    for (const QString &scheme : remoteSchemes) {
        if (name.startsWith(scheme, Qt::CaseInsensitive))
            return QString();
    }
    // Checked apart from the plain names below because a file URL carries its own absolute path
    // and is not resolved against the document's folder.
    if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(name).toLocalFile();
    if (name.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive))
        return QString();
    // A source is a URL reference ("%23" is a "#" of the name); one written
    // before names were encoded may name its file as it is written.
    const QDir folder(documentFolder());
    // QDir::filePath() returns an absolute path unchanged, so only relative names are placed in
    // the document's folder.
    const QString decoded = folder.filePath(QUrl::fromPercentEncoding(name.toUtf8()));
    // The decoded name wins when both files exist. "a%23.png" means "a#.png", and stands for a
    // file literally called "a%23.png" only if that one exists and "a#.png" does not.
    if (decoded != folder.filePath(name) && !QFileInfo::exists(decoded) && QFileInfo::exists(folder.filePath(name)))
        return folder.filePath(name);
    return decoded;
}

bool RichTextDocumentEdit::mayReadFile(const QString &path) const
{
    // The canonical path has links and ".." resolved, so a name like "../../x.png" is judged by
    // where it really leads. It is empty for a file that does not exist, which is refused, as is
    // everything while the document has no file path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || filePath().isEmpty())
        return false;
    const QStringList roots = {documentFolder(), m_projectPath};
    for (const QString &root : roots) {
        // The roots are made canonical as well, or a project opened through a symbolic link would
        // not match its own files. An unset project path is skipped.
        const QString canonicalRoot = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
        if (!canonicalRoot.isEmpty() && FileUtils::isParent(canonicalRoot, canonical))
            return true;
    }
    return false;
}

QVariant RichTextDocumentEdit::loadResource(int type, const QUrl &name)
{
    const QString text = name.toString();
    const QString path = localResourcePath(text);
    // An empty path means the name is not a local file, and the base class decides what to do with
    // it.
    if (path.isEmpty()) {
        QtLog::debug() << "RichTextDocumentEdit::loadResource - type=" << type << ", url=" << text;
        return DocumentEdit::loadResource(type, name);
    }
    if (!mayReadFile(path)) {
        QtLog::warning() << "RichTextDocumentEdit::loadResource - not read, outside the document's folder and project: url="
                         << text;
        return richTextRefusedResource();
    }
    if (type == QTextDocument::ImageResource)
        return loadPicture(name, path);
    return FileUtils::readFileToByteArray(path);
}

int RichTextDocumentEdit::pictureReadWidth() const
{
    // The widest the page can grow to: the screen's width.
    const QScreen *shown = screen() ? screen() : QGuiApplication::primaryScreen();
    const int screenWidth = shown ? shown->availableGeometry().width() : 0;
    // With an editor 800 wide on a 1920 screen this gives 1920, so widening the window later needs
    // no second read.
    return qMax(qMax(maxImageWidth(), screenWidth), RICH_TEXT_MIN_PICTURE_READ_WIDTH);
}

// Returns what the document can show at once: the picture itself when small, a refused resource
// when unreadable, or a blank that the finished handler below replaces. loadResource() calls it
// after mayReadFile(), so filePath() is not empty here.
QVariant RichTextDocumentEdit::loadPicture(const QUrl &name, const QString &path)
{
    const QSize size = ScaledImageReader::size(path);
    const int readWidth = pictureReadWidth();
    // Multiplied as qint64, since 50000 x 50000 pixels already overflows an int. A file whose size
    // cannot be told counts as small and is read right here.
    const bool large = size.isValid() && qint64(size.width()) * size.height() > m_largePicturePixels;
    if (!large) {
        const QImage image = ScaledImageReader::read(path, readWidth);
        return image.isNull() ? richTextRefusedResource() : QVariant(QPixmap::fromImage(image));
    }
    // A large picture is read on a pool thread; meanwhile a blank of its
    // size holds its place, so the text around it does not move when it comes.
    const QSize fitted = ScaledImageReader::fittedSize(size, readWidth);
    QPixmap placeholder(fitted);
    placeholder.fill(Qt::transparent);
    // Known by the file it was read from: another document's picture of the
    // same name is not this one.
    const QString document = filePath();
    // A name asked for again during its read only gets another blank. If the editor has moved to
    // another document meanwhile, a second read starts and takes over the entry.
    if (m_picturesBeingRead.value(name) != document) {
        m_picturesBeingRead.insert(name, document);
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Connected before setFuture(), so a read that ends at once is not missed. With the editor
        // as context the handler runs on its thread, where a QPixmap may be made, and does not run
        // once the editor is gone.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, name, document, fitted]() {
            watcher->deleteLater();
            // The entry may by now belong to a newer read for another document; that one must
            // stay.
            if (m_picturesBeingRead.value(name) == document)
                m_picturesBeingRead.remove(name);
            const QImage image = watcher->result();
            // A result for a document no longer shown is dropped, and a failed read leaves the
            // blank in place.
            if (document != filePath() || image.isNull())
                return;
            // Stored under the same name, it takes the place of the blank. Inside this lambda the
            // plain name "document" is the captured path, hence this->document().
            this->document()->addResource(QTextDocument::ImageResource, name, QPixmap::fromImage(image));
            // A picture of the expected size only needs repainting; another size shifts the text,
            // so the whole document is laid out again.
            if (image.size() != fitted)
                this->document()->markContentsDirty(0, this->document()->characterCount());
            viewport()->update();
            emit pictureRead(name);
        });
        QtLog::debug() << "RichTextDocumentEdit::loadPicture - read on a pool thread: " << path << ", " << size;
        // The task holds copies of the path and width only and does not touch the editor, which
        // may change or go away while it runs.
        watcher->setFuture(QtConcurrent::run([path, readWidth]() { return ScaledImageReader::read(path, readWidth); }));
    }
    return placeholder;
}

QImage RichTextDocumentEdit::readImage(const QString &name)
{
    // Asking the document reuses pictures it already holds and otherwise ends in loadResource().
    // For a large picture still being read, this yields the transparent blank, whose size serves
    // for the proportions.
    const QVariant resource = document()->resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.userType() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.userType() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    return QImage::fromData(resource.toByteArray());
}

void RichTextDocumentEdit::insertImage(const QString &imageAlt, const QString &imagePath)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const QImage image = readImage(richTextImageSource(imagePath));
    QSizeF size;
    if (!image.isNull() && image.width() > 0) {
        // A 1600 x 800 picture with 780 available is inserted as 780 x 390. The lower bounds of 1
        // cover a very narrow editor and very flat pictures.
        const double width = qMax(1, qMin(image.width(), maxImageWidth()));
        size = QSizeF(width, qMax(1.0, static_cast<double>(image.height()) / image.width() * width));
    } else {
        QtLog::warning() << "RichTextDocumentEdit::insertImage - unreadable picture inserted without a size: path="
                         << imagePath;
    }
    insertRichTextPicture(cursor, imagePath, imageAlt, size);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void RichTextDocumentEdit::insertFileLinks(const QStringList &fileNames)
{
    QTextCursor cursor = textCursor();
    for (const QString &fileName : fileNames) {
        const QFileInfo info(fileName);
        const QString baseName = info.completeBaseName();
        // Each file gets its own edit block, so undo takes back one dropped file at a time.
        cursor.beginEditBlock();
        if (richTextImageSuffixes().contains(info.suffix().toLower())) {
            const QImage image = readImage(richTextImageSource(fileName));
            QSizeF size;
            // Only the width is stored; the height stays unset and follows from the picture's
            // proportions.
            if (!image.isNull() && image.width() > 0)
                size.setWidth(qMax(1, qMin(image.width(), maxImageWidth())));
            insertRichTextPicture(cursor, fileName, baseName, size);
        } else {
            // Encoding also turns an apostrophe into "%27", so a file name cannot end the quoted
            // href early.
            const QString href = QString::fromUtf8(QUrl::toPercentEncoding(fileName, "/"));
            // Both values go into one arg() call: with two chained calls, a "%20" in the encoded
            // path would be taken for a place marker by the second.
            cursor.insertHtml(QStringLiteral("<a href='%1'>%2</a>").arg(href, baseName.toHtmlEscaped()));
        }
        cursor.endEditBlock();
    }
    setTextCursor(cursor);
}

bool RichTextDocumentEdit::isImageAt(int position) const
{
    if (position < 0 || document()->characterAt(position) != QChar::ObjectReplacementCharacter)
        return false;
    QTextCursor cursor(document());
    // A cursor's charFormat() describes the character before it, so the cursor has to stand just
    // behind the one tested.
    cursor.setPosition(position + 1);
    return cursor.charFormat().isImageFormat();
}

// Finds the picture touching the caret and returns cursors before and after its single character,
// or two null cursors if there is none. The second cursor's charFormat() is the picture's format.
// With pictures on both sides of the caret, the one before it is taken.
QPair<QTextCursor, QTextCursor> RichTextDocumentEdit::currentImageCursors() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    if (block.text().trimmed().isEmpty())
        return {};
    const int position = cursor.position();
    // The comparison with the block's start keeps the search from reaching into the previous
    // paragraph.
    const bool imageBefore = position > block.position() && isImageAt(position - 1);
    if (!imageBefore) {
        if (cursor.atBlockEnd() || !isImageAt(position))
            return {};
    }
    const int start = !cursor.atBlockStart() && imageBefore ? position - 1 : position;
    QTextCursor first(document());
    first.setPosition(start);
    QTextCursor second(document());
    second.setPosition(start + 1);
    return qMakePair(first, second);
}

QSizeF RichTextDocumentEdit::imageSize(const QTextImageFormat &format)
{
    qreal width = format.width();
    qreal height = format.height();
    // An 800 x 600 picture with only a width of 400 stored gets the height 600 / 800 * 400 = 300.
    // If the width is the missing side, both are worked out anew and a stored height is not used.
    if (width <= 0 || height <= 0) {
        const QImage image = readImage(format.name());
        if (!image.isNull() && image.width() > 0) {
            if (width <= 0)
                width = qMin(maxImageWidth(), image.width());
            height = static_cast<qreal>(image.height()) / image.width() * width;
        }
    }
    // A picture of unknown size still gets a frame one can see and grab.
    return QSizeF(qMax<qreal>(1, width), qMax<qreal>(1, height));
}

void RichTextDocumentEdit::showOrHideResizingLayer()
{
    const QPair<QTextCursor, QTextCursor> image = isVisible() ? currentImageCursors() : QPair<QTextCursor, QTextCursor>();
    if (image.first.isNull()) {
        m_imageResizeLayer->hide();
        return;
    }
    const QTextBlock block = image.first.block();
    const QRectF blockRect = document()->documentLayout()->blockBoundingRect(block);
    const int blockHeight = static_cast<int>(blockRect.height());
    const QTextImageFormat format = image.second.charFormat().toImageFormat();
    const QSizeF size = imageSize(format);
    const int w = static_cast<int>(size.width());
    const int h = static_cast<int>(size.height());
    const QRect r1 = cursorRect(image.first);
    // A picture taller than the text stands at its line's top; a smaller one
    // on the line's baseline.
    int top = r1.top();
    const QTextLine line = block.layout() ? block.layout()->lineForTextPosition(image.first.position() - block.position())
                                          : QTextLine();
    if (line.isValid()) {
        // Block and line positions are in document coordinates; taking off the scroll value brings
        // them to the viewport coordinates that cursorRect() uses.
        const int lineTop = static_cast<int>(blockRect.top() + line.y()) - verticalScrollBar()->value();
        const qreal textAscent = QFontMetricsF(format.font()).ascent();
        // With a line top of 100 and a line ascent of 12, a picture 8 high starts at 100 + 12 - 8
        // = 104.
        top = h >= textAscent ? lineTop : lineTop + static_cast<int>(line.ascent()) - h;
    } else {
        // Without a laid-out line the place comes from the caret rectangles on both sides of the
        // picture: at the bottom of their span if it fills the block, otherwise centred in it.
        const QRect r2 = cursorRect(image.second);
        const int span = r2.bottom() - r1.top() + 1;
        top = span == blockHeight ? r1.top() + (span - h) : static_cast<int>(r1.top() + (span - h) * 0.5);
    }
    m_imageResizeLayer->updateGeometry(QRect(r1.left(), top, w, h));
    m_imageResizeLayer->setMaxWidth(maxImageWidth());
    m_imageResizeLayer->show();
    QtLog::debug() << "RichTextDocumentEdit::showOrHideResizingLayer - image=" << format.name() << ", width=" << w
                   << ", height=" << h << ", blockHeight=" << blockHeight << ", cursorRect=" << r1;
}

void RichTextDocumentEdit::onImageResized(int width, int height)
{
    const QPair<QTextCursor, QTextCursor> image = currentImageCursors();
    if (image.first.isNull())
        return;
    const int maxWidth = maxImageWidth();
    // qBound() needs a maximum not below its minimum, which a very narrow editor does not give;
    // then only the lower bound applies.
    const int boundedWidth = maxWidth > 0 ? qBound(1, width, maxWidth) : qMax(1, width);
    const int boundedHeight = qMax(1, height);
    QTextImageFormat format = image.second.charFormat().toImageFormat();
    format.setWidth(boundedWidth);
    format.setHeight(boundedHeight);
    // The selection is made on a copy that is not set back, so the writer's caret stays where it
    // was.
    QTextCursor cursor = textCursor();
    cursor.setPosition(image.first.position());
    cursor.setPosition(image.second.position(), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
}
