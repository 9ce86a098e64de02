#pragma once

#include "app/preferences/PreferencesPage.h"

class PreferencesData;

namespace Ui {
class PreferencesPreviewPage;
}

// The Preview page: the global default preview style and the way into its
// editor. The list is rebuilt whenever the default style changes, so styles
// made meanwhile in the editor appear.
class PreferencesPreviewPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit PreferencesPreviewPage(QWidget *parent = nullptr);
    ~PreferencesPreviewPage() override;

    void fill() override;
    void applyCurrentLanguage() override;

private slots:
    void onPreviewDefaultStyleChanged();
    void onComboPreviewStyleCurrentIndexChanged(int currentIndex);
    void onBtnCustomisePreviewStyleClicked();

private:
    void updatePreviewStylesCombo();

    Ui::PreferencesPreviewPage *ui;
    PreferencesData *m_preferences;
};
