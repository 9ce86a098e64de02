/*
 * Offers the built-in and custom preview styles in one combo box and stores the chosen one as the
 * global default. A choice goes to the preferences with notification, and their change signal
 * brings control back to updatePreviewStylesCombo(), which rebuilds the list and selects the
 * stored style again.
 */
#include "app/preferences/PreferencesPreviewPage.h"
#include "ui_PreferencesPreviewPage.h"

#include "app/shell/SignalBus.h"
#include "appearance/preview/PreviewStyle.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"

#include <QPushButton>

PreferencesPreviewPage::PreferencesPreviewPage(QWidget *parent)
    : PreferencesPage(parent)
    , ui(new Ui::PreferencesPreviewPage)
    , m_preferences(PreferencesData::get())
{
    ui->setupUi(this);
    ui->comboPreviewStyle->setUsingIcon(true);
    preparePushButton(ui->btnCustomisePreviewStyle);
    updatePreviewStylesCombo();

    connect(ui->comboPreviewStyle, &CustomComboBox::currentIndexChanged, this,
            &PreferencesPreviewPage::onComboPreviewStyleCurrentIndexChanged);
    connect(ui->btnCustomisePreviewStyle, &QPushButton::clicked, this,
            &PreferencesPreviewPage::onBtnCustomisePreviewStyleClicked);
    connect(m_preferences, &PreferencesData::previewDefaultStyleChanged, this,
            &PreferencesPreviewPage::onPreviewDefaultStyleChanged);
}

PreferencesPreviewPage::~PreferencesPreviewPage()
{
    delete ui;
}

void PreferencesPreviewPage::fill()
{
    updatePreviewStylesCombo();
}

void PreferencesPreviewPage::applyCurrentLanguage()
{
    ui->retranslateUi(this);
}

void PreferencesPreviewPage::updatePreviewStylesCombo()
{
    CustomListModel *model = ui->comboPreviewStyle->model();
    // Without clearing, styles deleted since the last build would stay in the list.
    model->clearItems();
    for (const QString &name : PreviewStyle::systemStyles())
        model->addItem(name, name, QStringLiteral(":/icons/lock.svg"));
    // addItem() keeps a custom style named like a built-in one out.
    for (const QString &name : PreviewStyle::customStyles())
        model->addItem(name, name, QStringLiteral(":/icons/edit.svg"));
    // The stored name passes through verify() before the lookup. The selection is silent because
    // this also runs in answer to a change of the default style, where a report would write the
    // value once more.
    selectItemByValue(ui->comboPreviewStyle, PreviewStyle::verify(m_preferences->previewDefaultStyle()), false);
}

void PreferencesPreviewPage::onPreviewDefaultStyleChanged()
{
    updatePreviewStylesCombo();
}

void PreferencesPreviewPage::onComboPreviewStyleCurrentIndexChanged(int currentIndex)
{
    // Index -1 means no selection; it carries no style name to store.
    if (currentIndex < 0)
        return;
    m_preferences->setPreviewDefaultStyle(ui->comboPreviewStyle->model()->itemValueOfIndex(currentIndex).toString(),
                                          true);
}

void PreferencesPreviewPage::onBtnCustomisePreviewStyleClicked()
{
    emit SignalBus::get()->showPreviewCustomiseStyle(true);
}
