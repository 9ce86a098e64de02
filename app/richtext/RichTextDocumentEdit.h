#pragma once

#include "app/editing/editor/DocumentEdit.h"
#include "app/richtext/RichTextFileFormat.h"

#include <QPair>
#include <QHash>
#include <QUrl>
#include <QSizeF>
#include <QTextCursor>
#include <QTextImageFormat>

class RichTextImageResizeLayer;
class RichTextLinkPopup;

// The editor of rich-text documents (".rtxt"): headings by level, bold,
// italic and strike-out, links through the link popup, pictures with a
// display width and a resize frame, links to dropped files, and pictures
// loaded relative to the document. Pictures and other resources are read from
// disk only inside the document's folder tree and its project.
class RichTextDocumentEdit : public DocumentEdit
{
    Q_OBJECT

public:
    explicit RichTextDocumentEdit(QWidget *parent = nullptr);

    // The folder of the document's project; with the document's own folder,
    // the only place resources are read from.
    void setProjectPath(const QString &projectPath);
    QString projectPath() const { return m_projectPath; }

    // Reads the file's HTML into the editor and writes it back in the shape it
    // was read in. A file not in the editor's own form is written back as it
    // was read for as long as the document holds what it held after reading
    // (an edit undone included): only a change of the text rewrites it.
    void setFileHtml(const QString &html) override;
    QString toFileHtml() const override;
    // The document as the editor writes it, whatever the file looked like.
    QString editorHtml() const;
    // The file last read is written back exactly as it was read; false for a
    // file in another form (plain lines, hand-written HTML, a cut-off file),
    // which only an edit turns into the editor's form.
    bool keepsFileForm() const { return m_readHtml == m_readHtmlAsWritten; }
    // The file last read stops short of the end of an HTML page.
    bool readHtmlCutShort() const;

    void mergeFormatOnWordOrSelection(const QTextCharFormat &format);

    RichTextLinkPopup *linkPopup() const { return m_linkPopup; }
    RichTextImageResizeLayer *imageResizeLayer() const { return m_imageResizeLayer; }

    // The width a picture may take in the editor.
    int maxImageWidth() const;

    // Format-specific operations, public so the panel and menus reach them.
    int headingLevel() override;
    void switchHeading(int level) override;
    void switchBoldOrItalic(bool bold) override;
    void switchStrikeout() override;
    void requestInsertingLink() override;
    void insertImage(const QString &imageAlt, const QString &imagePath) override;
    void insertFileLinks(const QStringList &fileNames) override;

    // Pictures are read scaled to the width the page can show at most;
    // one of more pixels than this is read on a pool thread.
    static const qint64 LARGE_PICTURE_PIXELS;
    void setLargePicturePixels(qint64 pixels) { m_largePicturePixels = pixels; }
    QVariant loadResource(int type, const QUrl &name) override;
    // The width pictures are read at: the widest the page can be shown.
    int pictureReadWidth() const;

signals:
    // A picture read on a pool thread is shown.
    void pictureRead(const QUrl &name);

public slots:
    void showLinkPopup();
    void positionLinkPopupIfShown();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void onLinkEntered(const QString &link);
    void typePlainAfterLink();
    void showOrHideResizingLayer();
    void onImageResized(int width, int height);

private:
    QPair<QTextCursor, QTextCursor> currentImageCursors() const;
    QSizeF imageSize(const QTextImageFormat &format);
    bool isImageAt(int position) const;
    QString documentFolder() const;
    // The file a resource name stands for, or empty for a name that is not a
    // local file (web addresses, data).
    QString localResourcePath(const QString &name) const;
    bool mayReadFile(const QString &path) const;
    QImage readImage(const QString &name);
    QVariant loadPicture(const QUrl &name, const QString &path);

    QString m_projectPath;
    RichTextFileFormat m_fileFormat;
    // The HTML last read, and the editor's form of it right after reading:
    // the document unchanged since then writes the first.
    QString m_readHtml;
    QString m_readHtmlAsWritten;
    // The pictures being read on a pool thread, with the document each is
    // read for.
    QHash<QUrl, QString> m_picturesBeingRead;
    qint64 m_largePicturePixels = LARGE_PICTURE_PIXELS;
    RichTextLinkPopup *m_linkPopup = nullptr;
    RichTextImageResizeLayer *m_imageResizeLayer = nullptr;
};
