/*
 * Hosts the thumbnails panel in a floating popup and hands the editor's picture lists on to it.
 * registerForEditors gives DocumentEditAddOns a maker, through which a popup is built for a text
 * edit. The popup restyles itself when the preferences announce another appearance, and Escape
 * hides it without destroying it.
 */
#include "app/editing/thumbnails/ImageThumbnailsPopup.h"

#include "app/editing/thumbnails/ImageThumbnailsPanel.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QKeyEvent>
#include <QVBoxLayout>

ImageThumbnailsPopup::ImageThumbnailsPopup(QTextEdit *edit, QWidget *parent)
    : AbstractImageThumbnailsPopup(parent)
{
    m_panel = new ImageThumbnailsPanel(edit, this);
    auto *layout = new QVBoxLayout(this);
    // The margin leaves a strip around the panel that belongs to the popup itself, so the mouse
    // can reach the edges it is resized by.
    layout->setContentsMargins(RESIZE_EDGE_WIDTH, RESIZE_EDGE_WIDTH, RESIZE_EDGE_WIDTH, RESIZE_EDGE_WIDTH);
    layout->setSpacing(0);
    layout->addWidget(m_panel);
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &ImageThumbnailsPopup::applyCurrentAppearance);
    hide();
}

void ImageThumbnailsPopup::registerForEditors()
{
    DocumentEditAddOns::setImageThumbnailsPopupMaker(
        [](QTextEdit *edit) -> AbstractImageThumbnailsPopup * { return new ImageThumbnailsPopup(edit); });
}

void ImageThumbnailsPopup::clearImagePaths()
{
    m_panel->clearImagePaths();
    adjustSize();
}

void ImageThumbnailsPopup::addImagePaths(const QString &projectPath, const QString &currentDocPath,
                                         const QStringList &imagePaths)
{
    m_panel->addImagePaths(projectPath, currentDocPath, imagePaths);
}

void ImageThumbnailsPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        QtLog::debug() << "ImageThumbnailsPopup::keyPressEvent - ESC pressed";
        hide();
        return;
    }
    // Without this call the base class would never see the keys other than Escape.
    AbstractImageThumbnailsPopup::keyPressEvent(event);
}

void ImageThumbnailsPopup::applyCurrentAppearance()
{
    setStyleSheet(CustomQss::get()->mainQss());
    // When no appearance is current, the background stays as it was.
    if (const Appearance *appearance = Appearance::current())
        setBackgroundColor(appearance->workspacePopupBackground);
}
