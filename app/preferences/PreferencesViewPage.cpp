/*
 * Ties five check boxes to the view settings. A press stores the new state with notification, and
 * for the three column boxes a change signal from the preferences leads back to a slot that reads
 * the setting again. The tab bar and status bar boxes have no such slot here, so they take up
 * outside changes only when fill() runs.
 */
#include "app/preferences/PreferencesViewPage.h"
#include "ui_PreferencesViewPage.h"

#include "core/settings/PreferencesData.h"

PreferencesViewPage::PreferencesViewPage(QWidget *parent)
    : PreferencesPage(parent)
    , ui(new Ui::PreferencesViewPage)
    , m_preferences(PreferencesData::get())
{
    ui->setupUi(this);
    setTexts();
    // Runs before the boxes are connected, so loading the stored states cannot write them back.
    fill();

    connect(ui->checkBoxShowTabBar, &CustomCheckBox::pressed, this,
            [this](bool checked) { m_preferences->setViewShowTabBar(checked, true); });
    connect(ui->checkBoxShowLeftPanel, &CustomCheckBox::pressed, this,
            [this](bool checked) { m_preferences->setViewShowLeftPanel(checked, true); });
    connect(ui->checkBoxShowCentralPanel, &CustomCheckBox::pressed, this,
            [this](bool checked) { m_preferences->setViewShowCentralPanel(checked, true); });
    connect(ui->checkBoxShowRightPanel, &CustomCheckBox::pressed, this,
            [this](bool checked) { m_preferences->setViewShowRightPanel(checked, true); });
    connect(ui->checkBoxShowStatusBar, &CustomCheckBox::pressed, this,
            [this](bool checked) { m_preferences->setViewShowStatusBar(checked, true); });

    // After a press here the slot sets the box to the state it already has; setChecked() is
    // silent, so the exchange stops after one round.
    connect(m_preferences, &PreferencesData::viewShowLeftPanelChanged, this,
            &PreferencesViewPage::onViewShowLeftPanelChanged);
    connect(m_preferences, &PreferencesData::viewShowCentralPanelChanged, this,
            &PreferencesViewPage::onViewShowCentralPanelChanged);
    connect(m_preferences, &PreferencesData::viewShowRightPanelChanged, this,
            &PreferencesViewPage::onViewShowRightPanelChanged);
}

PreferencesViewPage::~PreferencesViewPage()
{
    delete ui;
}

void PreferencesViewPage::fill()
{
    ui->checkBoxShowTabBar->setChecked(m_preferences->viewShowTabBar());
    ui->checkBoxShowLeftPanel->setChecked(m_preferences->viewShowLeftPanel());
    ui->checkBoxShowCentralPanel->setChecked(m_preferences->viewShowCentralPanel());
    ui->checkBoxShowRightPanel->setChecked(m_preferences->viewShowRightPanel());
    ui->checkBoxShowStatusBar->setChecked(m_preferences->viewShowStatusBar());
}

void PreferencesViewPage::applyCurrentLanguage()
{
    // Texts from the form come first and those of setTexts() last, so the latter stay.
    ui->retranslateUi(this);
    setTexts();
}

void PreferencesViewPage::setTexts()
{
    ui->checkBoxShowTabBar->setText(tr("Show tab bar"));
    ui->checkBoxShowLeftPanel->setText(tr("Show left column"));
    ui->checkBoxShowCentralPanel->setText(tr("Show central column"));
    ui->checkBoxShowRightPanel->setText(tr("Show right column"));
    ui->checkBoxShowStatusBar->setText(tr("Show status bar"));
}

void PreferencesViewPage::onViewShowLeftPanelChanged()
{
    // The slot takes no value from the signal and asks the preferences, so the box shows what is
    // stored at that moment.
    ui->checkBoxShowLeftPanel->setChecked(m_preferences->viewShowLeftPanel());
}

void PreferencesViewPage::onViewShowCentralPanelChanged()
{
    ui->checkBoxShowCentralPanel->setChecked(m_preferences->viewShowCentralPanel());
}

void PreferencesViewPage::onViewShowRightPanelChanged()
{
    ui->checkBoxShowRightPanel->setChecked(m_preferences->viewShowRightPanel());
}
