/*
 * Shows a pipe table in a grid and writes the edited grid back over the table's text. The
 * constructor builds the widgets, finds the table in the current text and fills the model;
 * doBeforeAccepted() ends an open cell edit, turns the model into text, finds the table again and
 * replaces it. Both searches go through relocateTable(), which updates the shared m_tableStart and
 * m_tableEnd. m_rows keeps the cells as they were handed in, and the search compares those, not
 * the edited grid.
 */
#include "app/markdown/table/TableEditingDialog.h"

#include "app/markdown/table/MarkdownTableText.h"
#include "app/markdown/table/TableItemDelegate.h"
#include "app/markdown/table/TableItemModel.h"
#include "app/widgets/controls/CustomCornerWidget.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"
#include "utils/text/TextDocumentText.h"

#include <QCommonStyle>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

TableEditingDialog::TableEditingDialog(QTextEdit *editor, const QString &docFilePath, const MarkdownTable &table,
                                       QWidget *parent)
    : CustomDialog(parent)
    , m_editor(editor)
    , m_docFilePath(docFilePath)
    , m_rows(table.rows)
    , m_tableStart(table.start)
    , m_tableEnd(table.end)
    , m_rowCount(table.rowCount)
    , m_columnCount(table.columnCount)
{
    m_cornerWidget = new CustomCornerWidget(this);
    m_cornerWidget->hide();
    m_scrollBarStyle = new QCommonStyle();
    m_contextMenu = new QMenu(this);
    // setupForm() makes the view, the label and the button box used further down and by
    // relocateTable(), so it comes before them. setupContextMenu() needs m_contextMenu to exist.
    setupForm();
    setupContextMenu();

    m_tableView->verticalScrollBar()->setStyle(m_scrollBarStyle);
    m_tableView->horizontalScrollBar()->setStyle(m_scrollBarStyle);
    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &TableEditingDialog::applyCurrentAppearance);

    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setWordWrap(true);
    m_tableView->setTextElideMode(Qt::ElideNone);
    m_tableView->verticalHeader()->setMinimumWidth(50);
    m_tableView->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_tableView->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);

    // The places handed in may be out of date by now, and fillModel() cuts the table's text out by
    // them, so they are brought up to date first. The result is not checked: the grid is filled
    // even when the table is gone.
    relocateTable();
    // A table of 3 rows and 4 columns gets a grid of 100 by 26; one of 150 rows gets 150 rows.
    m_model = new TableItemModel(qMax(m_rowCount, int(MIN_GRID_ROWS)), qMax(m_columnCount, int(MIN_GRID_COLUMNS)), this);
    m_tableView->setModel(m_model);
    m_delegate = new TableItemDelegate(this);
    m_tableView->setItemDelegate(m_delegate);
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, &TableEditingDialog::onItemDelegateCloseEditor);

    fillModel();

    m_tableView->resizeRowsToContents();
    connect(m_tableView->horizontalHeader(), &QHeaderView::sectionResized, this,
            &TableEditingDialog::onHorizontalHeaderSectionResized);
    m_buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    m_buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
}

TableEditingDialog::~TableEditingDialog()
{
    // QWidget::setStyle() does not take ownership and the style was made without a parent, so it
    // has to be deleted here.
    delete m_scrollBarStyle;
}

void TableEditingDialog::setupForm()
{
    setObjectName(QStringLiteral("TableEditingDialog"));
    resize(666, 462);
    setWindowTitle(tr("Edit Table"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new QTableView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    verticalLayout->addWidget(m_tableView);
    auto *horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setContentsMargins(15, 15, 15, 15);
    m_labelTableGone = new QLabel(this);
    m_labelTableGone->setObjectName(QStringLiteral("labelTableGone"));
    m_labelTableGone->setWordWrap(true);
    m_labelTableGone->setText(tr("The table is no longer in the document: its text was changed or removed. "
                                 "Copy what you need from the grid, or Cancel."));
    m_labelTableGone->hide();
    horizontalLayout->addWidget(m_labelTableGone, 1);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    horizontalLayout->addWidget(m_buttonBox);
    verticalLayout->addLayout(horizontalLayout);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TableEditingDialog::fillModel()
{
    // Without a known place only the alignments are skipped. The cells come from m_rows and not
    // from the editor, so they can still be shown and copied.
    if (m_editor && m_tableStart >= 0 && m_tableEnd >= m_tableStart) {
        const QString tableText = m_editor->toPlainText().mid(m_tableStart, m_tableEnd - m_tableStart + 1);
        m_model->setColumnAlignments(MarkdownTableText::readColumnAlignments(tableText));
    }
    for (int row = 0; row < m_rows.size(); ++row) {
        const QVector<MarkdownTableCell> &cells = m_rows.at(row).cells;
        for (int column = 0; column < cells.size(); ++column)
            m_model->setData(m_model->index(row, column), MarkdownTableText::unescapeCell(cells.at(column).text),
                             Qt::EditRole);
    }
}

// commitData() is a protected slot of the view, so it is called by name. With no editor open at
// the current cell, indexWidget() gives null and only the switching off and on remains.
void TableEditingDialog::commitOpenEditor()
{
    // Switching the grid off and on ends an edit in progress; the editor's
    // text is committed first so that it is not lost with the editor.
    if (QWidget *cellEditor = m_tableView->indexWidget(m_tableView->currentIndex()))
        QMetaObject::invokeMethod(m_tableView, "commitData", Q_ARG(QWidget *, cellEditor));
    m_tableView->setEnabled(false);
    m_tableView->setEnabled(true);
}

bool TableEditingDialog::relocateTable()
{
    MarkdownTable table;
    table.rows = m_rows;
    table.start = m_tableStart;
    table.end = m_tableEnd;
    // The start is set to -1 so that a destroyed editor, which leaves the QPointer null, ends in
    // the same branch as a table that is not found.
    MarkdownTable found;
    found.start = -1;
    if (m_editor)
        found = MarkdownTableText::locate(TextDocumentText::fileText(m_editor->document()), table);
    if (found.start >= 0 && found.end >= found.start) {
        if (found.start != m_tableStart)
            QtLog::debug() << "TableEditingDialog::relocateTable - the table moved: start=" << m_tableStart << " => "
                           << found.start;
        m_tableStart = found.start;
        m_tableEnd = found.end;
        m_labelTableGone->hide();
        return true;
    }
    QtLog::warning() << "TableEditingDialog::relocateTable - the table is no longer in the document, start="
                     << m_tableStart << ", end=" << m_tableEnd << ", docFilePath=" << m_docFilePath;
    // With the places cleared, a later call searches the whole text. An undo that brings the table
    // back therefore lets the next OK find it, which also hides the note again.
    m_tableStart = -1;
    m_tableEnd = -1;
    m_labelTableGone->show();
    return false;
}

bool TableEditingDialog::doBeforeAccepted()
{
    commitOpenEditor();
    // write() reads the model alone, so an edit still open in a cell must have been committed
    // before this. A grid without text returns before the search, and the document stays
    // untouched.
    const QString text = MarkdownTableText::write(m_model);
    if (text.isEmpty()) {
        QtLog::debug() << "TableEditingDialog::doBeforeAccepted - the grid holds no text, nothing written";
        return true;
    }
    // The text may have changed since the grid opened: what stands at the
    // old place now is not the table.
    if (!relocateTable())
        return false;
    // relocateTable() returns true only while the editor exists, so m_editor is not checked again.
    // The end is the table's last character, hence the + 1: a table at 10 to 29 is selected from
    // 10 to 30. insertText() replaces that selection as one undo step.
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(m_tableStart);
    cursor.setPosition(m_tableEnd + 1, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    return true;
}

// Called once by the constructor and then on every appearance change; m_cornerWidget must exist
// before the first call.
void TableEditingDialog::applyCurrentAppearance()
{
    const QColor background = Appearance::current()->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    m_cornerWidget->setBackground(background);
}

void TableEditingDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    adjustButtonsWidthAndStyle(m_buttonBox->buttons());
    // Scroll bars do not count as visible before the dialog is shown, so the corner cannot be
    // settled in the constructor.
    updateCornerWidget();
}

void TableEditingDialog::resizeEvent(QResizeEvent *event)
{
    CustomDialog::resizeEvent(event);
    updateCornerWidget();
}

void TableEditingDialog::updateCornerWidget()
{
    const bool bothVisible =
        m_tableView->verticalScrollBar()->isVisible() && m_tableView->horizontalScrollBar()->isVisible();
    if (bothVisible) {
        if (m_tableView->cornerWidget() != m_cornerWidget)
            m_tableView->setCornerWidget(m_cornerWidget);
        m_cornerWidget->show();
    } else if (m_tableView->cornerWidget()) {
        // This takes the widget out of the view without deleting it, so the same one can be put
        // back when both scroll bars show again.
        m_tableView->setCornerWidget(nullptr);
        m_cornerWidget->hide();
    }
}

// The text just edited may wrap onto more or fewer lines than before, so the row heights are
// measured again.
void TableEditingDialog::onItemDelegateCloseEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    Q_UNUSED(editor)
    Q_UNUSED(hint)
    m_tableView->resizeRowsToContents();
}

// With word wrap on, a column's width decides how many lines its cells need. Only the horizontal
// header is connected here, so the new row heights do not lead back into this slot.
void TableEditingDialog::onHorizontalHeaderSectionResized(int logicalIndex, int oldSize, int newSize)
{
    Q_UNUSED(logicalIndex)
    Q_UNUSED(oldSize)
    Q_UNUSED(newSize)
    m_tableView->resizeRowsToContents();
}
