/*
 * Joins the print preview toolbar to Qt's preview widget. Toolbar signals become calls on the
 * widget, and the widget's previewChanged signal brings the resulting zoom, page and page count
 * back to the toolbar. The HTML is kept as a string and laid out afresh each time the widget asks
 * for its pages to be painted. The toolbar holds the zoom mode, which refit() reads after a change
 * of orientation or size.
 */
#include "app/printpreview/PrintPreviewPanel.h"

#include "app/printpreview/PrintPreviewToolbar.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTextDocument>
#include <QVBoxLayout>

// The preview widget is given the bare printer pointer, so m_printer has to stay declared before
// m_previewWidget: members are initialised in the order of their declaration.
PrintPreviewPanel::PrintPreviewPanel(QWidget *parent)
    : QWidget(parent)
    , m_printer(std::make_unique<QPrinter>(QPrinter::ScreenResolution))
    , m_toolbar(new PrintPreviewToolbar(this))
    , m_previewWidget(new QPrintPreviewWidget(m_printer.get(), this))
{
    m_previewWidget->setObjectName(QStringLiteral("printPreviewWidget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    auto *previewLayout = new QHBoxLayout;
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->addWidget(m_previewWidget);
    layout->addLayout(previewLayout);

    connect(m_toolbar, &PrintPreviewToolbar::fitWidthSelected, this, &PrintPreviewPanel::onFitWidthSelected);
    connect(m_toolbar, &PrintPreviewToolbar::fitPageSelected, this, &PrintPreviewPanel::onFitPageSelected);
    connect(m_toolbar, &PrintPreviewToolbar::zoomFactorSelected, this, &PrintPreviewPanel::onZoomFactorSelected);
    connect(m_toolbar, &PrintPreviewToolbar::portraitSelected, this, &PrintPreviewPanel::onPortraitSelected);
    connect(m_toolbar, &PrintPreviewToolbar::landscapeSelected, this, &PrintPreviewPanel::onLandscapeSelected);
    connect(m_toolbar, &PrintPreviewToolbar::currentPageChanged, this, &PrintPreviewPanel::onCurrentPageChanged);
    connect(m_toolbar, &PrintPreviewToolbar::printClicked, this, &PrintPreviewPanel::onPrintClicked);
    connect(m_previewWidget, &QPrintPreviewWidget::paintRequested, this, &PrintPreviewPanel::onPaintRequested);
    connect(m_previewWidget, &QPrintPreviewWidget::previewChanged, this, &PrintPreviewPanel::onPreviewChanged);
}

PrintPreviewPanel::~PrintPreviewPanel()
{
    // The preview widget refers to the printer; it goes first.
    delete m_previewWidget;
}

void PrintPreviewPanel::setHtml(const QString &html)
{
    QtLog::debug() << "PrintPreviewPanel::setHtml - start";
    // Stored before the update, since updatePreview() leads to onPaintRequested(), which reads
    // m_html.
    m_html = html;
    m_previewWidget->updatePreview();
    QtLog::debug() << "PrintPreviewPanel::setHtml - end";
}

void PrintPreviewPanel::onPaintRequested(QPrinter *printer)
{
    QtLog::debug() << "PrintPreviewPanel::onPaintRequested - start";
    // The text document lives for this one painting only; print() breaks it into pages for the
    // printer it is given.
    QTextDocument document;
    document.setHtml(m_html);
    document.print(printer);
    QtLog::debug() << "PrintPreviewPanel::onPaintRequested - end";
}

// Applies the fit again, because the factor that fits depends on the page's shape and the widget's
// size. In any other mode nothing is called, so a factor reached with the zoom buttons survives a
// resize.
void PrintPreviewPanel::refit()
{
    if (m_toolbar->zoomMode() == PrintPreviewToolbar::FitWidth)
        m_previewWidget->fitToWidth();
    else if (m_toolbar->zoomMode() == PrintPreviewToolbar::FitPage)
        m_previewWidget->fitInView();
}

void PrintPreviewPanel::onFitWidthSelected()
{
    m_previewWidget->fitToWidth();
    m_toolbar->setZoomMode(PrintPreviewToolbar::FitWidth);
}

void PrintPreviewPanel::onFitPageSelected()
{
    m_previewWidget->fitInView();
    m_toolbar->setZoomMode(PrintPreviewToolbar::FitPage);
}

void PrintPreviewPanel::onZoomFactorSelected(double zoomFactor)
{
    // Bounded here too, so the widget gets a finite factor within the limits whatever the signal
    // carried.
    m_previewWidget->setZoomFactor(PrintPreviewToolbar::boundedZoomFactor(zoomFactor));
}

void PrintPreviewPanel::onPortraitSelected()
{
    m_previewWidget->setPortraitOrientation();
    refit();
}

void PrintPreviewPanel::onLandscapeSelected()
{
    m_previewWidget->setLandscapeOrientation();
    refit();
}

void PrintPreviewPanel::onCurrentPageChanged(int pageNum)
{
    QtLog::debug() << "PrintPreviewPanel::onCurrentPageChanged " << "- currentPage=" << pageNum;
    m_previewWidget->setCurrentPage(pageNum);
    // Writes the page back so that the toolbar's box and its previous and next buttons agree with
    // it.
    m_toolbar->setCurrentPage(pageNum);
}

void PrintPreviewPanel::onPrintClicked()
{
    QtLog::debug() << "PrintPreviewPanel::onPrintClicked";
    // The dialog edits the panel's own printer, the same one the preview widget prints to, so the
    // accepted choices apply to print() without being copied over.
    QPrintDialog dialog(m_printer.get(), this);
    if (ModalCallProvider::get()->execDialog(dialog) == QDialog::Accepted)
        m_previewWidget->print();
}

void PrintPreviewPanel::onPreviewChanged()
{
    m_toolbar->setZoomFactor(m_previewWidget->zoomFactor());
    m_toolbar->setCurrentPage(m_previewWidget->currentPage());
    m_toolbar->setPageCount(m_previewWidget->pageCount());
}

void PrintPreviewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refit();
}
