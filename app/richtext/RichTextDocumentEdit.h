#pragma once

#include "app/editing/editor/DocumentEdit.h"
#include "app/richtext/RichTextFileFormat.h"

#include <QPair>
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
    // was read in.
    void setFileHtml(const QString &html) override;
    QString toFileHtml() const override;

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

    QVariant loadResource(int type, const QUrl &name) override;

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

    QString m_projectPath;
    RichTextFileFormat m_fileFormat;
    RichTextLinkPopup *m_linkPopup = nullptr;
    RichTextImageResizeLayer *m_imageResizeLayer = nullptr;
};
