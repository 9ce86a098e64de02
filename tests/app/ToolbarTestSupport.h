#pragma once

#include "app/projects/ProjectsTreeModel.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>

// Fixtures for the window top bar tests.
namespace ToolbarTest {

// Answers the top bar's dialogs without a modal loop and records each call
// ("about", "account", "login", "publish <path>", "website <path>",
// "pdf <path>"). While a call runs, `during` is called, so a test can click
// again inside an open dialog.
class ScriptedDialogs : public ToolbarDialogs
{
public:
    ScriptedDialogs() { ToolbarDialogs::setCurrent(this); }
    ~ScriptedDialogs() override { ToolbarDialogs::setCurrent(nullptr); }

    QStringList calls;
    int answer = QDialog::Rejected;
    std::function<void()> during;

    void showAbout(QWidget *) override { calls << QStringLiteral("about"); }
    int execAccount(QWidget *) override { return record(QStringLiteral("account")); }
    int execLoginPrompt(QWidget *) override { return record(QStringLiteral("login")); }
    int execFeedback(QWidget *) override { return record(QStringLiteral("feedback")); }
    int execPublishWebsite(const Project &project, QWidget *) override
    {
        return record(QStringLiteral("publish ") + project.fullPath());
    }
    int execExportAsWebsite(const Project &project, QWidget *) override
    {
        return record(QStringLiteral("website ") + project.fullPath());
    }
    int execExportAsPdfFiles(const Project &project, QWidget *) override
    {
        return record(QStringLiteral("pdf ") + project.fullPath());
    }

private:
    int record(const QString &call)
    {
        calls << call;
        if (during)
            during();
        return answer;
    }
};

// A project folder with one document, made fresh under the test's home.
inline QString makeProject(const QString &name)
{
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("projects")) + QLatin1Char('/') + name;
    QDir().mkpath(path);
    QFile file(path + QStringLiteral("/notes.md"));
    file.open(QIODevice::WriteOnly);
    file.write("# Notes\n");
    return path;
}

// Stores the project's row in the application database.
inline void storeRecord(const QString &projectPath)
{
    Project project(projectPath);
    project.setName(QDir(projectPath).dirName());
    AppConfigDatabase::instance()->projectDao.addOrUpdate(project);
}

inline void useAppearance(const QString &name)
{
    PreferencesData::get()->setGeneralAppearance(name, false);
    Appearance::loadFromPreferences();
    emit PreferencesData::get()->currentAppearanceChanged();
}

// The share of the widget's pixels that differ clearly from the colour: an
// icon drawn on that background covers some of them.
inline double shareUnlike(QWidget *widget, const QColor &background)
{
    const QImage image = widget->grab().toImage();
    int differing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = qAbs(pixel.red() - background.red()) + qAbs(pixel.green() - background.green())
                                 + qAbs(pixel.blue() - background.blue());
            if (distance > 60)
                ++differing;
        }
    }
    return image.isNull() ? 0.0 : double(differing) / (image.width() * image.height());
}

} // namespace ToolbarTest
