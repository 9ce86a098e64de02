#pragma once

#include "app/widgets/CustomDialog.h"

#include <QHash>
#include <QString>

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
// that is not a JSON object, or holds a number out of its range, is never
// saved. Closing only hides the dialog; edits not applied stay with their
// theme for the next time it is shown.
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

    // Shows the theme's text: its unapplied edits when it has some, else its
    // file's text. The edits of the theme shown before are kept for it.
    void loadThemeToCodeEditor(const QString &themeName);
    // False when nothing was saved (a built-in theme, text that is not a JSON
    // object, or a failed write); the message label says why.
    bool saveCurrentTheme();
    void ensureSelectedVisible();
    // Selects the theme and shows its text, unless the editor shows it already.
    void setThemeName(const QString &themeName);
    // The theme whose text the editor holds; empty when none.
    QString editedThemeName() const { return m_editedThemeName; }
    // Whether the theme has edits that were not applied (kept while other
    // themes are shown and while the dialog is hidden).
    bool hasUnappliedEdits(const QString &themeName) const;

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
    // Keeps the editor's text as the shown theme's unapplied edits when it
    // differs from the file, and forgets them when it does not.
    void keepUnappliedEdits();
    void forgetUnappliedEdits(const QString &themeName);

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
    QString m_editedThemeName;
    // The theme file's text as the editor showed it when loaded or applied.
    QString m_loadedText;
    // Unapplied edits by theme name.
    QHash<QString, QString> m_unappliedEdits;
};
