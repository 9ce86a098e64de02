/*
 * Keeps built renderers in a QCache that owns them, keyed by file and colour; a miss builds one
 * from SvgUtils::svgContent(). An unreadable file is stored as an empty renderer too, so it is not
 * read again while that entry stays.
 */
#include "utils/svg/SvgRendererCache.h"

#include "utils/svg/SvgUtils.h"

#include <QSvgRenderer>

SvgRendererCache &SvgRendererCache::instance()
{
    static SvgRendererCache cache;
    return cache;
}

SvgRendererCache::SvgRendererCache()
    : m_renderers(DEFAULT_MAX_ENTRIES)
{
}

// QColor::name() leaves out alpha, so colours differing only in alpha share an entry; recolor()
// ignores alpha as well.
QString SvgRendererCache::keyOf(const QString &fileName, const QColor &color)
{
    // An invalid colour keeps the file's own colours; QColor::name() would
    // give "#000000" for it, which is a real colour.
    return fileName + QLatin1Char('_')
           + (color.isValid() ? color.name() : QStringLiteral("own"));
}

QSvgRenderer *SvgRendererCache::renderer(const QString &fileName, const QColor &color)
{
    const QString key = keyOf(fileName, color);
    if (QSvgRenderer *cached = m_renderers.object(key))
        return cached;
    auto *renderer = new QSvgRenderer(SvgUtils::svgContent(fileName, color));
    ++m_renderersBuilt;
    // Each entry costs the default 1, so the cost limit counts renderers; inserting may delete
    // older ones.
    m_renderers.insert(key, renderer);
    return renderer;
}

int SvgRendererCache::maxEntries() const
{
    return m_renderers.maxCost();
}

void SvgRendererCache::setMaxEntries(int maxEntries)
{
    // With a limit of 0, insert() would delete the new renderer at once and renderer() would
    // return a dangling pointer.
    m_renderers.setMaxCost(qMax(1, maxEntries));
}

int SvgRendererCache::size() const
{
    return m_renderers.size();
}

void SvgRendererCache::clear()
{
    m_renderers.clear();
    m_renderersBuilt = 0;
}

int SvgRendererCache::renderersBuilt() const
{
    return m_renderersBuilt;
}
