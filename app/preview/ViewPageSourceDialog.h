/*
 * A dialog around a code editor that is filled once, by the constructor.
 */
#pragma once

#include "app/widgets/CustomDialog.h"

#include <memory>

class PlainTextEditor;

namespace KSyntaxHighlighting {
class Repository;
class SyntaxHighlighter;
} // namespace KSyntaxHighlighting

// The HTML of the shown preview page, read-only and highlighted.
class ViewPageSourceDialog : public CustomDialog
{
    Q_OBJECT

public:
    static const int REHIGHLIGHT_DELAY_MS = 200;

    ViewPageSourceDialog(const QString &html, QWidget *parent = nullptr);

    PlainTextEditor *codeEditor() const { return m_codeEditor; }

protected:
    bool doBeforeAccepted() override;

private slots:
    void applyCurrentAppearance();
    void onCopyMenuSelected();

private:
    PlainTextEditor *m_codeEditor;
    // Kept because applyCurrentAppearance() needs the repository again at each change of
    // appearance.
    std::shared_ptr<KSyntaxHighlighting::Repository> m_repo;
    // Belongs to the editor's document, which deletes it; this class must not.
    KSyntaxHighlighting::SyntaxHighlighter *m_highlighter;
};
