#pragma once

#include "app/widgets/CustomDialog.h"

#include <memory>

class BorderedPanel;
class CustomComboBox;
class PlainTextEditor;
class PreferencesData;
class ProjectsTreeModel;
class QPlainTextEdit;
class QPushButton;
class SvgButton;

namespace KSyntaxHighlighting {
class Repository;
class SyntaxHighlighter;
} // namespace KSyntaxHighlighting

// Picks, edits, duplicates, creates and removes preview styles, either the
// global default one (no tree model or no document) or the current
// document's. Every choice and edit leaves as SignalBus::previewStyleChanging;
// the preview page stores it. Built-in styles are read-only.
class PreviewCustomiseDialog : public CustomDialog
{
    Q_OBJECT

public:
    static const int REHIGHLIGHT_DELAY_MS = 200;

    PreviewCustomiseDialog(ProjectsTreeModel *projectsTreeModel, const QString &filePath, QWidget *parent = nullptr);

    bool isGlobalDefault() const { return m_globalDefault; }
    CustomComboBox *comboBoxStyle() const { return m_comboBoxStyle; }
    PlainTextEditor *codeEditor() const { return m_codeEditor; }
    QPushButton *applyButton() const { return m_btnApply; }
    SvgButton *removeButton() const { return m_btnRemove; }
    QString currentStyleName() const;

public slots:
    void onBtnDuplicateClicked();
    void onBtnRemoveClicked();
    void onBtnNewClicked();
    void onBtnApplyClicked();

protected:
    bool doBeforeAccepted() override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onComboBoxStyleCurrentIndexChanged(int currentIndex);
    void onUndoMenuSelected();
    void onRedoMenuSelected();
    void onCutMenuSelected();
    void onCopyMenuSelected();
    void onPasteMenuSelected();
    void onDirtyChanged();

private:
    void buildForm();
    void initComboBoxStyleAndButtons();
    void initCodeEditor();
    void loadStyleToCodeEditor();
    // Asks for a style name with the proposal; empty when cancelled or refused.
    QString askStyleName(const QString &proposal);
    // Announces the new custom style and selects it.
    void addAndSelectStyle(const QString &name, const QString &content);
    // The application's edit command, in the code editor while it has focus.

    PreferencesData *m_preferences;
    ProjectsTreeModel *m_projectsTreeModel;
    QString m_filePath;
    bool m_globalDefault;
    std::shared_ptr<KSyntaxHighlighting::Repository> m_repo;
    KSyntaxHighlighting::SyntaxHighlighter *m_highlighter = nullptr;

    BorderedPanel *m_toolbar = nullptr;
    CustomComboBox *m_comboBoxStyle = nullptr;
    SvgButton *m_btnDuplicate = nullptr;
    SvgButton *m_btnRemove = nullptr;
    SvgButton *m_btnNew = nullptr;
    QPushButton *m_btnApply = nullptr;
    PlainTextEditor *m_codeEditor = nullptr;
};
