#pragma once

#include <QWidget>

#include <memory>

class PrintPreviewToolbar;
class QPrintPreviewWidget;
class QPrinter;

// Qt's page preview of an HTML document under the print-preview toolbar. The
// pages are the HTML laid out as a text document and printed onto the
// preview's printer; printing for real goes the same way after the platform's
// print dialog.
class PrintPreviewPanel : public QWidget
{
    Q_OBJECT

public:
    explicit PrintPreviewPanel(QWidget *parent = nullptr);
    ~PrintPreviewPanel() override;

    void setHtml(const QString &html);
    QString html() const { return m_html; }

    QPrinter *printer() const { return m_printer.get(); }
    PrintPreviewToolbar *toolbar() const { return m_toolbar; }
    QPrintPreviewWidget *previewWidget() const { return m_previewWidget; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void onFitWidthSelected();
    void onFitPageSelected();
    void onZoomFactorSelected(double zoomFactor);
    void onPortraitSelected();
    void onLandscapeSelected();
    void onCurrentPageChanged(int pageNum);
    void onPrintClicked();
    void onPaintRequested(QPrinter *printer);
    void onPreviewChanged();

private:
    void refit();

    std::unique_ptr<QPrinter> m_printer;
    PrintPreviewToolbar *m_toolbar;
    QPrintPreviewWidget *m_previewWidget;
    QString m_html;
};
