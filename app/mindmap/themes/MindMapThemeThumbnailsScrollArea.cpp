/*
 * Fills a scroll area with one thumbnail per theme, drawn from a single sample scene whose theme
 * is switched before each picture. Adding and removing keep the name list, the hash of thumbnails
 * and the layout in step, and the name list follows the order on screen. Heights are settled again
 * by short timers once the layout has run, and scrolling to the selection waits longer than that.
 * A refresh compares the registry and the stamps of the user's files with what is shown. Clicks
 * are not handled here: the selection changes through selectTheme().
 */
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"

#include "app/mindmap/themes/MindMapThemeThumbnail.h"
#include "app/shell/SignalBus.h"
#include "appearance/mindmap/MindMapThemeFactory.h"
#include "tidytree/json/TreeUtils.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"

#include <QCommonStyle>
#include <QCryptographicHash>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "utils/widgets/BorderedPanel.h"

const char *const MindMapThemeThumbnailsScrollArea::SAMPLE_TREE_PATH = ":/mindmap/sample.json";
// Counts finished pictures; measuring the scene in calculateMaxSceneWidth() does not add to it.
int MindMapThemeThumbnailsScrollArea::s_renderedPixmapCount = 0;

QHash<QString, QPixmap> &MindMapThemeThumbnailsScrollArea::systemThemePixmaps()
{
    static QHash<QString, QPixmap> pixmaps;
    return pixmaps;
}

MindMapThemeThumbnailsScrollArea::MindMapThemeThumbnailsScrollArea(const QString &themeName, QWidget *parent)
    : QScrollArea(parent)
    , m_scrollBarStyle(new QCommonStyle())
    , m_contentsWidget(new BorderedPanel())
    , m_contentsLayout(new QVBoxLayout(m_contentsWidget))
    , m_factory(MindMapThemeFactory::get())
    , m_selectedThemeName(themeName)
{
    setObjectName(QStringLiteral("MindMapThemeThumbnailsScrollArea"));
    // Created here and not in the initializer list, because m_factory is declared after
    // m_sampleScene and so gets its value later.
    m_sampleScene = new tidytree::TreeGraphicsScene(m_factory->getTheme(themeName), this);
    // The area takes ownership of the contents widget. It is not told to resize that widget, so
    // applyContentsHeightRule() has to give it its size.
    setWidget(m_contentsWidget);
    verticalScrollBar()->setStyle(m_scrollBarStyle);
    horizontalScrollBar()->setStyle(m_scrollBarStyle);
    QPalette transparent = palette();
    transparent.setBrush(QPalette::All, QPalette::Window, Qt::transparent);
    setAutoFillBackground(false);
    m_contentsWidget->setAutoFillBackground(false);
    setPalette(transparent);
    m_contentsWidget->setPalette(transparent);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentsLayout->setContentsMargins(0, 0, 0, 0);
    m_contentsLayout->setSpacing(0);

    initThemeThumbnails();
    connect(SignalBus::get(), &SignalBus::mindMapThemeContentChanged, this,
            &MindMapThemeThumbnailsScrollArea::onMindMapThemeContentChanged);
}

MindMapThemeThumbnailsScrollArea::~MindMapThemeThumbnailsScrollArea()
{
    // The scroll bars go with the base class; they must not outlive their style.
    verticalScrollBar()->setStyle(nullptr);
    horizontalScrollBar()->setStyle(nullptr);
    // QWidget::setStyle() takes no ownership and the style has no parent, so it is deleted by
    // hand.
    delete m_scrollBarStyle;
}

void MindMapThemeThumbnailsScrollArea::initThemeThumbnails()
{
    // The order matters: the scene needs its tree before it can be measured, and the width must be
    // known before the first picture is rendered.
    m_sampleScene->setVisibleTree(tidytree::TreeUtils::loadVisualTreeFromResource(QLatin1String(SAMPLE_TREE_PATH)));
    const QStringList names = m_factory->names();
    m_pixmapWidth = qMin(calculateMaxSceneWidth(), int(MAX_PIXMAP_WIDTH));
    for (const QString &name : names)
        addTheme(name, false);
    // A list built when it is first shown must have its height at once; the
    // timer repeats the rule once the thumbnails are laid out.
    applyContentsHeightRule();
    QTimer::singleShot(CONTENTS_HEIGHT_DELAY_MS, this, &MindMapThemeThumbnailsScrollArea::applyContentsHeightRule);
    ensureSelectedVisible();
    adjustSize();
}

// Takes the widest scene of all themes at a quarter of its size: scenes 1000 and 1200 px wide give
// 300. The scene is left in the last theme, which does no harm because generateThemePixmap() sets
// its own. Without themes the result is 0.
int MindMapThemeThumbnailsScrollArea::calculateMaxSceneWidth()
{
    int widest = 0;
    for (const QString &name : m_factory->names()) {
        m_sampleScene->setTheme(m_factory->getTheme(name), true);
        widest = qMax(widest, static_cast<int>(m_sampleScene->sceneRect().width() * 0.25));
    }
    return widest;
}

QPixmap MindMapThemeThumbnailsScrollArea::generateThemePixmap(const QString &themeName)
{
    const TreeCanvasTheme theme = m_factory->getTheme(themeName);
    m_sampleScene->setTheme(theme, true);
    const QSizeF sceneSize = m_sampleScene->sceneRect().size();
    const int width = m_pixmapWidth;
    const int height = static_cast<int>(width * 0.5);
    // A size of 0 would give a null pixmap, on which QPainter cannot draw.
    QPixmap pixmap(qMax(1, width), qMax(1, height));
    pixmap.fill(theme.backgroundColor);
    // The sample is drawn at a quarter of its size if that fits. A scene of 1600 x 400 for a
    // picture of 320 x 160 gives 400 x 100, which is too wide: fit is min(0.8, 1.6) = 0.8, so it
    // is drawn 320 x 80, at x = 0 and y = 40.
    int f = static_cast<int>(sceneSize.width() * 0.25);
    int g = static_cast<int>(sceneSize.height() * 0.25);
    if (f > width || g > height) {
        // A sample larger than the picture (a theme of large topics) is drawn
        // whole, as large as the picture takes.
        const double fit = qMin(double(width) / qMax(1, f), double(height) / qMax(1, g));
        f = static_cast<int>(f * fit);
        g = static_cast<int>(g * fit);
    }
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    m_sampleScene->render(&painter, QRectF((width - f) / 2, (height - g) / 2, f, g), m_sampleScene->sceneRect());
    ++s_renderedPixmapCount;
    return pixmap;
}

// Hashes the content, so a file saved again without a change is not rendered again. A user's theme
// whose file cannot be opened gets the empty stamp too.
QByteArray MindMapThemeThumbnailsScrollArea::customThemeStamp(const QString &themeName)
{
    if (MindMapThemeFactory::isBuiltIn(themeName))
        return QByteArray();
    QFile file(MindMapThemeFactory::customThemePath(themeName));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1);
}

// The thumbnail goes to the end of the list, whatever its place in the registry. The name must not
// be listed yet: a second thumbnail would replace the first in the hash while both stayed in the
// layout.
void MindMapThemeThumbnailsScrollArea::addTheme(const QString &themeName, bool adjustHeight)
{
    // The cache takes in built-in themes only, so a user's theme is always rendered here and
    // stamped for the comparison in refresh().
    QPixmap pixmap = systemThemePixmaps().value(themeName);
    if (pixmap.isNull()) {
        pixmap = generateThemePixmap(themeName);
        if (MindMapThemeFactory::isBuiltIn(themeName))
            systemThemePixmaps().insert(themeName, pixmap);
        else
            m_customStamps.insert(themeName, customThemeStamp(themeName));
    }
    auto *thumbnail = new MindMapThemeThumbnail(pixmap, themeName, this);
    m_thumbnails.insert(themeName, thumbnail);
    m_themeNames.append(themeName);
    // m_selectedThemeName may name a theme that has no thumbnail yet, as it does during
    // construction; the mark is set once that thumbnail is added.
    if (themeName == m_selectedThemeName) {
        thumbnail->setSelected(true);
        m_selectedThumbnail = thumbnail;
    }
    // The width only grows: removing the widest thumbnail does not narrow the list.
    if (m_thumbnailWidth < 1 || m_thumbnailWidth < thumbnail->width())
        m_thumbnailWidth = thumbnail->width();
    m_contentsLayout->addWidget(thumbnail, 0, Qt::AlignHCenter);
    if (adjustHeight)
        QTimer::singleShot(CONTENTS_HEIGHT_DELAY_MS, this, &MindMapThemeThumbnailsScrollArea::applyContentsHeightRule);
}

// The layout has neither margins nor spacing, so the sum of the heights is exact: three thumbnails
// of 200 px give 600. Every listed name must have its thumbnail in the hash, since the pointer is
// used unchecked.
void MindMapThemeThumbnailsScrollArea::applyContentsHeightRule()
{
    m_contentsWidget->adjustSize();
    int height = 0;
    for (const QString &name : qAsConst(m_themeNames))
        height += m_thumbnails.value(name)->height();
    m_contentsWidget->setFixedHeight(height);
}

void MindMapThemeThumbnailsScrollArea::adjustContentsWidgetHeight()
{
    QTimer::singleShot(CONTENTS_HEIGHT_DELAY_MS, this, &MindMapThemeThumbnailsScrollArea::applyContentsHeightRule);
}

// Asks the thumbnail and not m_selectedThemeName, which still holds the old name after the
// selected theme was removed.
QString MindMapThemeThumbnailsScrollArea::selectedThemeName() const
{
    return m_selectedThumbnail ? m_selectedThumbnail->themeName() : QString();
}

// Sends no signal, so it can be called in answer to one without starting a loop. An unknown name
// leaves the selection as it is.
void MindMapThemeThumbnailsScrollArea::selectTheme(const QString &themeName)
{
    MindMapThemeThumbnail *thumbnail = m_thumbnails.value(themeName);
    if (!thumbnail)
        return;
    if (m_selectedThumbnail && m_selectedThumbnail != thumbnail)
        m_selectedThumbnail->setSelected(false);
    thumbnail->setSelected(true);
    m_selectedThumbnail = thumbnail;
    m_selectedThemeName = themeName;
    ensureSelectedVisible();
}

void MindMapThemeThumbnailsScrollArea::ensureSelectedVisible()
{
    // The height rule started at the same time runs first, after 50 ms, so the contents have their
    // new height by now. The selection is read when the timer fires, since it may have changed or
    // gone.
    QTimer::singleShot(ENSURE_VISIBLE_DELAY_MS, this, [this]() {
        if (m_selectedThumbnail)
            ensureWidgetVisible(m_selectedThumbnail, 50, 50);
    });
}

void MindMapThemeThumbnailsScrollArea::removeTheme(const QString &themeName)
{
    QtLog::debug() << "MindMapThemeThumbnailsScrollArea::removeTheme - themeName=" << themeName
                   << ", thumbnails=" << m_thumbnails.size();
    MindMapThemeThumbnail *thumbnail = m_thumbnails.value(themeName);
    if (thumbnail) {
        // Only removing the selected theme proposes another: of A, B and C, removing B proposes C,
        // removing C proposes B, and removing the only theme left proposes none.
        QString neighbour;
        if (thumbnail == m_selectedThumbnail) {
            const int index = m_themeNames.indexOf(themeName);
            if (index + 1 < m_themeNames.size())
                neighbour = m_themeNames.at(index + 1);
            else if (index > 0)
                neighbour = m_themeNames.at(index - 1);
            m_selectedThumbnail = nullptr;
        }
        m_themeNames.removeAll(themeName);
        m_thumbnails.remove(themeName);
        m_customStamps.remove(themeName);
        m_contentsLayout->removeWidget(thumbnail);
        // Hidden at once but destroyed only back in the event loop, so a handler of the thumbnail
        // that led here can still finish.
        thumbnail->hide();
        thumbnail->deleteLater();
        // Emitted after the containers have dropped the theme, so that a receiver does not find it
        // in the list any more.
        if (!neighbour.isEmpty())
            emit SignalBus::get()->mindMapThemeThumbnailSelected(neighbour);
        QTimer::singleShot(CONTENTS_HEIGHT_DELAY_MS, this, &MindMapThemeThumbnailsScrollArea::applyContentsHeightRule);
    }
    QtLog::debug() << "MindMapThemeThumbnailsScrollArea::removeTheme - done, thumbnails=" << m_thumbnails.size();
}

void MindMapThemeThumbnailsScrollArea::refresh()
{
    m_factory->reload();
    const QStringList names = m_factory->names();
    for (const QString &name : names) {
        if (!m_thumbnails.contains(name)) {
            addTheme(name, true);
        } else if (!MindMapThemeFactory::isBuiltIn(name)) {
            const QByteArray stamp = customThemeStamp(name);
            if (stamp != m_customStamps.value(name))
                onMindMapThemeContentChanged(name);
        }
    }
    // The names are collected first because removeTheme() changes m_themeNames, which must not
    // happen while it is iterated.
    QStringList gone;
    for (const QString &name : qAsConst(m_themeNames)) {
        if (!names.contains(name))
            gone << name;
    }
    // Cleared before the removal so that removeTheme() proposes no neighbour: a refresh drops
    // themes without announcing another choice.
    if (m_selectedThumbnail && gone.contains(m_selectedThumbnail->themeName()))
        m_selectedThumbnail = nullptr;
    for (const QString &name : qAsConst(gone))
        removeTheme(name);
}

void MindMapThemeThumbnailsScrollArea::onMindMapThemeContentChanged(const QString &themeName)
{
    MindMapThemeThumbnail *thumbnail = m_thumbnails.value(themeName);
    if (!thumbnail)
        return;
    thumbnail->setThemePixmap(generateThemePixmap(themeName));
    // The stamp is renewed along with the picture; otherwise the next refresh() would render the
    // theme again.
    if (!MindMapThemeFactory::isBuiltIn(themeName))
        m_customStamps.insert(themeName, customThemeStamp(themeName));
}
