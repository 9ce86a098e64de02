#pragma once

#include <QWidget>

class CustomComboBox;
class QPushButton;
class QVariant;

// One page of the preferences dialog. A page loads itself from the
// preferences when it is built, before its controls are connected, so that
// building it writes nothing back. Afterwards each control writes its value
// at once through the preferences setter with notification.
class PreferencesPage : public QWidget
{
    Q_OBJECT

public:
    explicit PreferencesPage(QWidget *parent = nullptr);

    // Loads the page again from the preferences (after a restored backup).
    // A list whose selection changes reports it, so its value is written back
    // with notification; check boxes are set silently.
    virtual void fill() = 0;
    virtual void applyCurrentAppearance();
    virtual void applyCurrentLanguage() = 0;

protected:
    // Selects the row that carries the value; a value no row carries leaves
    // the list without a selection.
    static void selectItemByValue(CustomComboBox *combo, const QVariant &value, bool notify);
    // Not a default button, pressed-state colours of the appearance.
    static void preparePushButton(QPushButton *button);
};
