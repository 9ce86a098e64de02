#pragma once

#include <QCache>
#include <QColor>
#include <QString>

class QSvgRenderer;

// The process-wide store of SVG renderers for icons, one per file and colour:
// the file is read and recoloured once, and repaints reuse the renderer. The
// store is bounded; the least recently used entries go first. GUI thread only.
class SvgRendererCache
{
public:
    static constexpr int DEFAULT_MAX_ENTRIES = 512;

    static SvgRendererCache &instance();

    // The renderer of the file in the colour (its own colours when the colour
    // is invalid). The pointer stays valid until the next call.
    QSvgRenderer *renderer(const QString &fileName, const QColor &color);

    int maxEntries() const;
    void setMaxEntries(int maxEntries);
    int size() const;
    void clear();
    // How many renderers were built since the start (or the last clear()).
    int renderersBuilt() const;

    static QString keyOf(const QString &fileName, const QColor &color);

private:
    SvgRendererCache();

    QCache<QString, QSvgRenderer> m_renderers;
    int m_renderersBuilt = 0;
};
