/*
 * Keeps one target at a time on show and turns a button release into the matching action. Both
 * buttons are built once, and each target setter shows one, hides the other and refits the popup.
 * An image click only emits a signal with the stored snippet, while a table click opens the dialog
 * from here. A table target is either a table already read or a cursor range over the document,
 * and targetTable() settles which one counts at the moment of the click.
 */
#include "app/markdown/suggest/EditSuggestPopup.h"

#include "app/markdown/suggest/TableUnderCaretFinder.h"
#include "app/markdown/table/TableEditingDialog.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/WorkspacePopupStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

namespace {

// A start and end of -1 mark the absence of a table, since 0 is a valid position in a document.
MarkdownTable suggestPopupNoTable()
{
    MarkdownTable table;
    table.start = -1;
    table.end = -1;
    return table;
}

} // namespace

EditSuggestPopup::EditSuggestPopup(QTextEdit *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_table(suggestPopupNoTable())
{
    setObjectName(QStringLiteral("EditSuggestPopup"));
    m_btnSettings = makeButton(QStringLiteral("btnSettings"), QStringLiteral(":/icons/settings.svg"));
    m_btnEditing = makeButton(QStringLiteral("btnEditing"), QStringLiteral(":/icons/edit_24x24.svg"));
    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_btnSettings);
    layout->addWidget(m_btnEditing);
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &EditSuggestPopup::applyCurrentAppearance);
    connect(m_btnSettings, &SvgWidget::mouseReleased, this, &EditSuggestPopup::onBtnSettingsClicked);
    connect(m_btnEditing, &SvgWidget::mouseReleased, this, &EditSuggestPopup::onBtnEditingClicked);
    fitSize();
}

SvgButton *EditSuggestPopup::makeButton(const QString &objectName, const QString &icon)
{
    auto *button = new SvgButton(this);
    button->setObjectName(objectName);
    button->setSvgFilename(icon);
    button->setIconSize(24, 24);
    button->setFixedSize(24, 24);
    return button;
}

void EditSuggestPopup::fitSize()
{
    // The layout leaves hidden widgets out of its size hint, so this has to run after the buttons
    // are shown or hidden.
    resize(sizeHint());
}

void EditSuggestPopup::setTargetImage(const QString &docFilePath, const ImageTextSnippet &snippet)
{
    m_docFilePath = docFilePath;
    m_image = snippet;
    m_btnSettings->show();
    m_btnEditing->hide();
    fitSize();
}

void EditSuggestPopup::setTargetTable(const QString &docFilePath, const MarkdownTable &table)
{
    m_docFilePath = docFilePath;
    m_table = table;
    // A range left from an earlier setTargetTableAt() would win over the table just given, so it
    // is cleared.
    m_tableRange = QTextCursor();
    m_btnSettings->hide();
    m_btnEditing->show();
    fitSize();
}

void EditSuggestPopup::setTargetTableAt(const QString &docFilePath, int start, int end)
{
    m_docFilePath = docFilePath;
    m_table = MarkdownTable();
    m_table.start = -1;
    m_table.end = -1;
    m_tableRange = QTextCursor();
    if (m_editor && start >= 0 && end >= start) {
        m_tableRange = QTextCursor(m_editor->document());
        m_tableRange.setPosition(start);
        // The end is inclusive but a selection stops before its end position, hence the extra one:
        // 10 to 19 selects 10 to 20. Three characters typed at 15 stretch that to 23, and
        // targetTable() then reads up to 22.
        m_tableRange.setPosition(end + 1, QTextCursor::KeepAnchor);
    }
    m_btnSettings->hide();
    m_btnEditing->show();
    fitSize();
}

MarkdownTable EditSuggestPopup::targetTable() const
{
    // The selection collapses when all its text is deleted; the answer is then the table with -1
    // positions that setTargetTableAt() stored.
    if (m_tableRange.isNull() || !m_tableRange.hasSelection())
        return m_table;
    const int start = m_tableRange.selectionStart();
    return TableUnderCaretFinder::readTable(m_tableRange.document(), start, m_tableRange.selectionEnd() - 1, start);
}

void EditSuggestPopup::onBtnSettingsClicked(QMouseEvent *event)
{
    Q_UNUSED(event)
    hide();
    QtLog::debug() << "EditSuggestPopup::onBtnSettingsClicked - start=" << m_image.start << ", end=" << m_image.end;
    emit imageSettingsRequested(m_docFilePath, m_image);
}

void EditSuggestPopup::onBtnEditingClicked(QMouseEvent *event)
{
    Q_UNUSED(event)
    hide();
    // The guarded pointer turns null once the editor is destroyed, and the dialog needs a live
    // one.
    if (!m_editor)
        return;
    const MarkdownTable table = targetTable();
    QtLog::debug() << "EditSuggestPopup::onBtnEditingClicked - start=" << table.start << ", end=" << table.end;
    TableEditingDialog dialog(m_editor, m_docFilePath, table, QApplication::activeWindow());
    ModalCallProvider::get()->execDialog(dialog);
}

void EditSuggestPopup::applyCurrentAppearance()
{
    applySvgButtonStyle(m_btnSettings);
    applySvgButtonStyle(m_btnEditing);
    update();
}

void EditSuggestPopup::applySvgButtonStyle(SvgButton *button)
{
    WorkspacePopupStyle::applyButtonStyle(button);
}

void EditSuggestPopup::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Appearance::current()->workspacePopupBackground);
}
