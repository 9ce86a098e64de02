/*
 * Holds the controls of the print preview and the state behind them: zoom factor, zoom mode,
 * current page and page count. A user's action updates that state and emits a signal; the owner
 * carries it out and writes the real values back through the setters. Those setters change widgets
 * whose own signals are listened to here, so comparisons in setCurrentPage() and applyZoomText()
 * end the round trip.
 */
#include "app/printpreview/PrintPreviewToolbar.h"

#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/widgets/CustomFlowLayout.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

#include <cmath>

double PrintPreviewToolbar::boundedZoomFactor(double zoomFactor)
{
    // Infinity would otherwise come out as the largest zoom, and NaN has no order to be bounded
    // by; both become 1.0, which is 100%.
    if (!std::isfinite(zoomFactor))
        return 1.0;
    return qBound(MIN_ZOOM_FACTOR, zoomFactor, MAX_ZOOM_FACTOR);
}

PrintPreviewToolbar::PrintPreviewToolbar(QWidget *parent)
    : CustomFlowToolbar(parent)
{
    m_btnFitWidth = newSvgBtn(QStringLiteral(":/icons/print_preview_fit_width.svg"), true);
    m_btnFitPage = newSvgBtn(QStringLiteral(":/icons/print_preview_fit_page.svg"), true);
    m_separator1 = newSeparator();
    m_btnZoomOut = newSvgBtn(QStringLiteral(":/icons/print_preview_zoom_out.svg"), false);
    m_btnZoomIn = newSvgBtn(QStringLiteral(":/icons/print_preview_zoom_in.svg"), false);
    m_comboBoxZoom = new CustomComboBox(m_toolbarContainer);
    m_comboBoxZoom->setUsingIcon(false);
    m_comboBoxZoom->setBorderVisible(false);
    m_comboBoxZoom->setEditable(true);
    // Takes whole percentages with or without the sign, such as "150" and "150%"; a minus sign or
    // a decimal point cannot be typed.
    m_comboBoxZoom->setInputValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+%?")), m_comboBoxZoom));
    // Each row's value is the whole percentage: setZoomFactor() finds the row by it, and the index
    // handler divides it by 100, so 125 gives 1.25.
    for (int percent : {10, 25, 50, 100, 125, 150, 200, 400, 800})
        m_comboBoxZoom->model()->addItem(QStringLiteral("%1%").arg(percent), percent, QString());
    m_separator2 = newSeparator();
    m_btnPortrait = newSvgBtn(QStringLiteral(":/icons/print_preview_portrait.svg"), true);
    m_btnLandscape = newSvgBtn(QStringLiteral(":/icons/print_preview_landscape.svg"), true);
    m_separator3 = newSeparator();
    m_btnPrevPage = newSvgBtn(QStringLiteral(":/icons/print_preview_prev_page.svg"), false);
    m_btnNextPage = newSvgBtn(QStringLiteral(":/icons/print_preview_next_page.svg"), false);
    m_lineEditPage = new QLineEdit(m_toolbarContainer);
    m_labelPageCount = new QLabel(QStringLiteral("/ 0"), m_toolbarContainer);
    m_labelPageCount->setFixedHeight(22);
    m_separator4 = newSeparator();
    m_btnPrint = newSvgBtn(QStringLiteral(":/icons/print.svg"), false);

    setZoomFactor(1.0);
    m_lineEditPage->setObjectName(QStringLiteral("flatLineEdit"));
    m_lineEditPage->setFixedHeight(22);
    m_lineEditPage->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), m_lineEditPage));
    m_lineEditPage->setAttribute(Qt::WA_MacShowFocusRect, false);
    setCurrentPage(0);
    // The preview starts fitting the width; the button says so.
    m_btnFitWidth->setChecked(true);
    m_btnPortrait->setChecked(true);
    initButtonsLayout();
    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &PrintPreviewToolbar::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &PrintPreviewToolbar::applyCurrentLanguage);
    // Connected last, so that filling in the starting values above sets off none of the reactions.
    connectReactions();
}

void PrintPreviewToolbar::initButtonsLayout()
{
    // The order here is the order on the toolbar. A new control has to be added to this list as
    // well as created in the constructor.
    const QList<QWidget *> widgets = {m_btnFitWidth,  m_btnFitPage,   m_separator1,  m_btnZoomOut,
                                      m_btnZoomIn,    m_comboBoxZoom, m_separator2,  m_btnPortrait,
                                      m_btnLandscape, m_separator3,   m_btnPrevPage, m_btnNextPage,
                                      m_lineEditPage, m_labelPageCount, m_separator4, m_btnPrint};
    for (QWidget *widget : widgets)
        m_flowLayout->addWidget(widget);
    m_toolbarContainer->setLayout(m_flowLayout);
}

void PrintPreviewToolbar::connectReactions()
{
    // The two fit buttons are kept exclusive by hand, and a click on the one already checked
    // leaves it checked. The orientation buttons below work the same way.
    connect(m_btnFitWidth, &SvgWidget::mouseReleased, this, [this]() {
        m_btnFitWidth->setChecked(true);
        m_btnFitPage->setChecked(false);
        emit fitWidthSelected();
    });
    connect(m_btnFitPage, &SvgWidget::mouseReleased, this, [this]() {
        m_btnFitPage->setChecked(true);
        m_btnFitWidth->setChecked(false);
        emit fitPageSelected();
    });
    connect(m_btnZoomOut, &SvgWidget::mouseReleased, this, [this]() { zoomBy(0.9); });
    // A step in and a step out do not cancel each other: 1.0 becomes 1.1 and then 0.99.
    connect(m_btnZoomIn, &SvgWidget::mouseReleased, this, [this]() { zoomBy(1.1); });
    connect(m_comboBoxZoom, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        const double factor = boundedZoomFactor(m_comboBoxZoom->model()->itemValueOfIndex(index).toInt() / 100.0);
        setZoomFactor(factor);
        emit zoomFactorSelected(factor);
    });
    if (QLineEdit *edit = m_comboBoxZoom->lineEdit()) {
        // A number being typed is taken whole: on Return or when the box
        // loses the focus, not at each keystroke ("50" passes through "5").
        connect(edit, &QLineEdit::textChanged, this, [this, edit]() { adjustLineEditWidth(edit); });
        connect(edit, &QLineEdit::editingFinished, this, [this, edit]() { applyZoomText(edit->text()); });
    }
    connect(m_btnPortrait, &SvgWidget::mouseReleased, this, [this]() {
        m_btnPortrait->setChecked(true);
        m_btnLandscape->setChecked(false);
        emit portraitSelected();
    });
    connect(m_btnLandscape, &SvgWidget::mouseReleased, this, [this]() {
        m_btnLandscape->setChecked(true);
        m_btnPortrait->setChecked(false);
        emit landscapeSelected();
    });
    connect(m_btnPrevPage, &SvgWidget::mouseReleased, this, [this]() {
        QtLog::debug() << "m_currentPage=" << m_currentPage << ", m_pageCount=" << m_pageCount;
        // Decremented before it is emitted, so the signal carries the new page: from page 3 of 5
        // it sends 2. On page 1 nothing is sent.
        if (m_currentPage > 1 && m_currentPage <= m_pageCount)
            emit currentPageChanged(--m_currentPage);
    });
    connect(m_btnNextPage, &SvgWidget::mouseReleased, this, [this]() {
        QtLog::debug() << "m_currentPage=" << m_currentPage << ", m_pageCount=" << m_pageCount;
        // Page 0 means that no page is known yet, so there is nothing to step on from; the last
        // page has no next one.
        if (m_currentPage > 0 && m_currentPage < m_pageCount)
            emit currentPageChanged(++m_currentPage);
    });
    connect(m_lineEditPage, &QLineEdit::textChanged, this, [this](const QString &text) {
        adjustLineEditWidth(m_lineEditPage);
        // An emptied box is a pause in typing or the result of setCurrentPage(0); the page in
        // force stays. Other text acts at each keystroke, so typing "12" asks for page 1 and then
        // page 12.
        if (text.isEmpty())
            return;
        m_currentPage = text.toInt();
        emit currentPageChanged(m_currentPage);
    });
    connect(m_btnPrint, &SvgWidget::mouseReleased, this, &PrintPreviewToolbar::printClicked);
}

void PrintPreviewToolbar::zoomBy(double factor)
{
    // Steps from the stored factor, not from the percentage in the box, which has lost its
    // fraction.
    const double zoom = boundedZoomFactor(m_zoomFactor * factor);
    setZoomFactor(zoom);
    // Set before the signal, so that the owner already finds the custom mode and does not fit the
    // page again over the new factor.
    setZoomMode(ZoomCustom);
    emit zoomFactorSelected(zoom);
}

void PrintPreviewToolbar::applyZoomText(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char('%'));
    if (digits.isEmpty()) {
        // Nothing usable typed: the box shows the zoom in force again.
        setZoomFactor(m_zoomFactor);
        return;
    }
    // The text the toolbar wrote itself ends the round trip through the preview.
    if (digits.toInt() == static_cast<int>(m_zoomFactor * 100) && text.endsWith(QLatin1Char('%')))
        return;
    // Read as a double, so a number too long for an int, such as 99999999999, still ends at the
    // largest zoom.
    const double factor = boundedZoomFactor(digits.toDouble() / 100.0);
    setZoomFactor(factor);
    emit zoomFactorSelected(factor);
}

void PrintPreviewToolbar::setZoomMode(int zoomMode)
{
    // Records the mode and emits nothing. Only the custom mode touches the buttons, since the
    // click handlers have already checked the right one for the two fits.
    m_zoomMode = zoomMode;
    if (zoomMode == ZoomCustom) {
        m_btnFitWidth->setChecked(false);
        m_btnFitPage->setChecked(false);
    }
}

void PrintPreviewToolbar::setZoomFactor(double zoomFactor)
{
    m_zoomFactor = zoomFactor;
    // The fraction is cut off, not rounded: 1.337 shows as 133% while m_zoomFactor keeps 1.337.
    // applyZoomText() makes the same conversion to recognise the toolbar's own text, so the two
    // must change together.
    const int percent = static_cast<int>(zoomFactor * 100);
    const QString text = QStringLiteral("%1%").arg(percent);
    const int row = m_comboBoxZoom->model()->indexOfItemValue(percent);
    // A percentage in the list selects its row; another, such as 133, is shown as an item of its
    // own.
    if (row >= 0)
        m_comboBoxZoom->setCurrentIndex(row, false);
    else
        m_comboBoxZoom->setCurrentItem(text, percent);
    if (QLineEdit *edit = m_comboBoxZoom->lineEdit())
        adjustLineEditWidth(edit);
}

void PrintPreviewToolbar::setCurrentPage(int pageNum)
{
    QtLog::debug() << "PrintPreviewToolbar::setCurrentPage " << "- currentPage=" << pageNum;
    m_currentPage = pageNum;
    const QString text = pageNum > 0 ? QString::number(pageNum) : QString();
    // Setting the text emits currentPageChanged through the textChanged handler, and the owner
    // then calls back here with the same page. The text is equal by then, which ends the loop.
    if (m_lineEditPage->text() != text)
        m_lineEditPage->setText(text);
    adjustLineEditWidth(m_lineEditPage);
    m_btnPrevPage->setEnabled(m_currentPage != 1);
    m_btnNextPage->setEnabled(m_currentPage != m_pageCount);
}

void PrintPreviewToolbar::setPageCount(int pageCount)
{
    QtLog::debug() << "PrintPreviewToolbar::setPageCount " << "- pageCount=" << pageCount;
    m_pageCount = pageCount;
    m_labelPageCount->setText(QStringLiteral("/ %1").arg(pageCount));
}

// Fits the box to its text, so it has to run after each change of the text or the font; an empty
// box is 5 pixels wide.
void PrintPreviewToolbar::adjustLineEditWidth(QLineEdit *lineEdit)
{
    lineEdit->setFixedWidth(QFontMetrics(lineEdit->font()).boundingRect(lineEdit->text()).width() + 5);
}

QColor PrintPreviewToolbar::getBackgroundColor()
{
    return Appearance::current()->background;
}

QColor PrintPreviewToolbar::getBottomBorderColor()
{
    return Appearance::current()->separatorColor;
}

void PrintPreviewToolbar::applyCurrentAppearance()
{
    // A button missing from this list would not follow a change of appearance.
    for (SvgButton *button : {m_btnFitWidth, m_btnFitPage, m_btnZoomOut, m_btnZoomIn, m_btnPortrait,
                              m_btnLandscape, m_btnPrevPage, m_btnNextPage, m_btnPrint})
        applyButtonStyle(button);
    for (SvgWidget *separator : {m_separator1, m_separator2, m_separator3, m_separator4})
        applySeparatorStyle(separator);
    m_labelPageCount->setStyleSheet(
        QStringLiteral("color: %1;").arg(Appearance::current()->foregroundDisabled.name()));
    // The two colour getters above read the current appearance at each call and store nothing, so
    // a repaint is all they need.
    update();
}

void PrintPreviewToolbar::applyCurrentLanguage()
{
    // Translated anew at each call, which is why a change of language runs this again.
    m_btnPrint->setToolTip(tr("Print"));
}
