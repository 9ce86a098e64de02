#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <memory>

namespace KSyntaxHighlighting {
class Repository;
}

// The process-wide repository of syntax definitions and themes that the code
// editors, dialogs and language completion share. It belongs to the thread of
// the application object: the library's repository loads definitions lazily
// and is not safe to use from two threads at once, so code-block highlighting
// on other threads uses a repository of its own (see CodeBlockHighlighter).
class SyntaxRepo : public QObject
{
    Q_OBJECT

public:
    // Created on first call, as a child of the application object.
    static SyntaxRepo *get();

    std::shared_ptr<KSyntaxHighlighting::Repository> repo() const;

    // The base names of the definition files ("cpp", "python"), without the
    // "None" definition, sorted; computed once.
    QStringList languageNames();

private:
    explicit SyntaxRepo(QObject *parent = nullptr);

    std::shared_ptr<KSyntaxHighlighting::Repository> m_repo;
    QStringList m_languageNames;
    QMutex m_namesMutex;
};
