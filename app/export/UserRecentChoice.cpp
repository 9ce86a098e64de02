/*
 * Remembers the user's choices between program runs: type and place of new documents, settings for
 * PDF and picture export, and the flags for opening results afterwards. The getters and setters
 * here go through read() and write(), which use the application's QSettings, so the object caches
 * no values and a getter sees what a setter has just stored. A getter supplies its own default
 * when the key is missing, and that default is not saved. Setters store what they are given
 * without checking ranges or how one choice fits another; that is left to the callers. get() hands
 * out the one shared instance.
 */
#include "app/export/UserRecentChoice.h"

#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

// The key texts are the storage format: after renaming one, the value saved under the old text is
// no longer found and its getter falls back to the default. They are built during static
// initialisation, whose order across source files is not fixed, so static objects elsewhere must
// not read choices while being constructed.
const QString UserRecentChoice::NEW_DOCUMENT_TYPE = QStringLiteral("user.recent.new.document.type");
const QString UserRecentChoice::NEW_LOCATION_TO_FOLDER = QStringLiteral("user.recent.new.location.to.folder");
const QString UserRecentChoice::NEW_LOCATION_TO_FILE = QStringLiteral("user.recent.new.location.to.file");
const QString UserRecentChoice::PDF_LOCATION = QStringLiteral("user.recent.pdf.location");
const QString UserRecentChoice::PDF_MARGIN_INDEX = QStringLiteral("user.recent.pdf.margin.index");
const QString UserRecentChoice::PDF_MARGIN_LEFT = QStringLiteral("user.recent.pdf.margin.left");
const QString UserRecentChoice::PDF_MARGIN_TOP = QStringLiteral("user.recent.pdf.margin.top");
const QString UserRecentChoice::PDF_MARGIN_RIGHT = QStringLiteral("user.recent.pdf.margin.right");
const QString UserRecentChoice::PDF_MARGIN_BOTTOM = QStringLiteral("user.recent.pdf.margin.bottom");
const QString UserRecentChoice::PICTURE_LOCATION = QStringLiteral("user.recent.picture.location");
const QString UserRecentChoice::PICTURE_MARGIN_INDEX = QStringLiteral("user.recent.picture.margin.index");
const QString UserRecentChoice::PICTURE_MARGIN_LEFT = QStringLiteral("user.recent.picture.margin.left");
const QString UserRecentChoice::PICTURE_MARGIN_TOP = QStringLiteral("user.recent.picture.margin.top");
const QString UserRecentChoice::PICTURE_MARGIN_RIGHT = QStringLiteral("user.recent.picture.margin.right");
const QString UserRecentChoice::PICTURE_MARGIN_BOTTOM = QStringLiteral("user.recent.picture.margin.bottom");
const QString UserRecentChoice::PDF_USE_PREVIEW_STYLE = QStringLiteral("user.recent.pdf.use.preview.style");
const QString UserRecentChoice::PDF_FOR_DESKTOP = QStringLiteral("user.recent.pdf.for.desktop");
const QString UserRecentChoice::PDF_FOR_TABLET = QStringLiteral("user.recent.pdf.for.tablet");
const QString UserRecentChoice::PDF_FOR_MOBILE = QStringLiteral("user.recent.pdf.for.mobile");
// Orientation and preview style have keys for PDF but none for pictures.
const QString UserRecentChoice::PDF_LAYOUT_PORTRAIT = QStringLiteral("user.recent.pdf.layout.portrait");
const QString UserRecentChoice::PICTURE_FOR_DESKTOP = QStringLiteral("user.recent.picture.for.desktop");
const QString UserRecentChoice::PICTURE_FOR_TABLET = QStringLiteral("user.recent.picture.for.tablet");
const QString UserRecentChoice::PICTURE_FOR_MOBILE = QStringLiteral("user.recent.picture.for.mobile");
const QString UserRecentChoice::EXPORT_OPEN_PDF_FILE = QStringLiteral("user.recent.export.open.pdf.file");
const QString UserRecentChoice::EXPORT_OPEN_PDF_FOLDER = QStringLiteral("user.recent.export.open.pdf.folder");
const QString UserRecentChoice::EXPORT_OPEN_PICTURE = QStringLiteral("user.recent.export.open.picture");
const QString UserRecentChoice::EXPORT_OPEN_HOME_PAGE = QStringLiteral("user.recent.export.open.home.page");
const QString UserRecentChoice::EXPORT_OPEN_SITE_FOLDER = QStringLiteral("user.recent.export.open.site.folder");

UserRecentChoice *UserRecentChoice::m_instance = nullptr;

namespace {
// The default comes back only when the key is absent. Some QSettings backends return numbers and
// booleans as text, so callers convert with toInt() or toBool() instead of relying on the stored
// type.
QVariant read(const QString &key, const QVariant &defaultValue)
{
    // A default-constructed QSettings finds its store through the organisation and application
    // names, so these must be set before the first choice is read or written.
    QSettings settings;
    return settings.value(key, defaultValue);
}

void write(const QString &key, const QVariant &value)
{
    // The local object goes out of scope right after the change; QSettings objects for the same
    // store in one process share their data, so the next read() sees it at once.
    QSettings settings;
    settings.setValue(key, value);
}

// Where exports go first: the desktop, or the home folder when the user has
// no desktop folder (a save into a missing folder would fail).
QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

// A side that is missing or not a number becomes 0. The four keys have the same type, so the
// compiler cannot catch a swap: keep them in the order left, top, right, bottom, which is also
// that of the QMargins constructor.
QMargins readMargins(const QString &left, const QString &top, const QString &right, const QString &bottom)
{
    return QMargins(read(left, 0).toInt(), read(top, 0).toInt(), read(right, 0).toInt(), read(bottom, 0).toInt());
}

// Counterpart of readMargins() with the same key order: QMargins(10, 20, 30, 40) puts 10 under the
// left key and 40 under the bottom key. Values are stored as they come, so a marker used in place
// of a real size survives the round trip.
void writeMargins(const QMargins &margins, const QString &left, const QString &top, const QString &right,
                  const QString &bottom)
{
    write(left, margins.left());
    write(top, margins.top());
    write(right, margins.right());
    write(bottom, margins.bottom());
}
} // namespace

UserRecentChoice::UserRecentChoice(QObject *parent)
    : QObject(parent)
{
}

UserRecentChoice *UserRecentChoice::get()
{
    // The instance is created on first use and owned by the application object, which deletes it
    // with its other children. The first call therefore needs an existing QCoreApplication and
    // belongs on its thread, since a QObject and its parent must live in the same one.
    if (!m_instance) {
        m_instance = new UserRecentChoice(QCoreApplication::instance());
        QtLog::debug() << "UserRecentChoice::get - created new UserRecentChoice instance.";
    }
    return m_instance;
}

ProjectNodeType::FileType UserRecentChoice::newDocumentType() const
{
    // The enum is stored as its number and cast back without a range check, so renumbering the
    // enumerators would change the meaning of choices already saved.
    return ProjectNodeType::FileType(read(NEW_DOCUMENT_TYPE, int(ProjectNodeType::MarkdownFile)).toInt());
}

void UserRecentChoice::setNewDocumentType(ProjectNodeType::FileType type)
{
    write(NEW_DOCUMENT_TYPE, int(type));
}

ProjectNodeItem::NewItemLocation UserRecentChoice::newLocationOnFolder() const
{
    return ProjectNodeItem::NewItemLocation(read(NEW_LOCATION_TO_FOLDER, int(ProjectNodeItem::Inside)).toInt());
}

void UserRecentChoice::setNewLocationOnFolder(ProjectNodeItem::NewItemLocation location)
{
    write(NEW_LOCATION_TO_FOLDER, int(location));
}

// Has its own key, so a choice made on a file leaves the one made on a folder alone, though both
// start as Inside.
ProjectNodeItem::NewItemLocation UserRecentChoice::newLocationOnFile() const
{
    return ProjectNodeItem::NewItemLocation(read(NEW_LOCATION_TO_FILE, int(ProjectNodeItem::Inside)).toInt());
}

void UserRecentChoice::setNewLocationOnFile(ProjectNodeItem::NewItemLocation location)
{
    write(NEW_LOCATION_TO_FILE, int(location));
}

QString UserRecentChoice::pdfLocation() const
{
    // The fallback folder is worked out on each call, even when a stored location wins, so an
    // unset choice follows a desktop folder that appears or disappears.
    return read(PDF_LOCATION, desktopFolder()).toString();
}

void UserRecentChoice::setPdfLocation(const QString &location)
{
    write(PDF_LOCATION, location);
}

int UserRecentChoice::pdfMarginsIndex() const
{
    // -1 means that no row was ever stored; it lies outside the rows of the margins list, which
    // start at 0, so callers must handle it before using it as a row.
    return read(PDF_MARGIN_INDEX, -1).toInt();
}

void UserRecentChoice::setPdfMarginsIndex(int index)
{
    write(PDF_MARGIN_INDEX, index);
}

// All sides are 0 before the first save, the same as stored zero margins; pdfMarginsIndex() tells
// the two cases apart.
QMargins UserRecentChoice::pdfMarginsPx() const
{
    return readMargins(PDF_MARGIN_LEFT, PDF_MARGIN_TOP, PDF_MARGIN_RIGHT, PDF_MARGIN_BOTTOM);
}

void UserRecentChoice::setPdfMarginsPx(const QMargins &margins)
{
    writeMargins(margins, PDF_MARGIN_LEFT, PDF_MARGIN_TOP, PDF_MARGIN_RIGHT, PDF_MARGIN_BOTTOM);
}

QString UserRecentChoice::pictureLocation() const
{
    return read(PICTURE_LOCATION, desktopFolder()).toString();
}

void UserRecentChoice::setPictureLocation(const QString &location)
{
    write(PICTURE_LOCATION, location);
}

int UserRecentChoice::pictureMarginsIndex() const
{
    // As for PDF, -1 stands for nothing stored yet, and the two kinds keep separate rows.
    return read(PICTURE_MARGIN_INDEX, -1).toInt();
}

void UserRecentChoice::setPictureMarginsIndex(int index)
{
    write(PICTURE_MARGIN_INDEX, index);
}

QMargins UserRecentChoice::pictureMarginsPx() const
{
    return readMargins(PICTURE_MARGIN_LEFT, PICTURE_MARGIN_TOP, PICTURE_MARGIN_RIGHT, PICTURE_MARGIN_BOTTOM);
}

void UserRecentChoice::setPictureMarginsPx(const QMargins &margins)
{
    writeMargins(margins, PICTURE_MARGIN_LEFT, PICTURE_MARGIN_TOP, PICTURE_MARGIN_RIGHT, PICTURE_MARGIN_BOTTOM);
}

bool UserRecentChoice::pdfUsePreviewStyle() const
{
    return read(PDF_USE_PREVIEW_STYLE, true).toBool();
}

void UserRecentChoice::setPdfUsePreviewStyle(bool value)
{
    write(PDF_USE_PREVIEW_STYLE, value);
}

// The three device flags are independent keys, and nothing here makes them exclusive. With nothing
// stored, desktop is true and the others false; calling just setPdfForTablet(true) would leave
// desktop reading true as well, so a change of device has to write all three.
bool UserRecentChoice::pdfForDesktop() const
{
    return read(PDF_FOR_DESKTOP, true).toBool();
}

void UserRecentChoice::setPdfForDesktop(bool value)
{
    write(PDF_FOR_DESKTOP, value);
}

bool UserRecentChoice::pdfForTablet() const
{
    return read(PDF_FOR_TABLET, false).toBool();
}

void UserRecentChoice::setPdfForTablet(bool value)
{
    write(PDF_FOR_TABLET, value);
}

bool UserRecentChoice::pdfForMobile() const
{
    return read(PDF_FOR_MOBILE, false).toBool();
}

void UserRecentChoice::setPdfForMobile(bool value)
{
    write(PDF_FOR_MOBILE, value);
}

bool UserRecentChoice::pdfLayoutPortrait() const
{
    return read(PDF_LAYOUT_PORTRAIT, true).toBool();
}

void UserRecentChoice::setPdfLayoutPortrait(bool value)
{
    write(PDF_LAYOUT_PORTRAIT, value);
}

// Pictures start with mobile where PDF starts with desktop. Exactly one of the three defaults is
// true, so a fresh store still yields one device; keep that when changing a default.
bool UserRecentChoice::pictureForDesktop() const
{
    return read(PICTURE_FOR_DESKTOP, false).toBool();
}

void UserRecentChoice::setPictureForDesktop(bool value)
{
    write(PICTURE_FOR_DESKTOP, value);
}

bool UserRecentChoice::pictureForTablet() const
{
    return read(PICTURE_FOR_TABLET, false).toBool();
}

void UserRecentChoice::setPictureForTablet(bool value)
{
    write(PICTURE_FOR_TABLET, value);
}

bool UserRecentChoice::pictureForMobile() const
{
    return read(PICTURE_FOR_MOBILE, true).toBool();
}

void UserRecentChoice::setPictureForMobile(bool value)
{
    write(PICTURE_FOR_MOBILE, value);
}

// This and the other open flags default to false, so nothing counts as chosen until the user's
// choice is stored.
bool UserRecentChoice::exportOpenPdfFile() const
{
    return read(EXPORT_OPEN_PDF_FILE, false).toBool();
}

void UserRecentChoice::setExportOpenPdfFile(bool value)
{
    write(EXPORT_OPEN_PDF_FILE, value);
}

bool UserRecentChoice::exportOpenPdfFolder() const
{
    return read(EXPORT_OPEN_PDF_FOLDER, false).toBool();
}

void UserRecentChoice::setExportOpenPdfFolder(bool value)
{
    write(EXPORT_OPEN_PDF_FOLDER, value);
}

bool UserRecentChoice::exportOpenPicture() const
{
    return read(EXPORT_OPEN_PICTURE, false).toBool();
}

void UserRecentChoice::setExportOpenPicture(bool value)
{
    write(EXPORT_OPEN_PICTURE, value);
}

bool UserRecentChoice::exportOpenHomePage() const
{
    return read(EXPORT_OPEN_HOME_PAGE, false).toBool();
}

void UserRecentChoice::setExportOpenHomePage(bool value)
{
    write(EXPORT_OPEN_HOME_PAGE, value);
}

bool UserRecentChoice::exportOpenSiteFolder() const
{
    return read(EXPORT_OPEN_SITE_FOLDER, false).toBool();
}

void UserRecentChoice::setExportOpenSiteFolder(bool value)
{
    write(EXPORT_OPEN_SITE_FOLDER, value);
}
