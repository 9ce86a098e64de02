#pragma once

#include <QByteArray>
#include <QHash>
#include <QPixmap>
#include <QScrollArea>
#include <QStringList>

class BorderedPanel;
class MindMapThemeFactory;
class MindMapThemeThumbnail;
class QCommonStyle;
class QVBoxLayout;

namespace tidytree {
class TreeGraphicsScene;
}

// The scrollable list of theme thumbnails, one per theme of the registry,
// each a picture of the sample map rendered off-screen in that theme. The
// pictures of built-in themes are rendered once per process; the user's are
// rendered when added and again only when their file changed.
class MindMapThemeThumbnailsScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    static const char *const SAMPLE_TREE_PATH;
    static constexpr int CONTENTS_HEIGHT_DELAY_MS = 50;
    static constexpr int ENSURE_VISIBLE_DELAY_MS = 100;
    // The widest picture a list draws, whatever sizes a theme gives its
    // topics: a sample too large for it is drawn smaller.
    static constexpr int MAX_PIXMAP_WIDTH = 320;

    explicit MindMapThemeThumbnailsScrollArea(const QString &themeName, QWidget *parent = nullptr);
    ~MindMapThemeThumbnailsScrollArea() override;

    BorderedPanel *contentsWidget() const { return m_contentsWidget; }
    int thumbnailWidth() const { return m_thumbnailWidth; }
    QString selectedThemeName() const;
    QStringList themeNames() const { return m_themeNames; }
    bool containsTheme(const QString &themeName) const { return m_thumbnails.contains(themeName); }
    MindMapThemeThumbnail *thumbnail(const QString &themeName) const { return m_thumbnails.value(themeName); }

    void addTheme(const QString &themeName, bool adjustHeight);
    void removeTheme(const QString &themeName);
    void selectTheme(const QString &themeName);
    // Follows the registry: adds new themes, removes gone ones, and renders
    // again the user's themes whose file changed since their picture.
    void refresh();
    void ensureSelectedVisible();
    void adjustContentsWidgetHeight();

    QPixmap generateThemePixmap(const QString &themeName);
    int calculateMaxSceneWidth();
    // The width every picture of this list has.
    int pixmapWidth() const { return m_pixmapWidth; }

    // How many pictures this process rendered (the cache keeps built-in ones).
    static int renderedPixmapCount() { return s_renderedPixmapCount; }

public slots:
    void onMindMapThemeContentChanged(const QString &themeName);

private:
    void initThemeThumbnails();
    void applyContentsHeightRule();
    // What the user's theme file holds now; empty for a built-in theme.
    static QByteArray customThemeStamp(const QString &themeName);

    // The built-in themes' thumbnails, made once; created on first use, so
    // that the command-line program, which links this code, holds none.
    static QHash<QString, QPixmap> &systemThemePixmaps();
    static int s_renderedPixmapCount;

    QCommonStyle *m_scrollBarStyle;
    BorderedPanel *m_contentsWidget;
    QVBoxLayout *m_contentsLayout;
    tidytree::TreeGraphicsScene *m_sampleScene;
    MindMapThemeFactory *m_factory;
    QString m_selectedThemeName;
    int m_pixmapWidth = 0;
    QStringList m_themeNames;
    QHash<QString, MindMapThemeThumbnail *> m_thumbnails;
    int m_thumbnailWidth = 0;
    MindMapThemeThumbnail *m_selectedThumbnail = nullptr;
    // The file content each of the user's pictures was rendered from.
    QHash<QString, QByteArray> m_customStamps;
};
