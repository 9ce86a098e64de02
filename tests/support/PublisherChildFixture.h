#pragma once

// Helpers for tests of the pages that run publisher children: a copy of the
// sample project, stand-in children written as shell scripts, and the lines
// of a page's log.

#include "app/output/BottomTabbedOutputPage.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>

namespace PublisherChildFixture {

// A fresh copy of the sample project.
inline QString copySample()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("garden"));
    const QString source = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal");
    QDirIterator it(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = project + QLatin1Char('/') + QDir(source).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(path, target);
    }
    return project;
}

// An executable shell script with this body, standing in for the publisher.
inline QString writeChildScript(const QString &body)
{
    const QString path = TestEnvironment::makeTempDir(QStringLiteral("child")) + QStringLiteral("/child.sh");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

// A program that does not exist, for a child that cannot start.
inline QString missingProgram()
{
    return TestEnvironment::homePath() + QStringLiteral("/no-such-program");
}

// The plain-text lines of a project's log on an output page (none without
// its tab).
inline QStringList logLines(const BottomTabbedOutputPage &page, const QString &projectPath)
{
    const QPlainTextEdit *view = page.textEditOf(projectPath);
    return view ? view->toPlainText().split(QLatin1Char('\n')) : QStringList();
}

} // namespace PublisherChildFixture
