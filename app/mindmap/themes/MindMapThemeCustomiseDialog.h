#pragma once

#include "app/widgets/CustomDialog.h"

#include <memory>

class BorderedPanel;
class MindMapThemeFactory;
class MindMapThemeThumbnailsScrollArea;
class PlainTextEditor;
class QLabel;
class QPushButton;
class SvgButton;

namespace KSyntaxHighlighting {
class Repository;
class SyntaxHighlighter;
} // namespace KSyntaxHighlighting

// Where the user makes and edits mind-map themes: the theme list on the left,
// the selected theme's JSON on the right. Built-in themes are read-only and
// can only be duplicated; the user's themes can be edited, applied,
// duplicated and removed. A theme name must stay a plain file name in the
// theme folder, an existing theme is replaced only with consent, and text
// that is not a JSON object is never saved.
class MindMapThemeCustomiseDialog : public CustomDialog
{
    Q_OBJECT

public:
    static constexpr int REHIGHLIGHT_DELAY_MS = 200;

    explicit MindMapThemeCustomiseDialog(const QString &themeName, QWidget *parent = nullptr);
    ~MindMapThemeCustomiseDialog() override;

    MindMapThemeThumbnailsScrollArea *thumbnailList() const { return m_scrollArea; }
    PlainTextEditor *codeEditor() const { return m_codeEditor; }
    QPushButton *btnApply() const { return m_btnApply; }
    SvgButton *btnDuplicate() const { return m_btnDuplicate; }
    SvgButton *btnRemove() const { return m_btnRemove; }
    SvgButton *btnNew() const { return m_btnNew; }
    QLabel *messageLabel() const { return m_labelMessage; }

    void loadThemeToCodeEditor(const QString &themeName);
    // False when nothing was saved (a built-in theme, text that is not a JSON
    // object, or a failed write); the message label says why.
    bool saveCurrentTheme();
    void ensureSelectedVisible();
    void setThemeName(const QString &themeName);

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void doDuplicateMindMapTheme(const QString &currentThemeName);
    void doEditMindMapTheme(const QString &themeName);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool doBeforeAccepted() override;

private slots:
    void onMindMapThemeThumbnailSelected(const QString &themeName);
    void onBtnDuplicateClicked();
    void onBtnRemoveClicked();
    void onBtnNewClicked();
    void onBtnApplyClicked();
    void onUndoMenuSelected();
    void onRedoMenuSelected();
    void onCutMenuSelected();
    void onCopyMenuSelected();
    void onPasteMenuSelected();

private:
    void buildForm();
    void initCodeEditor(const QString &themeName);
    void onCodeEditorTextChanged();
    // Asks for a theme name; empty when cancelled or refused. A name the
    // user's themes already have is returned only when the user agreed to
    // replace that theme.
    QString askThemeName(const QString &proposal);
    void createTheme(const QString &name, const QString &content);

    BorderedPanel *m_leftPanel;
    BorderedPanel *m_toolbar;
    BorderedPanel *m_rightPanel;
    SvgButton *m_btnDuplicate;
    SvgButton *m_btnRemove;
    SvgButton *m_btnNew;
    QPushButton *m_btnApply;
    PlainTextEditor *m_codeEditor;
    QLabel *m_labelMessage;
    MindMapThemeThumbnailsScrollArea *m_scrollArea;
    MindMapThemeFactory *m_factory;
    std::shared_ptr<KSyntaxHighlighting::Repository> m_repo;
    KSyntaxHighlighting::SyntaxHighlighter *m_highlighter;
};
