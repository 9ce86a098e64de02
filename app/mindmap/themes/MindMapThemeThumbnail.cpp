/*
 * Shows one theme as a picture with its name and turns mouse events into signals on SignalBus that
 * carry the theme name. Three flags, hovered, pressed and selected, decide the name's colour and
 * the background; the mouse handlers change the first two, while the third changes only through
 * setSelected(). Releasing the mouse therefore announces a choice without marking it: the receiver
 * has to see to the selection. The constructor fixes the size from the picture and the name's
 * font, and no later call here changes it.
 */
#include "app/mindmap/themes/MindMapThemeThumbnail.h"

#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {
const int QY_THUMBNAIL_ICON_SIZE = 20;

SvgButton *qyThumbnailIcon(const char *icon, QWidget *parent)
{
    auto *button = new SvgButton(parent);
    button->setFixedSize(QY_THUMBNAIL_ICON_SIZE, QY_THUMBNAIL_ICON_SIZE);
    button->setIconSize(QY_THUMBNAIL_ICON_SIZE, QY_THUMBNAIL_ICON_SIZE);
    button->setSvgFilename(QLatin1String(icon));
    return button;
}
} // namespace

MindMapThemeThumbnail::MindMapThemeThumbnail(const QPixmap &pixmap, const QString &themeName, QWidget *parent)
    : QWidget(parent)
    , m_themeName(themeName)
    , m_pixmap(pixmap)
    , m_pixmapLabel(new QLabel(this))
    , m_nameLabel(new QLabel(this))
    , m_copyIcon(qyThumbnailIcon(":/icons/copy.svg", this))
    , m_editIcon(qyThumbnailIcon(":/icons/edit.svg", this))
{
    setObjectName(QStringLiteral("MindMapThemeThumbnail"));
    setMouseTracking(true);
    m_pixmapLabel->setPixmap(pixmap);
    // The label is sized in logical pixels: a pixmap of 640 x 320 with a device pixel ratio of 2
    // takes 320 x 160.
    m_pixmapLabel->setFixedSize(pixmap.size() / pixmap.devicePixelRatio());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    layout->addWidget(m_pixmapLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_nameLabel, 0, Qt::AlignHCenter);
    setFixedWidth(m_pixmapLabel->width() + 2 * MARGIN);
    // A name is a file name the user typed: shown as it is, never read as
    // markup, and cut short in the middle when wider than the picture.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setMaximumWidth(m_pixmapLabel->width());
    m_nameLabel->setText(
        m_nameLabel->fontMetrics().elidedText(themeName, Qt::ElideMiddle, m_pixmapLabel->width()));
    // Only a shortened name needs the tooltip. Qt guesses whether a tooltip is rich text, so the
    // conversion escapes whatever in the name looks like markup.
    if (m_nameLabel->text() != themeName)
        m_nameLabel->setToolTip(Qt::convertFromPlainText(themeName, Qt::WhiteSpaceNormal));
    // The layout must be up to date before sizeHint() is read, because the height is fixed from
    // it.
    layout->activate();
    setFixedHeight(sizeHint().height());
    placeIcons();
    const bool builtIn = MindMapThemeFactory::isBuiltIn(themeName);
    // Just one of the two icons is shown, as both lie on the same spot.
    m_copyIcon->setVisible(builtIn);
    m_editIcon->setVisible(!builtIn);

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &MindMapThemeThumbnail::applyCurrentAppearance);
    connect(m_copyIcon, &SvgButton::mouseReleased, this,
            [this]() { emit SignalBus::get()->mindMapThemeThumbnailCopyIconClicked(m_themeName); });
    connect(m_editIcon, &SvgButton::mouseReleased, this,
            [this]() { emit SignalBus::get()->mindMapThemeThumbnailEditIconClicked(m_themeName); });
}

// The icons are not in the layout but lie over the top right corner of the picture, so they are
// moved by hand. With a picture 320 px wide and icons of 20 px, x is 10 + 320 - 20 = 310.
void MindMapThemeThumbnail::placeIcons()
{
    // The picture label sits at the margins: the width is fixed to its width
    // plus both margins.
    const QRect picture(MARGIN, MARGIN, m_pixmapLabel->width(), m_pixmapLabel->height());
    for (SvgButton *icon : {m_copyIcon, m_editIcon}) {
        icon->move(picture.x() + picture.width() - icon->width(), picture.y());
        icon->raise();
    }
}

// Swaps the picture only: the label keeps the size fixed in the constructor, so the new picture
// should be as large as the first.
void MindMapThemeThumbnail::setThemePixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    m_pixmapLabel->setPixmap(pixmap);
}

void MindMapThemeThumbnail::setHovered(bool hovered)
{
    m_hovered = hovered;
    applyCurrentAppearance();
}

void MindMapThemeThumbnail::setPressed(bool pressed)
{
    m_pressed = pressed;
    applyCurrentAppearance();
}

void MindMapThemeThumbnail::setSelected(bool selected)
{
    m_selected = selected;
    applyCurrentAppearance();
}

// Without a current appearance the name keeps the colour it had.
void MindMapThemeThumbnail::setNameColor(bool highlighted)
{
    if (const Appearance *appearance = Appearance::current()) {
        const QColor color = highlighted ? appearance->foregroundSelectedFocused : appearance->foreground;
        m_nameLabel->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexRgb)));
    }
}

// The three setters end here too: the name's colour is worked out again from all the flags, so
// clearing one of them does not remove a highlight that another still asks for.
void MindMapThemeThumbnail::applyCurrentAppearance()
{
    setNameColor(m_hovered || m_pressed || m_selected);
    if (const Appearance *appearance = Appearance::current()) {
        for (SvgButton *icon : {m_copyIcon, m_editIcon}) {
            icon->setBackgroundColorNormal(Qt::transparent);
            icon->setBorderColorNormal(Qt::transparent);
            icon->setSvgColorNormal(appearance->colorBlue);
        }
    }
    update();
}

void MindMapThemeThumbnail::mousePressEvent(QMouseEvent *)
{
    m_pressed = true;
    update();
}

void MindMapThemeThumbnail::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    emit SignalBus::get()->mindMapThemeThumbnailSelected(m_themeName);
}

void MindMapThemeThumbnail::enterEvent(QEvent *)
{
    m_hovered = true;
    setNameColor(true);
    update();
}

void MindMapThemeThumbnail::leaveEvent(QEvent *)
{
    m_hovered = false;
    // A selected thumbnail keeps its highlighted name when the mouse leaves it.
    setNameColor(m_selected);
    update();
}

void MindMapThemeThumbnail::paintEvent(QPaintEvent *)
{
    const Appearance *appearance = Appearance::current();
    if (!appearance)
        return;
    QPainter painter(this);
    // Pressed and selected win over hovered, which gets the same colour at half opacity.
    if (m_pressed || m_selected) {
        painter.fillRect(rect(), appearance->backgroundSelectedFocused);
    } else if (m_hovered) {
        QColor faint = appearance->backgroundSelectedFocused;
        faint.setAlphaF(0.5);
        painter.fillRect(rect(), faint);
    }
}
