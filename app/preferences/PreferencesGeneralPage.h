#pragma once

#include "app/preferences/PreferencesPage.h"

class PreferencesData;

namespace Ui {
class PreferencesGeneralPage;
}

// The General page: the appearance (with the entries to edit a copy of it or
// remove a custom one) and the interface language.
class PreferencesGeneralPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit PreferencesGeneralPage(QWidget *parent = nullptr);
    ~PreferencesGeneralPage() override;

    void fill() override;
    void applyCurrentAppearance() override;
    void applyCurrentLanguage() override;

private slots:
    void onComboAppearanceCurrentIndexChanged(int currentIndex);
    void onBtnEditAppearanceClicked();
    void onBtnRemoveAppearanceClicked();
    void onComboLanguageCurrentIndexChanged(int currentIndex);
    void onBtnReloadLanguageClicked();
    void onAppearanceModified(const QString &name);

private:
    void addLanguages();
    void applyEditedAppearance(const QString &name);
    void showRemoveButtonFor(const QString &appearanceName);
    void showReloadButtonFor(const QString &language);

    Ui::PreferencesGeneralPage *ui;
    PreferencesData *m_preferences;
};
