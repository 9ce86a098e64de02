#pragma once

#include "app/widgets/CustomDialog.h"

#include <memory>

namespace KSyntaxHighlighting {
class Repository;
class SyntaxHighlighter;
}

namespace Ui {
class AppearanceEditDialog;
}

// Edits a user colour scheme: its name and its JSON text, highlighted. Saving
// writes "<name>.json" into the user's appearance folder, registers the
// scheme, makes it the preferred appearance (the application restyles at
// once) and asks for a backup. The dialog is not modal and stays open after
// saving; accepting never closes it.
class AppearanceEditDialog : public CustomDialog
{
    Q_OBJECT

public:
    // Delay before the text is highlighted again in the theme of the appearance.
    static const int REHIGHLIGHT_DELAY_MS = 200;
    // For dialogs made afterwards.
    static void setRehighlightDelay(int delayMs);

    AppearanceEditDialog(const QString &appearanceName, const QString &appearanceJson, QWidget *parent = nullptr);
    ~AppearanceEditDialog() override;

    // Saves what the dialog shows; false (with the reason shown in the
    // dialog) when nothing was saved.
    bool saveAppearance();

    // Why the name cannot name a file in the appearance folder; empty when it can.
    static QString appearanceNameProblem(const QString &name);

protected:
    bool doBeforeAccepted() override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onBtnApplyClicked();
    void onUndoMenuSelected();
    void onRedoMenuSelected();
    void onCutMenuSelected();
    void onCopyMenuSelected();
    void onPasteMenuSelected();

private:
    void showSaveError(const QString &text);

    static int s_rehighlightDelayMs;

    Ui::AppearanceEditDialog *m_ui;
    std::shared_ptr<KSyntaxHighlighting::Repository> m_repository;
    KSyntaxHighlighting::SyntaxHighlighter *m_highlighter;
};
