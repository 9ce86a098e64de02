#pragma once

#include "app/projects/ProjectNodeItem.h"
#include "core/files/ProjectNodeType.h"

#include <QMargins>
#include <QObject>
#include <QString>

// What the user last chose in a handful of dialogs: the kind and place of a
// new document or folder, the folder, device, orientation and margins of the
// last PDF and picture export, and what is opened after an export. It keeps
// nothing itself: every value lives in the default settings store under a key
// beginning with "user.recent.", read and written at each call, so any
// instance sees the same values.
class UserRecentChoice : public QObject
{
    Q_OBJECT

public:
    static const QString NEW_DOCUMENT_TYPE;
    static const QString NEW_LOCATION_TO_FOLDER;
    static const QString NEW_LOCATION_TO_FILE;
    static const QString PDF_LOCATION;
    static const QString PDF_USE_PREVIEW_STYLE;
    static const QString PDF_FOR_DESKTOP;
    static const QString PDF_FOR_TABLET;
    static const QString PDF_FOR_MOBILE;
    static const QString PDF_LAYOUT_PORTRAIT;
    static const QString PDF_MARGIN_INDEX;
    static const QString PDF_MARGIN_LEFT;
    static const QString PDF_MARGIN_TOP;
    static const QString PDF_MARGIN_RIGHT;
    static const QString PDF_MARGIN_BOTTOM;
    static const QString PICTURE_LOCATION;
    static const QString PICTURE_FOR_DESKTOP;
    static const QString PICTURE_FOR_TABLET;
    static const QString PICTURE_FOR_MOBILE;
    static const QString PICTURE_MARGIN_INDEX;
    static const QString PICTURE_MARGIN_LEFT;
    static const QString PICTURE_MARGIN_TOP;
    static const QString PICTURE_MARGIN_RIGHT;
    static const QString PICTURE_MARGIN_BOTTOM;
    static const QString EXPORT_OPEN_PDF_FILE;
    static const QString EXPORT_OPEN_PDF_FOLDER;
    static const QString EXPORT_OPEN_PICTURE;
    static const QString EXPORT_OPEN_HOME_PAGE;
    static const QString EXPORT_OPEN_SITE_FOLDER;

    explicit UserRecentChoice(QObject *parent = nullptr);
    static UserRecentChoice *get();

    ProjectNodeType::FileType newDocumentType() const;
    void setNewDocumentType(ProjectNodeType::FileType type);
    ProjectNodeItem::NewItemLocation newLocationOnFolder() const;
    void setNewLocationOnFolder(ProjectNodeItem::NewItemLocation location);
    ProjectNodeItem::NewItemLocation newLocationOnFile() const;
    void setNewLocationOnFile(ProjectNodeItem::NewItemLocation location);

    // Default: the desktop folder.
    QString pdfLocation() const;
    void setPdfLocation(const QString &location);
    int pdfMarginsIndex() const;
    void setPdfMarginsIndex(int index);
    QMargins pdfMarginsPx() const;
    void setPdfMarginsPx(const QMargins &margins);

    QString pictureLocation() const;
    void setPictureLocation(const QString &location);
    int pictureMarginsIndex() const;
    void setPictureMarginsIndex(int index);
    QMargins pictureMarginsPx() const;
    void setPictureMarginsPx(const QMargins &margins);

    bool pdfUsePreviewStyle() const;
    void setPdfUsePreviewStyle(bool value);
    bool pdfForDesktop() const;
    void setPdfForDesktop(bool value);
    bool pdfForTablet() const;
    void setPdfForTablet(bool value);
    bool pdfForMobile() const;
    void setPdfForMobile(bool value);
    bool pdfLayoutPortrait() const;
    void setPdfLayoutPortrait(bool value);
    bool pictureForDesktop() const;
    void setPictureForDesktop(bool value);
    bool pictureForTablet() const;
    void setPictureForTablet(bool value);
    bool pictureForMobile() const;
    void setPictureForMobile(bool value);
    bool exportOpenPdfFile() const;
    void setExportOpenPdfFile(bool value);
    bool exportOpenPdfFolder() const;
    void setExportOpenPdfFolder(bool value);
    bool exportOpenPicture() const;
    void setExportOpenPicture(bool value);
    bool exportOpenHomePage() const;
    void setExportOpenHomePage(bool value);
    bool exportOpenSiteFolder() const;
    void setExportOpenSiteFolder(bool value);

private:
    static UserRecentChoice *m_instance;
};
