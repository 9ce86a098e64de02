/*
 * Edits the update settings, shows the last check and the running version, and starts a check on
 * demand. The combo rows carry fixed values, and setTexts() gives them their translated labels by
 * row number, so rows, labels and descriptions share one order. During construction only
 * setChannelDesc() listens to the channel list; the handlers that write to the preferences are
 * connected after fill(), whereas a later fill() goes through them.
 */
#include "app/preferences/PreferencesUpdatePage.h"
#include "ui_PreferencesUpdatePage.h"

#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/platform/AppUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/QtUpdater.h"

#include "QyVersion.h"

#include <QDateTime>
#include <QLocale>
#include <QPushButton>

namespace {

// The order is also that of the labels in setTexts() and of the cases in setChannelDesc(): row 1
// is "beta", labelled "Beta Releases" and described by case 1.
const char *const UPDATE_PAGE_CHANNELS[] = {"alpha", "beta", "stable"};

} // namespace

PreferencesUpdatePage::PreferencesUpdatePage(QtUpdater *updater, QWidget *parent)
    : PreferencesPage(parent)
    , ui(new Ui::PreferencesUpdatePage)
    , m_updater(updater)
    , m_preferences(PreferencesData::get())
{
    ui->setupUi(this);
    ui->comboChannel->setUsingIcon(false);
    ui->comboCheckFrequency->setUsingIcon(false);
    preparePushButton(ui->btnCheckNow);

    connect(ui->comboChannel, &CustomComboBox::currentIndexChanged, this, &PreferencesUpdatePage::setChannelDesc);
    for (const char *channel : UPDATE_PAGE_CHANNELS)
        ui->comboChannel->model()->addItem(QString(), QLatin1String(channel), QString());
    // Rows start without text and hold the stored label as their value. setTexts() has to run
    // after they exist, since it only relabels existing rows.
    for (const QString &label :
         {PreferencesData::UPDATE_INTERVAL_HOURLY_LABEL, PreferencesData::UPDATE_INTERVAL_DAILY_LABEL,
          PreferencesData::UPDATE_INTERVAL_WEEKLY_LABEL, PreferencesData::UPDATE_INTERVAL_MONTHLY_LABEL})
        ui->comboCheckFrequency->model()->addItem(QString(), label, QString());
    setTexts();
    fill();

    // fill() sets the box without this handler and therefore enables or disables the two lists
    // itself.
    connect(ui->checkBoxAutoUpdate, &CustomCheckBox::pressed, this, [this](bool checked) {
        ui->comboChannel->setEnabled(checked);
        ui->comboCheckFrequency->setEnabled(checked);
        m_preferences->setUpdateEnabled(checked, true);
    });
    connect(ui->comboChannel, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_preferences->setUpdateChannel(ui->comboChannel->model()->itemValueOfIndex(index).toString(), true);
    });
    connect(ui->comboCheckFrequency, &CustomComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_preferences->setUpdateIntervalLabel(
                ui->comboCheckFrequency->model()->itemValueOfIndex(index).toString(), true);
    });
    connect(ui->btnCheckNow, &QPushButton::clicked, this, &PreferencesUpdatePage::onBtnCheckNowClicked);
}

PreferencesUpdatePage::~PreferencesUpdatePage()
{
    delete ui;
}

void PreferencesUpdatePage::fill()
{
    const bool enabled = m_preferences->updateEnabled();
    ui->checkBoxAutoUpdate->setChecked(enabled);
    ui->comboChannel->setEnabled(enabled);
    ui->comboCheckFrequency->setEnabled(enabled);
    selectItemByValue(ui->comboChannel, m_preferences->updateChannel(), true);
    selectItemByValue(ui->comboCheckFrequency, m_preferences->updateIntervalLabel(), true);
    // A selection that did not change (or none) reported nothing.
    setChannelDesc();
    updateLastChecked();
    updateCurrentVersion();
}

void PreferencesUpdatePage::applyCurrentAppearance()
{
    // A copy is faded, so the appearance keeps its colour. An alpha of 0.6 becomes 0x99, so a
    // black foreground yields #99000000, the alpha-first form that style sheets read.
    QColor color = Appearance::current()->foreground;
    color.setAlphaF(0.6);
    ui->labelChannelDesc->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

void PreferencesUpdatePage::applyCurrentLanguage()
{
    // retranslateUi() puts back the texts of the form, so the texts set in code have to follow it.
    ui->retranslateUi(this);
    setTexts();
    setChannelDesc();
    updateLastChecked();
    updateCurrentVersion();
}

void PreferencesUpdatePage::setTexts()
{
    ui->checkBoxAutoUpdate->setText(tr("Automatically check updates:"));
    const QStringList channels = {tr("Alpha Releases"), tr("Beta Releases"), tr("Stable Releases")};
    // Stops at the shorter of labels and rows.
    for (int row = 0; row < channels.size() && row < ui->comboChannel->model()->count(); ++row)
        ui->comboChannel->model()->setItemText(row, channels.at(row));
    const QStringList intervals = {tr("Hourly"), tr("Daily"), tr("Weekly"), tr("Monthly")};
    for (int row = 0; row < intervals.size() && row < ui->comboCheckFrequency->model()->count(); ++row)
        ui->comboCheckFrequency->model()->setItemText(row, intervals.at(row));
}

void PreferencesUpdatePage::setChannelDesc()
{
    switch (ui->comboChannel->currentIndex()) {
    case 0:
        ui->labelChannelDesc->setText(
            tr("Alpha releases can work but some functionality is likely to be missing and a number of known and "
               "unknown bugs are likely to surface. It's for users who want to have early access to try new ideas."));
        break;
    case 1:
        ui->labelChannelDesc->setText(
            tr("Beta releases have had all of the major known issues fixed but have not been tested enough for "
               "official releases. It's for public previews and collecting the second-round of feedback."));
        break;
    // Covers row 2 and also -1, when the stored channel matches no row.
    default:
        ui->labelChannelDesc->setText(
            tr("Stable releases have gone through a rigorous quality assurance process and that all major technical "
               "issues have been identified and resolved. It is ready to be released to the general public."));
        break;
    }
}

void PreferencesUpdatePage::updateLastChecked()
{
    // Without an updater the time is invalid and the label shows N/A, as it does for an updater
    // that has no valid time.
    const QDateTime time = m_updater ? m_updater->lastCheckTime() : QDateTime();
    if (time.isValid()) {
        // The date follows the language chosen for the interface, which may differ from the
        // system's.
        const QLocale locale(m_preferences->generalLanguage());
        ui->labelLastChecked->setText(locale.toString(time, locale.dateTimeFormat(QLocale::ShortFormat)));
    } else {
        ui->labelLastChecked->setText(tr("N/A"));
    }
}

void PreferencesUpdatePage::updateCurrentVersion()
{
    ui->labelCurrentVersion->setText(AppUtils::getAppVersionForDisplay(
        QString::fromLatin1(getQyAppVersion()), QString::fromLatin1(getQyAppVersionLabel()),
        QString::fromLatin1(getQyAppGitRevision())));
}

void PreferencesUpdatePage::onBtnCheckNowClicked()
{
    // m_updater may be null, in which case the button only logs.
    if (!m_updater) {
        QtLog::info() << "No updater initialised.";
        return;
    }
    // Emitted before the check, so receivers connected directly have finished by the time the
    // updater is called.
    emit checkingUpdatesStarting();
    QtLog::info() << "Check for updates with UI...";
    m_updater->checkForUpdatesWithUI();
}
