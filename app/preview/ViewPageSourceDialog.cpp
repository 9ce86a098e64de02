/*
 * Shows a page's HTML in a read-only editor whose syntax colours follow the application's
 * appearance. The constructor does nearly all the work: it gives the highlighter its HTML
 * definition and theme, puts the text in and connects two application-wide signals. One reapplies
 * the theme when the appearance changes, the other copies the selection when the editor has the
 * focus.
 */
#include "app/preview/ViewPageSourceDialog.h"

#include "app/preview/CodeEditorTheme.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "utils/QtLog.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>

#include <QTimer>
#include <QVBoxLayout>

ViewPageSourceDialog::ViewPageSourceDialog(const QString &html, QWidget *parent)
    : CustomDialog(parent)
    , m_codeEditor(new PlainTextEditor(this))
    , m_repo(SyntaxRepo::get()->repo())
    , m_highlighter(new KSyntaxHighlighting::SyntaxHighlighter(m_codeEditor->document()))
{
    setObjectName(QStringLiteral("ViewPageSourceDialog"));
    resize(670, 420);
    setWindowTitle(tr("View Page Source"));
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_codeEditor->setObjectName(QStringLiteral("codeEditor"));
    m_codeEditor->setMinimumSize(640, 360);
    layout->addWidget(m_codeEditor);

    m_highlighter->setDefinition(m_repo->definitionForName(QStringLiteral("HTML")));
    applyCurrentAppearance();
    m_codeEditor->setPlainText(html);
    m_codeEditor->setReadOnly(true);
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &ViewPageSourceDialog::applyCurrentAppearance);
    connect(SignalBus::get(), &SignalBus::copyMenuSelected, this, &ViewPageSourceDialog::onCopyMenuSelected);
    // The highlighter is the timer's context object, so if the dialog is destroyed within the
    // delay the pending call is dropped with it.
    QTimer::singleShot(REHIGHLIGHT_DELAY_MS, m_highlighter, &KSyntaxHighlighting::SyntaxHighlighter::rehighlight);
}

bool ViewPageSourceDialog::doBeforeAccepted()
{
    return true;
}

void ViewPageSourceDialog::applyCurrentAppearance()
{
    applyPreviewCodeEditorTheme(*m_repo, m_highlighter);
}

void ViewPageSourceDialog::onCopyMenuSelected()
{
    QtLog::debug() << "ViewPageSourceDialog::onCopyMenuSelected - hasFocus=" << m_codeEditor->hasFocus();
    // The copy signal comes from a shared bus and names no target, so the focus decides whether
    // this editor is the one meant.
    if (m_codeEditor->hasFocus())
        m_codeEditor->copy();
}
