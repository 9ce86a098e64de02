#pragma once

#include "app/preferences/PreferencesPage.h"

class PreferencesData;

namespace Ui {
class PreferencesEditorPage;
}

// The Editor page: font, text size, line length, line numbers, focus mode,
// current-line highlight and keyboard sound.
class PreferencesEditorPage : public PreferencesPage
{
    Q_OBJECT

public:
    explicit PreferencesEditorPage(QWidget *parent = nullptr);
    ~PreferencesEditorPage() override;

    void fill() override;
    void applyCurrentAppearance() override;
    void applyCurrentLanguage() override;

    // The families offered for an editor font, current first: display name
    // and family, in list order.
    static QList<QPair<QString, QString>> fontChoices(const QString &currentFont);

private slots:
    void onBtnBrowseFontClicked();

private:
    void updateFontsCombo();
    void addFixedItems();
    void setItemTexts();

    Ui::PreferencesEditorPage *ui;
    PreferencesData *m_preferences;
};
