#pragma once

#include <QImage>
#include <QModelIndex>
#include <QObject>
#include <QPixmap>
#include <QStringList>

class QClipboard;
class QMimeData;

// The application's front of the system clipboard. Besides what the clipboard
// holds it keeps what the clipboard cannot: whether the last copy was a cut
// (so that a paste moves), and the outline item copied or cut.
class ClipboardProxy : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool cutting READ cutting WRITE setCutting NOTIFY cuttingChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY dataChanged)
    Q_PROPERTY(QStringList filePaths READ filePaths WRITE setFilePaths NOTIFY filePathsChanged)
    Q_PROPERTY(QModelIndex outlineIndex READ outlineIndex WRITE setOutlineIndex NOTIFY outlineIndexChanged)

public:
    static ClipboardProxy *get();

    bool cutting() const { return m_cutting; }
    // Emits cuttingChanged() every time, changed or not.
    void setCutting(bool cutting);

    QString text() const;
    void setText(const QString &text);
    QString html() const;
    void setHtml(const QString &html);
    QImage image() const;
    void setImage(const QImage &image);
    QPixmap pixmap() const;
    void setPixmap(const QPixmap &pixmap);
    const QMimeData *mimeData() const;
    // The clipboard takes the data over.
    void setMimeData(QMimeData *data);

    // The local paths of the URLs on the clipboard, in order; empty when it
    // holds no URLs.
    QStringList filePaths() const;
    // Puts the paths on the clipboard as file URLs and as lines of text.
    void setFilePaths(const QStringList &paths);

    QModelIndex outlineIndex() const { return m_outlineIndex; }
    void setOutlineIndex(const QModelIndex &index);

    Q_INVOKABLE void clear();

signals:
    void cuttingChanged();
    void dataChanged();
    void filePathsChanged();
    void outlineIndexChanged();

private:
    explicit ClipboardProxy(QClipboard *clipboard);

    bool m_cutting = false;
    QClipboard *m_clipboard;
    QModelIndex m_outlineIndex;
    static ClipboardProxy *m_instance;
};
