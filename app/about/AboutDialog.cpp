/*
 * Builds one reusable window about the program and keeps its colours and texts in step with the
 * preferences. Two preference signals rerun the same methods that filled the form at construction.
 * The appearance pass runs the language pass as well, because the link texts have a colour written
 * into them. The owner opens the window through adjustAndShow(), and each way of dismissing it
 * ends in hide(), so the object and its connections live until the owner destroys it. The version
 * text and the copied report come from static functions that need no dialog.
 */
#include "app/about/AboutDialog.h"
#include "ui_AboutDialog.h"

#include "QyVersion.h"
#include "app/helpers/ClipboardProxy.h"
#include "appearance/scheme/Appearance.h"
#include "core/account/HostingSettings.h"
#include "core/platform/AppUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/platform/MacUtils.h"

#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QSysInfo>

const QString AboutDialog::MAKER = QStringLiteral("Quillory Software");
const int AboutDialog::FIRST_YEAR = 2019;

namespace {

// "#aarrggbb", as style sheets take a colour with its alpha.
QString aboutArgb(const QColor &color)
{
    // The alpha comes first: black at 0.6 opacity has alpha 153, hex 99, and gives "#99000000".
    return color.name(QColor::HexArgb);
}

} // namespace

AboutDialog::AboutDialog(QWidget *parent)
    : CustomDialog(parent, Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , m_ui(new Ui::AboutDialog)
{
    m_ui->setupUi(this);
    m_ui->logo->setSvgFilename(QStringLiteral(":/icons/quillory.svg"));
    m_ui->logo->setIconSize(90, 90);
    m_ui->logo->setFixedSize(90, 90);
    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &AboutDialog::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &AboutDialog::applyCurrentLanguage);

    QFont small = m_ui->labelReleaseNotes->font();
    small.setPixelSize(11);
    for (QLabel *label : {m_ui->labelAppVersion, m_ui->labelReleaseNotes, m_ui->labelAcknowledgements,
                          m_ui->labelPowerByOpenSource, m_ui->labelCopyright})
        label->setFont(small);
    for (QLabel *label : {m_ui->labelReleaseNotes, m_ui->labelAcknowledgements, m_ui->labelPowerByOpenSource}) {
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
        label->setOpenExternalLinks(true);
    }
    m_ui->btnCopy->setFixedSize(32, 32);
    m_ui->btnCopy->setIconSize(32, 32);
    m_ui->btnCopy->setSvgFilename(QStringLiteral(":/icons/copy.svg"));
    connect(m_ui->btnCopy, &SvgWidget::mouseReleased, this, &AboutDialog::onBtnCopyClicked);
}

AboutDialog::~AboutDialog()
{
    delete m_ui;
}

// The old limits have to go first, because an earlier call left minimum and maximum equal through
// setFixedSize() and adjustSize() cannot pass them. Another language may need another size, so the
// fit is made anew at each opening.
void AboutDialog::adjustAndShow()
{
    // Free to grow or shrink again before the new fit.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
    setFixedSize(size());
    show();
    raise();
    activateWindow();
}

// Escape reaches a QDialog as reject(). Sending it to close() makes it take the same path as the
// title bar button, ending in closeEvent().
void AboutDialog::reject()
{
    close();
}

void AboutDialog::closeEvent(QCloseEvent *event)
{
    // Kept for the next opening.
    hide();
    // An ignored event tells Qt the close was refused, so close() returns false and the widget is
    // not destroyed. The base handler is left out because QDialog's version calls reject(), which
    // leads back to close().
    event->ignore();
}

void AboutDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    MacUtils::changeTitleBarColor(this, appearance->background.redF(), appearance->background.greenF(),
                                  appearance->background.blueF());
    m_ui->labelAppName->setStyleSheet(QStringLiteral("color: %1;").arg(aboutArgb(appearance->foreground)));
    const QColor sloganColor = appearance->isDark() ? appearance->colorLightGreen : appearance->colorGreen;
    m_ui->labelAppSlogan->setStyleSheet(QStringLiteral("color: %1;").arg(aboutArgb(sloganColor)));
    QColor faded = appearance->foreground;
    faded.setAlphaF(0.6);
    m_ui->labelAppVersion->setStyleSheet(QStringLiteral("color: %1;").arg(aboutArgb(faded)));
    m_ui->labelCopyright->setStyleSheet(QStringLiteral("color: %1;").arg(aboutArgb(faded)));
    m_ui->btnCopy->setSvgColorNormal(appearance->foregroundDisabled);
    // The links carry the appearance's blue.
    applyCurrentLanguage();
    adjustSize();
}

void AboutDialog::applyCurrentLanguage()
{
    // The generated code puts the form's own texts back, so it has to run before the texts set
    // below or it could overwrite them.
    m_ui->retranslateUi(this);
    setWindowTitle(tr("About %1").arg(tr("Quillory")));
    m_ui->labelAppName->setText(tr("Quillory"));
    m_ui->labelAppSlogan->setText(tr("Write, outline and publish from one quiet place."));
    m_ui->labelAppVersion->setText(tr("Version") + QLatin1Char(' ') + displayVersion());
    m_ui->btnCopy->setToolTip(tr("Copy Version Information"));
    // The three values go in with one arg() call, matched by number and not by position: address,
    // text, colour. A percent sign inside one value is therefore not taken for a marker. The
    // translated texts are escaped because the label reads the whole string as rich text.
    const QString link = QStringLiteral("<a href=\"%1\"><span style=\"color:%3;\">%2</span></a>");
    const QString site = HostingSettings::websiteBaseUrl();
    const QString blue = Appearance::current()->colorBlue.name(QColor::HexRgb);
    m_ui->labelReleaseNotes->setText(
        link.arg(site + QStringLiteral("/release-notes"), tr("Release Notes").toHtmlEscaped(), blue));
    m_ui->labelAcknowledgements->setText(
        link.arg(site + QStringLiteral("/about"), tr("Acknowledgements").toHtmlEscaped(), blue));
    m_ui->labelPowerByOpenSource->setText(link.arg(site + QStringLiteral("/open-source-software"),
                                                   tr("Powered by Open Source Software").toHtmlEscaped(), blue));
    m_ui->labelCopyright->setText(tr("Copyright © %1 %2. All rights reserved.")
                                      .arg(copyrightYears(QDate::currentDate().year()), MAKER));
}

QString AboutDialog::displayVersion()
{
    return AppUtils::getAppVersionForDisplay(QString::fromLatin1(getQyAppVersion()),
                                             QString::fromLatin1(getQyAppVersionLabel()),
                                             QString::fromLatin1(getQyAppGitRevision()));
}

QString AboutDialog::copyrightYears(int currentYear)
{
    if (currentYear == FIRST_YEAR)
        return QString::number(FIRST_YEAR);
    return QStringLiteral("%1 - %2").arg(FIRST_YEAR).arg(currentYear);
}

QString AboutDialog::versionInformation()
{
    const QString end = QStringLiteral("\r\n");
    const QString rule = QString(40, QLatin1Char('-'));
    QString text;
    text += rule + end;
    // arg() fills the lowest-numbered marker it finds, so the single %2 takes the version.
    text += QStringLiteral("App version: %2").arg(displayVersion()) + end;
    text += QStringLiteral("Build Abi: ") + QSysInfo::buildAbi() + end;
    text += QStringLiteral("Build CPU Architecture: ") + QSysInfo::buildCpuArchitecture() + end;
    text += QStringLiteral("Current OS type: ") + QSysInfo::productType() + end;
    text += QStringLiteral("Current OS version: ") + QSysInfo::productVersion() + end;
    text += QStringLiteral("Current OS pretty name: ") + QSysInfo::prettyProductName() + end;
    text += QStringLiteral("Current CPU Architecture: ") + QSysInfo::currentCpuArchitecture() + end;
    text += rule + end;
    return text;
}

void AboutDialog::onBtnCopyClicked()
{
    ClipboardProxy::get()->setText(versionInformation());
    hide();
}

// Empties the layout but leaves the layout object itself in place. Without deleteWidgets the
// widgets keep their parent and live on, merely unmanaged; a null layout is accepted.
void AboutDialog::clearLayout(QLayout *layout, bool deleteWidgets)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        // deleteLater() waits for the event loop, so a widget may be cleared from inside its own
        // signal handler.
        if (deleteWidgets && item->widget())
            item->widget()->deleteLater();
        // A nested layout is its own item, so it must be emptied before the delete below destroys
        // it; otherwise its widgets would be missed.
        if (QLayout *child = item->layout())
            clearLayout(child, deleteWidgets);
        delete item;
    }
}
