/*
 * Builds a column of three icon buttons and paints the bubble and arrow behind them. The buttons'
 * releases are forwarded as the signals of the base class, and the toolbar inserts nothing itself.
 * Appearance and language changes arrive from PreferencesData and restyle or retranslate the
 * existing buttons. The arrow's side is a single flag, m_arrowAtTop, from which arrowTip() derives
 * the point that paintEvent() draws to.
 */
#include "app/widgets/QuickInsertingToolbar.h"

#include "app/widgets/SvgButton.h"
#include "app/widgets/WorkspacePopupStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

QuickInsertingToolbar::QuickInsertingToolbar(QWidget *parent)
    : AbstractQuickInsertingToolbar(parent)
{
    // Has to come first: the two apply methods use the button pointers it sets. It also makes each
    // SvgButton connect to currentAppearanceChanged before the toolbar does. Qt calls slots in the
    // order of connection, so on a change the buttons first take their general colours and the
    // popup style then replaces them.
    setupForm();
    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &QuickInsertingToolbar::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &QuickInsertingToolbar::applyCurrentLanguage);
    connect(m_btnInsertImage, &SvgWidget::mouseReleased, this, &QuickInsertingToolbar::btnInsertImageClicked);
    connect(m_btnInsertScreenshot, &SvgWidget::mouseReleased, this,
            &QuickInsertingToolbar::btnInsertScreenshotClicked);
    connect(m_btnInsertTable, &SvgWidget::mouseReleased, this, &QuickInsertingToolbar::btnInsertTableClicked);
    resize(sizeHint());
}

// Relies on the layout being installed already, since layout() is null before that. Buttons appear
// from top to bottom in the order of the calls.
SvgButton *QuickInsertingToolbar::addButton(const char *objectName, const QString &icon)
{
    auto *button = new SvgButton(this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedSize(22, 22);
    button->setIconSize(22, 22);
    button->setSvgFilename(icon);
    layout()->addWidget(button);
    return button;
}

void QuickInsertingToolbar::setupForm()
{
    setObjectName(QStringLiteral("QuickInsertingToolbar"));
    resize(44, 342);
    setWindowTitle(QStringLiteral("Form"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(5);
    // The right margin of 14 covers the 8-pixel arrow strip and leaves 6 pixels inside the bubble.
    // Across, 8 + 22 + 14 gives the width of 44.
    verticalLayout->setContentsMargins(8, 10, 14, 10);
    m_btnInsertImage = addButton("btnInsertImage", QStringLiteral(":/icons/editor_image.svg"));
    m_btnInsertScreenshot = addButton("btnInsertScreenshot", QStringLiteral(":/icons/editor_screenshot.svg"));
    m_btnInsertTable = addButton("btnInsertTable", QStringLiteral(":/icons/editor_table.svg"));
    // Takes what height the bar gets beyond its buttons, and asks for none.
    verticalLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void QuickInsertingToolbar::applyCurrentAppearance()
{
    for (SvgButton *button : {m_btnInsertImage, m_btnInsertScreenshot, m_btnInsertTable})
        WorkspacePopupStyle::applyButtonStyle(button);
    update();
}

void QuickInsertingToolbar::applyCurrentLanguage()
{
    m_btnInsertImage->setToolTip(tr("Insert Image"));
    m_btnInsertScreenshot->setToolTip(tr("Insert Screenshot"));
    m_btnInsertTable->setToolTip(tr("Insert Table"));
}

// Only the painting depends on the flag, so a repaint is enough and the layout stays as it is.
void QuickInsertingToolbar::setArrowAtTop(bool atTop)
{
    m_arrowAtTop = atTop;
    update();
}

// For a toolbar 100 pixels high the tip is at y = 14 with the arrow at the top and at y = 86
// otherwise. The x is the full width, the outer edge of the arrow strip.
QPoint QuickInsertingToolbar::arrowTip() const
{
    return QPoint(width(), m_arrowAtTop ? ARROW_TIP_OFFSET : height() - ARROW_TIP_OFFSET);
}

void QuickInsertingToolbar::paintEvent(QPaintEvent *event)
{
    const QColor color = Appearance::current()->workspacePopupBackground;
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color);
    painter.setBrush(color);
    painter.drawRoundedRect(QRect(0, 0, w - ARROW_STRIP_WIDTH, h), 3, 3);
    const QPoint tip = arrowTip();
    // The base of the triangle lies on the bubble's right edge. At 44 pixels wide with the tip at
    // y = 14, the corners are (36, 8), (44, 14) and (36, 20).
    const QPoint arrow[3] = {QPoint(w - ARROW_STRIP_WIDTH, tip.y() - ARROW_HALF_HEIGHT), tip,
                             QPoint(w - ARROW_STRIP_WIDTH, tip.y() + ARROW_HALF_HEIGHT)};
    painter.drawPolygon(arrow, 3);
    painter.end();
    QWidget::paintEvent(event);
}

void QuickInsertingToolbar::registerWithEditors()
{
    // The maker captures nothing, so it stays valid however long it is kept; the toolbar it
    // returns is a child of the given parent, which deletes it.
    DocumentEditAddOns::setQuickInsertingToolbarMaker(
        [](QWidget *parent) -> AbstractQuickInsertingToolbar * { return new QuickInsertingToolbar(parent); });
}
