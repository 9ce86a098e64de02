#pragma once

#include "app/editing/editor/DocumentEditAddOns.h"

class ImageThumbnailsPanel;
class QTextEdit;

// The floating "Insert Image" window of an editor: the thumbnails panel in
// a frameless panel that the user moves by its header and resizes from its
// edges. Escape hides it.
class ImageThumbnailsPopup : public AbstractImageThumbnailsPopup
{
    Q_OBJECT

public:
    ImageThumbnailsPopup(QTextEdit *edit, QWidget *parent = nullptr);

    // Makes every editor built from now on get one of these.
    static void registerForEditors();

    ImageThumbnailsPanel *panel() const { return m_panel; }

    void clearImagePaths() override;
    void addImagePaths(const QString &projectPath, const QString &currentDocPath,
                       const QStringList &imagePaths) override;
    bool beingDragged() const override { return PopupPanel::beingDragged(); }

public slots:
    void applyCurrentAppearance();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ImageThumbnailsPanel *m_panel = nullptr;
};
