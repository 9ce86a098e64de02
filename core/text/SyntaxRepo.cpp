/*
 * Keeps one shared syntax repository for the program, made on first request and owned by the
 * application object. A list of language names is derived from its definitions once and then
 * served from a cache under its own mutex.
 */
#include "core/text/SyntaxRepo.h"

#include "utils/QtLog.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace {
QMutex &instanceMutex()
{
    static QMutex mutex;
    return mutex;
}
// The pointer clears itself when the application deletes the object, so a later get() makes a new
// one instead of returning a dangling pointer.
QPointer<SyntaxRepo> &instance()
{
    static QPointer<SyntaxRepo> repo;
    return repo;
}
} // namespace

SyntaxRepo::SyntaxRepo(QObject *parent)
    : QObject(parent)
    , m_repo(std::make_shared<KSyntaxHighlighting::Repository>())
{
}

SyntaxRepo *SyntaxRepo::get()
{
    QMutexLocker locker(&instanceMutex());
    if (!instance()) {
        auto *repo = new SyntaxRepo();
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Qt requires parent and child to live in the same thread, so an object made on a
            // worker thread is moved before it gets its parent.
            if (repo->thread() != app->thread())
                repo->moveToThread(app->thread());
            repo->setParent(app);
        } else {
            QtLog::warning() << "SyntaxRepo::get - no application object, instance=unowned";
        }
        instance() = repo;
        QtLog::debug() << "SyntaxRepo::get - created new SyntaxRepo instance.";
    }
    return instance().data();
}

std::shared_ptr<KSyntaxHighlighting::Repository> SyntaxRepo::repo() const
{
    return m_repo;
}

QStringList SyntaxRepo::languageNames()
{
    QMutexLocker locker(&m_namesMutex);
    if (m_languageNames.isEmpty()) {
        const auto definitions = m_repo->definitions();
        for (const KSyntaxHighlighting::Definition &def : definitions) {
            if (def.name().compare(QLatin1String("None"), Qt::CaseInsensitive) == 0)
                continue;
            const QString fileName = QFileInfo(def.filePath()).fileName();
            // Names are file names up to the first dot, not display names: "cpp.xml" gives "cpp".
            m_languageNames.append(fileName.section(QLatin1Char('.'), 0, 0));
        }
        std::sort(m_languageNames.begin(), m_languageNames.end());
    }
    return m_languageNames;
}
