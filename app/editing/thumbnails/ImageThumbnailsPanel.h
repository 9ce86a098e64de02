#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class BorderedPanel;
class ImageThumbnail;
class QCommonStyle;
class QGridLayout;
class QLabel;
class QScrollArea;
class QTextEdit;
class QtBusyIndicator;
class SvgButton;

// The content of the "Insert Image" popup: a header with a browse button, a
// busy indicator until the first batch of pictures arrives, a grid of tiles
// three to a row, and a large preview of the tile last hovered. A click on a
// tile or the preview, or Enter on the tile chosen with the arrow keys,
// inserts the picture into the editor with a path relative to the document.
class ImageThumbnailsPanel : public QWidget
{
    Q_OBJECT

public:
    static const int THUMBNAIL_SIZE;
    static const int THUMBNAIL_SPACING;
    static const int THUMBNAIL_ROWS;
    static const int THUMBNAIL_COLUMNS;
    static const int PREVIEW_MIN_WIDTH;

    ImageThumbnailsPanel(QTextEdit *edit, QWidget *parent = nullptr);
    ~ImageThumbnailsPanel() override;

    void clearImagePaths();
    void addImagePaths(const QString &projectPath, const QString &currentDocPath, const QStringList &imagePaths);

    // For the popup and tests.
    QStringList imagePaths() const { return m_imagePaths; }
    QList<ImageThumbnail *> thumbnails() const { return m_thumbnails; }
    ImageThumbnail *currentThumbnail() const { return m_currentThumbnail; }
    ImageThumbnail *previewThumbnail() const { return m_previewThumbnail; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QWidget *headerPanel() const;

protected slots:
    void onBtnBrowseClicked();
    void onEscapeActivated();
    void onLeftKeyPressed();
    void onRightKeyPressed();
    void onUpKeyPressed();
    void onDownKeyPressed();
    void onEnterKeyPressed();
    void onThumbnailHovered(QString imagePath);
    void onThumbnailClicked(QString imagePath);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    void setUpForm();
    void initShortcuts();
    // Makes the tile at that index current, hovered and scrolled into view.
    void moveTo(int index);
    void insertImage(const QString &imagePath);

    QPointer<QTextEdit> m_edit;
    std::unique_ptr<QCommonStyle> m_scrollBarStyle;
    BorderedPanel *m_headerPanel = nullptr;
    QLabel *m_labelTitle = nullptr;
    QLabel *m_labelShortcut = nullptr;
    SvgButton *m_btnBrowse = nullptr;
    QtBusyIndicator *m_busyIndicator = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_scrollContents = nullptr;
    QGridLayout *m_grid = nullptr;
    ImageThumbnail *m_previewThumbnail = nullptr;

    QString m_projectPath;
    QString m_currentDocPath;
    QStringList m_imagePaths;
    QList<ImageThumbnail *> m_thumbnails;
    QHash<QString, ImageThumbnail *> m_thumbnailOfPath;
    ImageThumbnail *m_currentThumbnail = nullptr;
};
