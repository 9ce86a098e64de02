/*
 * Checks how overrideBy lays one configuration over another. Each map is merged by key on its own:
 * an equal key takes the later layer's value, and other entries stay.
 */
#include "publisher/site/SiteConfig.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QtTest>

class TstSiteConfig : public QObject
{
    Q_OBJECT

private slots:
    void laterLayerWinsPerMap();
};

void TstSiteConfig::laterLayerWinsPerMap()
{
    SiteConfig base;
    base.setCustomPages({{"robots.txt", "/app/__site__/robots.txt"}, {"index.html", "/app/__site__/index.html"}});
    base.setContentTemplates({{"content_template_1_blog.html", "/app/__site__/content_template_1_blog.html"}});
    base.setData({{"title", "App"}});

    auto project = std::make_shared<SiteConfig>();
    // robots.txt is a custom page in the base but an asset here. No map looks at another, so the
    // base entry is neither moved nor dropped.
    project->setAssetFiles({{"robots.txt", "/p/__site__/robots.txt"}});
    project->setContentTemplates({{"content_template_1_blog.html", "/p/__site__/content_template_1_blog.html"}});
    project->setData({{"title", "Mine"}, {"extra", 1}});

    base.overrideBy(project);
    // One relative path classified differently by two layers lands in both maps.
    QCOMPARE(base.customPages().value("robots.txt"), QStringLiteral("/app/__site__/robots.txt"));
    QCOMPARE(base.assetFiles().value("robots.txt"), QStringLiteral("/p/__site__/robots.txt"));
    QCOMPARE(base.contentTemplates().value("content_template_1_blog.html"),
             QStringLiteral("/p/__site__/content_template_1_blog.html"));
    // index.html is known to the base only and must survive, which keeps the count at 2.
    QCOMPARE(base.customPages().size(), 2);
    QCOMPARE(base.data().value("title").toString(), QStringLiteral("Mine"));
    QCOMPARE(base.data().value("extra").toInt(), 1);

    // A null layer is accepted and leaves the custom pages as they were.
    base.overrideBy(nullptr);
    QCOMPARE(base.customPages().size(), 2);
}

QUILLORY_TEST_MAIN_CORE(TstSiteConfig)
#include "tst_siteconfig.moc"
