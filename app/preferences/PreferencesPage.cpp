/*
 * Gives the preferences pages their shared helpers for combo selection and push buttons, and a
 * default for appearance changes.
 */
#include "app/preferences/PreferencesPage.h"

#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"

#include <QPushButton>

PreferencesPage::PreferencesPage(QWidget *parent)
    : QWidget(parent)
{
}

// Does nothing, so a page without colours of its own needs no override.
void PreferencesPage::applyCurrentAppearance()
{
}

void PreferencesPage::selectItemByValue(CustomComboBox *combo, const QVariant &value, bool notify)
{
    combo->setCurrentIndex(combo->model()->indexOfItemValue(value), notify);
}

void PreferencesPage::preparePushButton(QPushButton *button)
{
    button->setAutoDefault(false);
    button->setDefault(false);
    Appearance::fixPushButton(button);
}
