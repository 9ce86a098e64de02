#include "QyVersion.h"
#include "ToolbarTestSupport.h"
#include "app/about/AboutDialog.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "appearance/qss/CustomQss.h"
#include "core/account/HostingSettings.h"
#include "utils/widgets/SvgWidget.h"
#include "appearance/scheme/Appearance.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDate>
#include <QLabel>
#include <QPointer>
#include <QSysInfo>
#include <QtTest>

class TstAboutDialog : public QObject
{
    Q_OBJECT

private slots:
    void versionTextAndLinks();
    void copiedSystemInformation();
    void oneInstancePerOwnerSurvivesClosing();
    void copyrightYears_data();
    void copyrightYears();
    void sloganFollowsTheAppearance_data();
    void sloganFollowsTheAppearance();
};

namespace {

// Searches the dialog's whole child tree by object name. findChild gives null when no label has
// that name and the callers use the result directly, so an object name changed in the dialog must
// be changed here too.
QLabel *aboutLabel(QWidget *dialog, const char *name)
{
    return dialog->findChild<QLabel *>(QLatin1String(name));
}

} // namespace

void TstAboutDialog::versionTextAndLinks()
{
    AboutDialog dialog(nullptr);
    // The order is version, build architecture, label, revision: for example "1.2", "x86_64",
    // "beta" and "abc" give "1.2-x86_64 (beta-abc)". The single arg() call with four strings fills
    // the places in one pass, so a percent sign inside a value is not taken for another place.
    const QString display = QStringLiteral("%1-%2 (%3-%4)")
                                .arg(QString::fromLatin1(getQyAppVersion()), QSysInfo::buildCpuArchitecture(),
                                     QString::fromLatin1(getQyAppVersionLabel()),
                                     QString::fromLatin1(getQyAppGitRevision()));
    QCOMPARE(AboutDialog::displayVersion(), display);
    QCOMPARE(aboutLabel(&dialog, "labelAppVersion")->text(), QStringLiteral("Version ") + display);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("About Quillory"));
    QCOMPARE(aboutLabel(&dialog, "labelAppName")->text(), QStringLiteral("Quillory"));
    // The slogan must not still hold placeholder wording.
    QVERIFY(!aboutLabel(&dialog, "labelAppSlogan")->text().contains(QLatin1String("goes here")));
    const struct
    {
        const char *label;
        const char *path;
        const char *text;
    } links[] = {{"labelReleaseNotes", "/release-notes", "Release Notes"},
                 {"labelAcknowledgements", "/about", "Acknowledgements"},
                 {"labelPowerByOpenSource", "/open-source-software", "Powered by Open Source Software"}};
    for (const auto &link : links) {
        QLabel *label = aboutLabel(&dialog, link.label);
        QVERIFY(label->openExternalLinks());
        QVERIFY(label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse));
        // The closing quote is part of the searched text, so the address has to end with the path:
        // "/about" would not be satisfied by a link to "/about-us".
        QVERIFY2(label->text().contains(QStringLiteral("href=\"%1%2\"").arg(HostingSettings::websiteBaseUrl(),
                                                                             QLatin1String(link.path))),
                 qPrintable(label->text()));
        // The link colour is written into the rich text itself, as #rrggbb, so it is looked for in
        // the text and not in a style sheet.
        QVERIFY(label->text().contains(Appearance::current()->colorBlue.name(QColor::HexRgb)));
        QVERIFY(label->text().contains(QLatin1String(link.text)));
    }
    QVERIFY(aboutLabel(&dialog, "labelCopyright")
                ->text()
                .contains(AboutDialog::copyrightYears(QDate::currentDate().year())));
}

void TstAboutDialog::copiedSystemInformation()
{
    QWidget owner;
    // The dialog becomes a child of the owner, which is how it is found below and why it goes away
    // with the owner at the end of the test.
    ToolbarDialogs::get()->showAbout(&owner);
    auto *dialog = owner.findChild<AboutDialog *>();
    QVERIFY(dialog && dialog->isVisible());
    // A known text goes in first, so that whatever the clipboard held before cannot pass for the
    // result of the click.
    ClipboardProxy::get()->setText(QStringLiteral("before"));
    auto *copy = dialog->findChild<SvgWidget *>(QStringLiteral("btnCopy"));
    QCOMPARE(copy->toolTip(), QStringLiteral("Copy Version Information"));
    QTest::mouseClick(copy, Qt::LeftButton);
    // Copied, then the dialog hides.
    QVERIFY(!dialog->isVisible());
    const QString copied = ClipboardProxy::get()->text();
    QVERIFY(copied.endsWith(QLatin1String("\r\n")));
    // Each line ends with a line break, including the last, so the split leaves one empty piece at
    // the end: "a\r\nb\r\n" gives "a", "b" and "". That piece is taken off before the comparison.
    QStringList lines = copied.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());
    const QString rule(40, QLatin1Char('-'));
    const QStringList expected = {
        rule,
        QStringLiteral("App version: ") + AboutDialog::displayVersion(),
        QStringLiteral("Build Abi: ") + QSysInfo::buildAbi(),
        QStringLiteral("Build CPU Architecture: ") + QSysInfo::buildCpuArchitecture(),
        QStringLiteral("Current OS type: ") + QSysInfo::productType(),
        QStringLiteral("Current OS version: ") + QSysInfo::productVersion(),
        QStringLiteral("Current OS pretty name: ") + QSysInfo::prettyProductName(),
        QStringLiteral("Current CPU Architecture: ") + QSysInfo::currentCpuArchitecture(),
        rule,
    };
    // Comparing whole lists fixes the order and the number of lines, so a line added to the copied
    // text has to be added here as well.
    QCOMPARE(lines, expected);
    // No bare line feed or carriage return inside a line.
    for (const QString &line : lines)
        QVERIFY(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
}

void TstAboutDialog::oneInstancePerOwnerSurvivesClosing()
{
    QWidget owner;
    QWidget otherOwner;
    ToolbarDialogs::get()->showAbout(&owner);
    // A QPointer turns null when its object is destroyed, which lets the checks below tell a
    // hidden dialog from a deleted one.
    QPointer<AboutDialog> first = owner.findChild<AboutDialog *>();
    QVERIFY(first && first->isVisible());
    const QString folder = WidgetGrab::folder(QStringLiteral("aboutdialog"));
    // An empty result means the picture passed; otherwise the text tells what was wrong and
    // becomes the failure message.
    const QString fault = WidgetGrab::grabAndCheck(first, folder, QStringLiteral("about"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The size is fixed at the contents' size.
    QCOMPARE(first->minimumSize(), first->maximumSize());

    // Escape and the close button hide it; it is not destroyed.
    QTest::keyClick(first, Qt::Key_Escape);
    QVERIFY(!first->isVisible());
    ToolbarDialogs::get()->showAbout(&owner);
    QVERIFY(first->isVisible());
    first->close();
    // Deletion on close would be posted as a deferred event and not happen at once. Delivering
    // such events here makes it show up in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first.isNull());
    QVERIFY(!first->isVisible());

    // An appearance change while hidden is there when it shows again.
    // (With the application's style sheet, as the window sets it.)
    ToolbarTest::useAppearance(QStringLiteral("Dark"));
    // The theme is applied before the style sheet is read from the same object, and after the
    // appearance was switched. The dialog is hidden during all three steps.
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    ToolbarDialogs::get()->showAbout(&owner);
    QCOMPARE(owner.findChildren<AboutDialog *>().size(), 1);
    // Same address as before: showing it again reuses the hidden dialog, with the new colours in
    // it.
    QCOMPARE(owner.findChild<AboutDialog *>(), first.data());
    QVERIFY(first->findChild<QLabel *>(QStringLiteral("labelAppName"))
                ->styleSheet()
                .contains(Appearance::current()->foreground.name(QColor::HexArgb)));
    const QString dark = WidgetGrab::grabAndCheck(first, folder, QStringLiteral("about-dark"));
    QVERIFY2(dark.isEmpty(), qPrintable(dark));
    // Puts back what later tests start from: the Light appearance and an empty application style
    // sheet.
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    CustomQss::get()->applyTheme();
    qApp->setStyleSheet(QString());

    // Another owner has its own.
    ToolbarDialogs::get()->showAbout(&otherOwner);
    QVERIFY(otherOwner.findChild<AboutDialog *>() != first.data());
}

void TstAboutDialog::copyrightYears_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("shown");
    // The first year stands alone, without a range.
    QTest::newRow("first year") << AboutDialog::FIRST_YEAR << QString::number(AboutDialog::FIRST_YEAR);
    // One year later the text becomes a range with spaces around the dash: a first year of 2000
    // would give "2000 - 2001".
    QTest::newRow("next year") << AboutDialog::FIRST_YEAR + 1
                               << QStringLiteral("%1 - %2").arg(AboutDialog::FIRST_YEAR).arg(AboutDialog::FIRST_YEAR + 1);
    // Expects a range, so this row counts on the current year being later than FIRST_YEAR.
    QTest::newRow("this year") << QDate::currentDate().year()
                               << QStringLiteral("%1 - %2").arg(AboutDialog::FIRST_YEAR).arg(QDate::currentDate().year());
}

void TstAboutDialog::copyrightYears()
{
    QFETCH(int, year);
    QFETCH(QString, shown);
    QCOMPARE(AboutDialog::copyrightYears(year), shown);
}

void TstAboutDialog::sloganFollowsTheAppearance_data()
{
    QTest::addColumn<QString>("appearance");
    QTest::newRow("light") << QStringLiteral("Light");
    QTest::newRow("dark") << QStringLiteral("Dark");
}

void TstAboutDialog::sloganFollowsTheAppearance()
{
    QFETCH(QString, appearance);
    AboutDialog dialog(nullptr);
    // The switch comes after the dialog is built, so in the dark row the colours have to be
    // updated in an existing dialog and not just chosen at construction.
    ToolbarTest::useAppearance(appearance);
    const Appearance *current = Appearance::current();
    QCOMPARE(current->isDark(), appearance == QLatin1String("Dark"));
    // The slogan's green depends on the appearance: the lighter one is used on dark.
    const QColor expected = current->isDark() ? current->colorLightGreen : current->colorGreen;
    QCOMPARE(aboutLabel(&dialog, "labelAppSlogan")->styleSheet(),
             QStringLiteral("color: %1;").arg(expected.name(QColor::HexArgb)));
    QColor faded = current->foreground;
    // The version text uses the foreground at 60 percent opacity. 0.6 of 255 is 153, hex 99, so
    // the expected name starts with #99, since HexArgb puts the alpha first.
    faded.setAlphaF(0.6);
    QCOMPARE(aboutLabel(&dialog, "labelAppVersion")->styleSheet(),
             QStringLiteral("color: %1;").arg(faded.name(QColor::HexArgb)));
    ToolbarTest::useAppearance(QStringLiteral("Light"));
}

QUILLORY_TEST_MAIN_GUI(TstAboutDialog)
#include "tst_aboutdialog.moc"
