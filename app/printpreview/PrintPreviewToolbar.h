/*
 * Keeps the preview's zoom mode, zoom factor, current page and page count as plain values, which
 * the inline getters return without further work. The user's choices leave the bar as signals, so
 * whoever shows the preview connects to those and feeds changes back through the setters.
 */
#pragma once

#include "app/widgets/CustomFlowToolbar.h"

class CustomComboBox;
class QLabel;
class QLineEdit;

// The bar over the print preview: fit to width or page, zoom out and in, a
// zoom box, portrait and landscape, paging with a page field, and print.
class PrintPreviewToolbar : public CustomFlowToolbar
{
    Q_OBJECT

public:
    // The mode travels as a plain int through zoomMode() and setZoomMode(), so these numbers are
    // part of the interface; a new mode needs a value distinct from -1, 1 and 2.
    enum ZoomMode { ZoomCustom = -1, FitWidth = 1, FitPage = 2 };

    // The zoom range the toolbar lets through to the preview.
    static constexpr double MIN_ZOOM_FACTOR = 0.1;
    static constexpr double MAX_ZOOM_FACTOR = 8.0;
    // Static, so a factor can be bounded without a toolbar at hand.
    static double boundedZoomFactor(double zoomFactor);

    explicit PrintPreviewToolbar(QWidget *parent = nullptr);

    int zoomMode() const { return m_zoomMode; }
    void setZoomMode(int zoomMode);
    double zoomFactor() const { return m_zoomFactor; }
    void setZoomFactor(double zoomFactor);
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int pageNum);
    int pageCount() const { return m_pageCount; }
    void setPageCount(int pageCount);
    void adjustLineEditWidth(QLineEdit *lineEdit);

    // As virtual overrides, these three are not reached from the base class while its own
    // constructor runs.
    QColor getBackgroundColor() override;
    QColor getBottomBorderColor() override;
    void initButtonsLayout() override;

    SvgButton *btnFitWidth() const { return m_btnFitWidth; }
    SvgButton *btnFitPage() const { return m_btnFitPage; }
    SvgButton *btnZoomOut() const { return m_btnZoomOut; }
    SvgButton *btnZoomIn() const { return m_btnZoomIn; }
    CustomComboBox *comboBoxZoom() const { return m_comboBoxZoom; }
    SvgButton *btnPortrait() const { return m_btnPortrait; }
    SvgButton *btnLandscape() const { return m_btnLandscape; }
    SvgButton *btnPrevPage() const { return m_btnPrevPage; }
    SvgButton *btnNextPage() const { return m_btnNextPage; }
    QLineEdit *lineEditPage() const { return m_lineEditPage; }
    QLabel *labelPageCount() const { return m_labelPageCount; }
    SvgButton *btnPrint() const { return m_btnPrint; }

signals:
    void fitWidthSelected();
    void fitPageSelected();
    void zoomFactorSelected(double zoomFactor);
    void portraitSelected();
    void landscapeSelected();
    void currentPageChanged(int pageNum);
    void printClicked();

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    void connectReactions();
    void zoomBy(double factor);
    void applyZoomText(const QString &text);

    int m_zoomMode = FitWidth;
    double m_zoomFactor = 1.0;
    int m_currentPage = 1;
    // At the start the current page is 1 while the count is 0, so code comparing the two has to
    // allow for a page beyond the count.
    int m_pageCount = 0;
    // Unlike the four values above, the widget pointers have no initialiser. The accessors hand
    // them out unchecked, so they must be assigned before the first accessor call.
    SvgButton *m_btnFitWidth;
    SvgButton *m_btnFitPage;
    SvgWidget *m_separator1;
    SvgButton *m_btnZoomOut;
    SvgButton *m_btnZoomIn;
    CustomComboBox *m_comboBoxZoom;
    SvgWidget *m_separator2;
    SvgButton *m_btnPortrait;
    SvgButton *m_btnLandscape;
    SvgWidget *m_separator3;
    SvgButton *m_btnPrevPage;
    SvgButton *m_btnNextPage;
    QLineEdit *m_lineEditPage;
    QLabel *m_labelPageCount;
    SvgWidget *m_separator4;
    SvgButton *m_btnPrint;
};
