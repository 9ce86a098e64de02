/*
 * Configures the inherited tool page entirely in the constructor, through base-class setters.
 */
#include "app/bottombar/BottomFindPage.h"

#include <QLabel>

BottomFindPage::BottomFindPage(QWidget *parent)
    : CustomToolPage(parent)
    , m_labelTitle(new QLabel(this))
{
    // Translated once, using the translators installed at construction.
    m_labelTitle->setText(tr("Find"));
    setPageTitle(m_labelTitle);
    setLeftBarVisible(true);
    setToolPagePosition(CustomToolPage::Bottom);
}
