#pragma once

#include "utils/widgets/PopupPanel.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QTextEdit;

// The image-thumbnails popup an editor opens to insert a picture of its
// project: a frameless top-level window that inserts the chosen picture into
// its editor by itself.
class AbstractImageThumbnailsPopup : public PopupPanel
{
    Q_OBJECT

public:
    using PopupPanel::PopupPanel;

    // Empties the thumbnail list and shrinks the popup to its content.
    virtual void clearImagePaths() = 0;
    virtual void addImagePaths(const QString &projectPath, const QString &currentDocPath,
                               const QStringList &imagePaths) = 0;
    // True while the user drags or resizes the popup: it is not moved then.
    virtual bool beingDragged() const = 0;
};

// The small floating bar an editor shows on an empty line, with an arrow
// pointing at the caret.
class AbstractQuickInsertingToolbar : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void setArrowAtTop(bool atTop) = 0;

signals:
    void btnInsertImageClicked();
    void btnInsertScreenshotClicked();
    void btnInsertTableClicked();
};

// Where editors get their popup and toolbar from. The widgets register their
// makers once at start-up; without a maker an editor goes without (its
// insert-image command and empty-line toolbar then do nothing).
class DocumentEditAddOns
{
public:
    // Makes the popup for the editor; it has no parent widget.
    using PopupMaker = std::function<AbstractImageThumbnailsPopup *(QTextEdit *edit)>;
    // Makes the toolbar as a child of the editor's parent.
    using ToolbarMaker = std::function<AbstractQuickInsertingToolbar *(QWidget *parent)>;

    static void setImageThumbnailsPopupMaker(PopupMaker maker);
    static void setQuickInsertingToolbarMaker(ToolbarMaker maker);
    static AbstractImageThumbnailsPopup *makeImageThumbnailsPopup(QTextEdit *edit);
    static AbstractQuickInsertingToolbar *makeQuickInsertingToolbar(QWidget *parent);
};
