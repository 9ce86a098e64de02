#pragma once

#include "app/widgets/CustomDialog.h"

#include <QString>

namespace Ui {
class AboutDialog;
}
class QLayout;

// The product's logo, name, slogan, version, links to its web site and the
// copyright notice, with a button that copies the version and system
// information. Each owner creates it once and shows it again with
// adjustAndShow(): closing only hides it.
class AboutDialog : public CustomDialog
{
    Q_OBJECT

public:
    static const QString MAKER;
    static const int FIRST_YEAR;

    explicit AboutDialog(QWidget *parent);
    ~AboutDialog() override;

    // Sized to the contents, centred on the primary screen, fixed at that
    // size, shown, raised and activated.
    void adjustAndShow();

    // "App version: …" and the system lines, each ended by CR LF, between
    // two rules of 40 hyphens.
    static QString versionInformation();
    static QString displayVersion();
    // The first year alone in that year, else "first - current".
    static QString copyrightYears(int currentYear);

    static void clearLayout(QLayout *layout, bool deleteWidgets);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onBtnCopyClicked();

private:
    Ui::AboutDialog *m_ui;
};
