#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

// Whether a folder may be opened as a project: its database ".qyconfig" is
// either missing (it is made inside the folder) or a sound database file of
// the folder's own. A link, another kind of file or a damaged database is
// never opened, so that nothing is made or written outside the project.
class ProjectOpenCheck
{
    Q_DECLARE_TR_FUNCTIONS(ProjectOpenCheck)

public:
    // Empty when the folder may be opened; otherwise the sentence that
    // tells the writer why it is not.
    static QString refusal(const QString &projectFolder);
    // Tells the writer through the modal-call provider when the folder may
    // not be opened; true when it may.
    static bool mayOpen(QWidget *parent, const QString &projectFolder);
};
