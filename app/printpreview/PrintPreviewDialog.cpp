/*
 * Puts a PrintPreviewPanel in a window of its own, filling it edge to edge, and hands the HTML on
 * to the panel, which does the previewing. Closing is driven from outside as well: the window
 * listens on the shared signal bus for the two close commands of the menu.
 */
#include "app/printpreview/PrintPreviewDialog.h"

#include "app/printpreview/PrintPreviewPanel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomDialog.h"
#include "utils/QtLog.h"

#include <QApplication>
#include <QGridLayout>

PrintPreviewDialog::PrintPreviewDialog(QWidget *parent)
    : QDialog(parent)
    , m_printPreviewPanel(new PrintPreviewPanel(this))
{
    setObjectName(QStringLiteral("PrintPreviewDialog"));
    resize(720, 540);
    setWindowTitle(tr("Print Preview"));
    auto *gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    m_printPreviewPanel->setObjectName(QStringLiteral("printPreviewPanel"));
    gridLayout->addWidget(m_printPreviewPanel, 0, 0, 1, 1);
    // Ctrl+W and Ctrl+Shift+W reach it while it is the active window.
    addActions(CustomDialog::windowMenuActions());
    connect(SignalBus::get(), &SignalBus::windowCloseMenuSelected, this,
            &PrintPreviewDialog::onWindowCloseMenuSelected);
    connect(SignalBus::get(), &SignalBus::windowCloseAllMenuSelected, this,
            &PrintPreviewDialog::onWindowCloseAllMenuSelected);
}

void PrintPreviewDialog::setHtml(const QString &html)
{
    QtLog::debug() << "PrintPreviewDialog::setHtml - start";
    m_printPreviewPanel->setHtml(html);
    QtLog::debug() << "PrintPreviewDialog::setHtml - end";
}

void PrintPreviewDialog::onWindowCloseMenuSelected()
{
    // The command goes out to every listener, so only the window that is active may act on it.
    if (QApplication::activeWindow() == this)
        close();
}

void PrintPreviewDialog::onWindowCloseAllMenuSelected()
{
    // Unlike the single close, this one applies whichever window is active.
    close();
}
