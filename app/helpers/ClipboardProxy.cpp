/*
 * Wraps the system clipboard in one shared object that get() creates on first use. Reads go
 * straight to the clipboard, so they also see what other programs put there. Changes are announced
 * by dataChanged(), forwarded from QClipboard; the text, HTML and file path setters emit it
 * themselves as well, so a slot may run twice for one call and has to bear that. The image, pixmap
 * and MIME data setters rely on the forwarded signal alone.
 */
#include "app/helpers/ClipboardProxy.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

ClipboardProxy *ClipboardProxy::m_instance = nullptr;

ClipboardProxy *ClipboardProxy::get()
{
    if (!m_instance) {
        // Needs an existing QGuiApplication; its clipboard becomes the parent and so the owner of
        // the instance.
        m_instance = new ClipboardProxy(QGuiApplication::clipboard());
        QtLog::debug() << "ClipboardProxy::get - created new ClipboardProxy instance.";
    }
    return m_instance;
}

ClipboardProxy::ClipboardProxy(QClipboard *clipboard)
    : QObject(clipboard)
    , m_clipboard(clipboard)
{
    connect(m_clipboard, &QClipboard::dataChanged, this, &ClipboardProxy::dataChanged);
    // The clipboard deletes this child with itself. Resetting the pointer then keeps get() from
    // handing out a deleted object.
    connect(this, &QObject::destroyed, [] { m_instance = nullptr; });
}

void ClipboardProxy::setCutting(bool cutting)
{
    m_cutting = cutting;
    emit cuttingChanged();
}

QString ClipboardProxy::text() const
{
    return m_clipboard->text(QClipboard::Clipboard);
}

void ClipboardProxy::setText(const QString &text)
{
    // The new data replaces every format held before, HTML included, and the clipboard takes
    // ownership of it.
    auto *data = new QMimeData;
    data->setText(text);
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    emit dataChanged();
}

QString ClipboardProxy::html() const
{
    const QMimeData *data = m_clipboard->mimeData(QClipboard::Clipboard);
    // The clipboard may have no data object to give, so the pointer is tested before use.
    return data && data->hasHtml() ? data->html() : QString();
}

void ClipboardProxy::setHtml(const QString &html)
{
    auto *data = new QMimeData;
    data->setHtml(html);
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    emit dataChanged();
}

QImage ClipboardProxy::image() const
{
    return m_clipboard->image(QClipboard::Clipboard);
}

void ClipboardProxy::setImage(const QImage &image)
{
    m_clipboard->setImage(image, QClipboard::Clipboard);
}

QPixmap ClipboardProxy::pixmap() const
{
    return m_clipboard->pixmap(QClipboard::Clipboard);
}

void ClipboardProxy::setPixmap(const QPixmap &pixmap)
{
    m_clipboard->setPixmap(pixmap, QClipboard::Clipboard);
}

const QMimeData *ClipboardProxy::mimeData() const
{
    return m_clipboard->mimeData(QClipboard::Clipboard);
}

void ClipboardProxy::setMimeData(QMimeData *data)
{
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
}

QStringList ClipboardProxy::filePaths() const
{
    QStringList paths;
    const QMimeData *data = m_clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls)
        paths.append(FileUtils::toFilePath(url));
    return paths;
}

void ClipboardProxy::setFilePaths(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(FileUtils::toFileUrl(path));
    auto *data = new QMimeData;
    // For "/a/x" and "/a/y" the text is these two paths on two lines, which lets a plain text
    // field accept the paste.
    data->setText(paths.join(QLatin1Char('\n')));
    data->setUrls(urls);
    m_clipboard->setMimeData(data, QClipboard::Clipboard);
    emit dataChanged();
    emit filePathsChanged();
}

void ClipboardProxy::setOutlineIndex(const QModelIndex &index)
{
    m_outlineIndex = index;
    emit outlineIndexChanged();
}

void ClipboardProxy::clear()
{
    // Reset first, so that slots run by the signals below no longer see a cut. The call to
    // setFilePaths() with an empty list is what emits dataChanged() and filePathsChanged().
    m_cutting = false;
    m_clipboard->clear(QClipboard::Clipboard);
    setFilePaths(QStringList());
    m_outlineIndex = QModelIndex();
}
