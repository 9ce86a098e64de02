#pragma once

#include "app/widgets/CustomDialog.h"

#include <QString>

class Project;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The frame shared by the dialogs that export a whole project: the project's
// folder, the output folder with its chooser, the error label and the
// Export / Cancel buttons. The output folder starts as the one remembered in
// the project's record, else the project folder's "__output__"; a folder
// chosen with the chooser that holds visible entries gets "__output__" added
// unless its own name has it already. The dialogs write nothing themselves:
// the receiver of their request stores the choices in the record.
class ProjectExportDialog : public CustomDialog
{
    Q_OBJECT

public:
    static const QString OUTPUT_FOLDER_NAME;
    // The widest the project's path is shown, in pixels.
    static const int PROJECT_PATH_WIDTH = 400;

    QLabel *projectPathLabel() const { return m_labelProjectPath; }
    QLineEdit *folderEdit() const { return m_lineEditFolder; }
    QLabel *errorLabel() const { return m_labelError; }
    QPushButton *exportButton() const;

    // True when the folder holds a file or folder that is not hidden; a
    // folder that does not exist holds nothing.
    static bool holdsVisibleEntries(const QString &folder);
    // The folder the chooser's selection stands for (see above).
    static QString outputFolderFor(const QString &selectedFolder);

protected:
    ProjectExportDialog(const QString &projectPath, const QString &rememberedFolder, const QString &folderLabel,
                        const char *folderEditName, QWidget *parent);

    QString projectPath() const { return m_projectPath; }
    QFormLayout *formLayout() const { return m_form; }
    // The folder field as typed.
    QString folder() const;
    // Asks with a warning box owned by the parent window; true when the user
    // chose the button with acceptText.
    bool confirm(const QString &text, const QString &acceptText);
    // The title of the folder chooser.
    virtual QString chooserTitle() const = 0;

protected slots:
    void onBtnBrowseClicked();
    QString detectOutputFolder(QString selectedFolder) const;

private:
    QString m_projectPath;
    QVBoxLayout *m_root = nullptr;
    QFormLayout *m_form = nullptr;
    QLabel *m_labelProjectPath = nullptr;
    QLineEdit *m_lineEditFolder = nullptr;
    QPushButton *m_btnBrowse = nullptr;
    QLabel *m_labelError = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
