/*
 * Keeps a Markdown and a rich-text panel in one stacked widget and picks between them by the type
 * of the file opened. Opening a document records its path and heading, loads it into the fitting
 * panel and scrolls there. Losing focus and closing both end in hide(), and the hide event saves
 * both panels, so the dialog and its editors live on for the next document. The appearance is
 * applied once at construction and again whenever the preference changes.
 */
#include "app/editing/panel/DocumentEditDialog.h"

#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFileItem.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileTask.h"
#include "core/files/ProjectNodeType.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <QAction>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMetaEnum>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// One list shared by all dialogs. The guarded pointers turn null when the actions' owner deletes
// them, so a dialog built later skips those.
QList<QPointer<QAction>> &documentEditDialogMenuActions()
{
    static QList<QPointer<QAction>> actions;
    return actions;
}
} // namespace

// Replaces the list for dialogs built from now on; those that exist keep the actions they were
// given.
void DocumentEditDialog::setEditMenuActions(const QList<QAction *> &actions)
{
    documentEditDialogMenuActions().clear();
    for (QAction *action : actions)
        documentEditDialogMenuActions().append(action);
}

DocumentEditDialog::DocumentEditDialog(QWidget *parent)
    : CustomDialog(parent)
    , m_fileTask(new FileTask(this))
{
    // Both panels share the one file task, and either may come back null, which later uses have to
    // check.
    m_markdownPanel = DocumentPanelFactory::create(DocumentPanelFactory::Markdown, m_fileTask, this);
    m_richTextPanel = DocumentPanelFactory::create(DocumentPanelFactory::RichText, m_fileTask, this);

    setObjectName(QStringLiteral("DocumentEditDialog"));
    resize(800, 520);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    m_verticalLayout->addWidget(m_stackedWidget);

    setBaseSize(BASE_WIDTH, BASE_HEIGHT);
    setWindowOpacity(0.95);
    // The dialog filters its own events too, which is how eventFilter gets to see its
    // deactivation.
    installEventFilter(this);
    m_stackedWidget->installEventFilter(this);
    for (DocumentEditPanel *panel : {m_markdownPanel, m_richTextPanel}) {
        if (!panel)
            continue;
        panel->setHighlightCurrentLine(true);
        m_stackedWidget->addWidget(panel);
    }
    for (const QPointer<QAction> &action : qAsConst(documentEditDialogMenuActions())) {
        if (action)
            addAction(action);
    }
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &DocumentEditDialog::applyCurrentAppearance);
}

DocumentEditDialog::~DocumentEditDialog() = default;

// Null both for a file of neither kind and for a kind whose panel could not be created.
DocumentEditPanel *DocumentEditDialog::panelOfPath(const QString &filePath) const
{
    if (ProjectNodeType::isMarkdownFile(filePath))
        return m_markdownPanel;
    if (ProjectNodeType::isRichTextFile(filePath))
        return m_richTextPanel;
    return nullptr;
}

void DocumentEditDialog::openDocument(const QString &projectPath, const OpenFileItem &item, int headingPosition)
{
    // Recorded before the panel is looked up, so the paths and the title follow the item even when
    // no editor fits it and the panel shown before stays in place.
    m_projectPath = projectPath;
    m_filePath = item.itemValue();
    m_headingPosition = headingPosition;
    setWindowTitle(QFileInfo(m_filePath).fileName());
    DocumentEditPanel *panel = panelOfPath(m_filePath);
    if (!panel) {
        QtLog::info() << "DocumentEditDialog::openDocument - no editor for the document: filePath=" << m_filePath;
        return;
    }
    panel->setProjectPath(projectPath);
    panel->setFileItem(item);
    m_stackedWidget->setCurrentWidget(panel);
    // Comes after the file item is set, as the position belongs to the new document and not to the
    // one the panel held before.
    panel->scrollToHeading(headingPosition);
}

void DocumentEditDialog::scrollToHeading()
{
    // Repeats the jump to the heading given at the last openDocument call.
    if (DocumentEditPanel *panel = panelOfPath(m_filePath))
        panel->scrollToHeading(m_headingPosition);
}

void DocumentEditDialog::applyCurrentAppearance()
{
    setStyleSheet(CustomQss::get()->mainQss());
    const QColor background = Appearance::current()->background;
    // The title bar is coloured separately because a style sheet reaches only the widget's
    // contents.
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
}

bool DocumentEditDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stackedWidget && event->type() == QEvent::Paint) {
        // The background is painted here and the event is consumed, so the stacked widget's own
        // painting does not run over it. Its child panels receive paint events of their own.
        QPainter painter(m_stackedWidget);
        painter.fillRect(m_stackedWidget->rect(), Appearance::current()->workspaceBackground);
        return true;
    }
    // While a screenshot is being taken, losing the focus must not hide the window.
    if (watched == this && event->type() == QEvent::WindowDeactivate && !m_takingScreenshot) {
        QtLog::debug() << "DocumentEditDialog::eventFilter - "
                       << QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        hide();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void DocumentEditDialog::closeEvent(QCloseEvent *event)
{
    hide();
    // An ignored close event leaves the dialog in existence; hide() has already led to the saving
    // in hideEvent.
    event->ignore();
}

void DocumentEditDialog::hideEvent(QHideEvent *event)
{
    CustomDialog::hideEvent(event);
    // The main window's editor of the same document takes up what was typed
    // here as soon as it is written, before the user types there.
    for (DocumentEditPanel *panel : {m_markdownPanel, m_richTextPanel}) {
        // Both are saved, not just the one shown: the other may still hold text typed before a
        // document of a different kind was opened.
        if (panel)
            panel->save();
    }
}
