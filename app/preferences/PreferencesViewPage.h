#pragma once

#include "app/preferences/PreferencesPage.h"

class PreferencesData;

namespace Ui {
class PreferencesViewPage;
}

// The View page: whether the tab bar, the three columns and the status bar
// are shown. The column boxes follow changes made elsewhere (the layout
// switcher, the View menu).
class PreferencesViewPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit PreferencesViewPage(QWidget *parent = nullptr);
    ~PreferencesViewPage() override;

    void fill() override;
    void applyCurrentLanguage() override;

private slots:
    void onViewShowLeftPanelChanged();
    void onViewShowCentralPanelChanged();
    void onViewShowRightPanelChanged();

private:
    void setTexts();

    Ui::PreferencesViewPage *ui;
    PreferencesData *m_preferences;
};
