#pragma once

#include "app/preferences/PreferencesPage.h"

class PreferencesData;
class QtUpdater;

namespace Ui {
class PreferencesUpdatePage;
}

// The Update page: automatic checks, release channel and check interval (read
// by the updater when the application starts), the time of the last check,
// the running version, and a check on demand.
class PreferencesUpdatePage : public PreferencesPage
{
    Q_OBJECT

public:
    // updater: the application's updater, or null when updates are off.
    explicit PreferencesUpdatePage(QtUpdater *updater, QWidget *parent = nullptr);
    ~PreferencesUpdatePage() override;

    void fill() override;
    void applyCurrentAppearance() override;
    void applyCurrentLanguage() override;

signals:
    // A check with the updater's own windows is about to begin; the
    // preferences window gets out of the way first.
    void checkingUpdatesStarting();

private slots:
    void onBtnCheckNowClicked();

private:
    void setTexts();
    void setChannelDesc();
    void updateLastChecked();
    void updateCurrentVersion();

    Ui::PreferencesUpdatePage *ui;
    QtUpdater *m_updater;
    PreferencesData *m_preferences;
};
