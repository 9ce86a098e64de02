/*
 * Asks for the name, folder and page choices of a PDF or picture to be saved and works out the
 * path to write. buildForm makes the controls, populateUserRecentChoice fills them from the shared
 * UserRecentChoice, and only then are the signals that store changes connected. Device, layout and
 * margins row changes are stored at once, while the path and margin fields are read when
 * saveUserRecentChoice runs. doBeforeAccepted checks the input, asks before replacing a file,
 * hands the path back through the caller's pointer and stores the choices. The layout and
 * preview-style controls exist only for the Pdf kind.
 */
#include "app/export/SaveAsFileDialog.h"

#include "app/export/UserRecentChoice.h"
#include "app/widgets/DialogButtonStyle.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "app/widgets/controls/CustomComboBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "publisher/site/FileNameConverter.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const int SAVEAS_ICON_SIZE = 24;
const int SAVEAS_MARGIN_FIELD_WIDTH = 50;
// Upper end, in pixels, of the range given to the margin fields' validators.
const int SAVEAS_MARGIN_MAX = 100;

QLineEdit *saveAsLineEdit(const char *objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    return edit;
}

// Reads a margin field as a decimal number. Blanks around it are ignored, and a text that is
// empty, not a number or too large for an int gives 0, so " 15 " is 15 and "" is 0. The validator
// lets a field stay empty while it is edited, so the empty case does occur.
int saveAsFieldValue(const QLineEdit *edit)
{
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}
} // namespace

// The string behind filePath belongs to the caller. It must not be null and must stay valid until
// the dialog is accepted, when doBeforeAccepted writes the chosen path into it; cancelling leaves
// it unchanged.
SaveAsFileDialog::SaveAsFileDialog(Kind kind, const QString &fileName, QString *filePath, QWidget *parent)
    : CustomDialog(parent)
    , m_kind(kind)
    , m_filePath(filePath)
    , m_userRecentChoice(UserRecentChoice::get())
{
    // Must come first, as the steps below work on the controls made here.
    buildForm();

    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    // With the dialog as receiver, Qt drops both connections when the dialog is destroyed.
    connect(preferences, &PreferencesData::currentAppearanceChanged, this, &SaveAsFileDialog::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this, &SaveAsFileDialog::applyCurrentLanguage);

    m_lineEditFileName->setText(fileName);
    // Each validator is a child of its field and is deleted with it.
    for (QLineEdit *edit : {m_lineEditMarginLeft, m_lineEditMarginTop, m_lineEditMarginRight, m_lineEditMarginBottom})
        edit->setValidator(new QIntValidator(0, SAVEAS_MARGIN_MAX, edit));

    populateUserRecentChoice();
    hideWidgetAdjustHeight(m_labelError);

    // Connected only now: filling the controls writes nothing back.
    connect(m_btnBrowse, &QPushButton::clicked, this, &SaveAsFileDialog::onBtnBrowseClicked);
    connect(m_btnDeviceDesktop, &SvgButton::checkedChanged, this, &SaveAsFileDialog::onBtnDeviceDesktopCheckedChanged);
    connect(m_btnDeviceTablet, &SvgButton::checkedChanged, this, &SaveAsFileDialog::onBtnDeviceTabletCheckedChanged);
    connect(m_btnDeviceMobile, &SvgButton::checkedChanged, this, &SaveAsFileDialog::onBtnDeviceMobileCheckedChanged);
    // The layout buttons are made only for the Pdf kind; for a picture there is nothing to
    // connect.
    if (m_kind == Pdf) {
        connect(m_btnLayoutPortrait, &SvgButton::checkedChanged, this,
                &SaveAsFileDialog::onBtnLayoutPortraitCheckedChanged);
        connect(m_btnLayoutLandscape, &SvgButton::checkedChanged, this,
                &SaveAsFileDialog::onBtnLayoutLandscapeCheckedChanged);
    }
    connect(m_comboBoxMargins, &CustomComboBox::currentIndexChanged, this,
            &SaveAsFileDialog::onComboBoxMarginsCurrentIndexChanged);

    m_buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    m_buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle(
        {m_buttonBox->button(QDialogButtonBox::Ok), m_buttonBox->button(QDialogButtonBox::Cancel)});
}

QPushButton *SaveAsFileDialog::okButton() const
{
    return m_buttonBox->button(QDialogButtonBox::Ok);
}

// ---- Form ----

SvgButton *SaveAsFileDialog::newSvgButton(const char *objectName, const QString &svgFile)
{
    // The dialog is the parent only at first: adding the button to a row's layout moves it to that
    // row's widget.
    auto *button = new SvgButton(this);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(SAVEAS_ICON_SIZE, SAVEAS_ICON_SIZE);
    // An 18-pixel icon in a 24-pixel button leaves room around it for the background and border.
    button->setIconSize(SAVEAS_ICON_SIZE - 6, SAVEAS_ICON_SIZE - 6);
    button->setSvgFilename(svgFile);
    return button;
}

void SaveAsFileDialog::buildForm()
{
    const bool pdf = m_kind == Pdf;
    setWindowTitle(pdf ? tr("Save as PDF") : tr("Save as Picture"));
    resize(pdf ? QSize(610, 318) : QSize(578, 286));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(15, 15, 15, 15);
    root->setSpacing(10);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    root->addLayout(form);

    m_lineEditFileName = saveAsLineEdit("lineEditFileName", this);
    form->addRow(tr("Filename:"), m_lineEditFileName);

    m_lineEditLocation = saveAsLineEdit("lineEditLocation", this);
    m_btnBrowse = new QPushButton(QStringLiteral("..."), this);
    m_btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    m_btnBrowse->setFixedHeight(m_lineEditLocation->sizeHint().height());
    auto *locationRow = new QHBoxLayout;
    locationRow->setSpacing(10);
    locationRow->addWidget(m_lineEditLocation, 1);
    locationRow->addWidget(m_btnBrowse);
    form->addRow(tr("Path:"), locationRow);

    if (pdf) {
        m_checkboxFollowPreviewStyle = new CustomCheckBox(this);
        m_checkboxFollowPreviewStyle->setObjectName(QStringLiteral("checkboxFollowPreviewStyle"));
        m_checkboxFollowPreviewStyle->setText(tr("Use preview style"));
        // An empty label fills the label column, so that the check box lines up with the fields of
        // the other rows.
        auto *spacer = new QLabel(this);
        spacer->setMinimumWidth(20);
        form->addRow(spacer, m_checkboxFollowPreviewStyle);
    }

    form->addRow(tr("Devices:"), buildDeviceRow());

    m_comboBoxMargins = new CustomComboBox(this);
    m_comboBoxMargins->setObjectName(QStringLiteral("comboBoxMargins"));
    m_comboBoxMargins->setUsingIcon(false);
    m_comboBoxMargins->setMinimumSize(30, 24);
    form->addRow(tr("Margins:"), m_comboBoxMargins);
    // Added without a label, so the panel spans both columns; setCustomMarginsVisible shows or
    // hides it as a whole.
    form->addRow(buildCustomMarginsPanel());

    m_labelError = new QLabel(this);
    m_labelError->setObjectName(QStringLiteral("labelError"));
    m_labelError->setWordWrap(true);
    root->addWidget(m_labelError);
    root->addStretch(1);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(m_buttonBox);
}

QWidget *SaveAsFileDialog::buildDeviceRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_btnDeviceDesktop = newSvgButton("btnDeviceDesktop", QStringLiteral(":/icons/device_desktop.svg"));
    m_btnDeviceTablet = newSvgButton("btnDeviceTablet", QStringLiteral(":/icons/device_tablet.svg"));
    m_btnDeviceMobile = newSvgButton("btnDeviceMobile", QStringLiteral(":/icons/device_mobile.svg"));
    for (SvgButton *button : {m_btnDeviceDesktop, m_btnDeviceTablet, m_btnDeviceMobile}) {
        button->setCheckable(true);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    // For a picture the layout controls are not made, so code shared by both kinds must test the
    // pointers or the kind before using them.
    if (m_kind == Pdf) {
        m_labelLayout = new QLabel(tr("Layout:"), row);
        m_btnLayoutPortrait = newSvgButton("btnLayoutPortrait", QStringLiteral(":/icons/layout_portrait.svg"));
        m_btnLayoutLandscape = newSvgButton("btnLayoutLandscape", QStringLiteral(":/icons/layout_landscape.svg"));
        layout->addWidget(m_labelLayout);
        for (SvgButton *button : {m_btnLayoutPortrait, m_btnLayoutLandscape}) {
            button->setCheckable(true);
            layout->addWidget(button);
        }
    }
    return row;
}

QWidget *SaveAsFileDialog::buildCustomMarginsPanel()
{
    m_panelCustomMargins = new QWidget(this);
    m_panelCustomMargins->setObjectName(QStringLiteral("panelCustomMargins"));
    auto *layout = new QHBoxLayout(m_panelCustomMargins);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Describes one side of the page. The edit member holds the address of a member pointer of the
    // dialog, so the loop below can store each new field in the right place.
    struct Side
    {
        const char *icon;
        const char *iconFile;
        const char *field;
        QString tooltip;
        QLineEdit **edit;
    };
    const Side sides[] = {
        {"iconMarginLeft", ":/icons/margin_left.svg", "lineEditMarginLeft", tr("Left Margin"), &m_lineEditMarginLeft},
        {"iconMarginTop", ":/icons/margin_top.svg", "lineEditMarginTop", tr("Top Margin"), &m_lineEditMarginTop},
        {"iconMarginRight", ":/icons/margin_right.svg", "lineEditMarginRight", tr("Right Margin"),
         &m_lineEditMarginRight},
        {"iconMarginBottom", ":/icons/margin_bottom.svg", "lineEditMarginBottom", tr("Bottom Margin"),
         &m_lineEditMarginBottom},
    };
    for (const Side &side : sides) {
        SvgButton *icon = newSvgButton(side.icon, QLatin1String(side.iconFile));
        icon->setToolTip(side.tooltip);
        // Kept in a list so that applyCurrentAppearance can recolour the icons when the appearance
        // changes.
        m_marginIcons.append(icon);
        QLineEdit *edit = saveAsLineEdit(side.field, m_panelCustomMargins);
        edit->setFixedWidth(SAVEAS_MARGIN_FIELD_WIDTH);
        // A custom margin starts from zero unless populateUserRecentChoice finds stored values for
        // the last margins row.
        edit->setText(QStringLiteral("0"));
        *side.edit = edit;
        layout->addWidget(icon);
        layout->addWidget(edit);
    }
    layout->addWidget(new QLabel(tr("(Pixel)"), m_panelCustomMargins));
    layout->addStretch(1);
    return m_panelCustomMargins;
}

void SaveAsFileDialog::applyCurrentAppearance()
{
    for (SvgButton *button : {m_btnDeviceDesktop, m_btnDeviceTablet, m_btnDeviceMobile, m_btnLayoutPortrait,
                              m_btnLayoutLandscape}) {
        // The two layout buttons are null when the dialog saves a picture.
        if (button)
            applySvgButtonStyle(button);
    }
    for (SvgButton *icon : qAsConst(m_marginIcons))
        applySvgIconStyle(icon);
}

void SaveAsFileDialog::applySvgButtonStyle(SvgButton *button)
{
    DialogButtonStyle::applyButtonStyle(button);
    button->setSvgColorUnchecked(Appearance::current()->foreground);
}

void SaveAsFileDialog::applySvgIconStyle(SvgButton *button)
{
    // These icons only label the margin fields. They are SvgButtons, though, so the states set
    // here share one foreground and one background, and hovering over an icon or pressing it does
    // not make it look like something to click.
    const Appearance *appearance = Appearance::current();
    button->setSvgColorNormal(appearance->foreground);
    button->setSvgColorUnchecked(appearance->foreground);
    button->setSvgColorChecked(appearance->foreground);
    button->setSvgColorHovered(appearance->foreground);
    button->setBackgroundColorNormal(appearance->background);
    button->setBackgroundColorHovered(appearance->background);
    button->setBackgroundColorPressed(appearance->background);
    button->setBorderColorNormal(appearance->background);
    button->setBorderColorHovered(appearance->background);
    button->setBorderColorPressed(appearance->background);
}

void SaveAsFileDialog::applyCurrentLanguage()
{
    // The device tips are set nowhere else: the constructor makes the first call, and a language
    // change makes the later ones.
    m_btnDeviceDesktop->setToolTip(tr("Desktop Devices"));
    m_btnDeviceTablet->setToolTip(tr("Tablet Devices"));
    m_btnDeviceMobile->setToolTip(tr("Mobile Devices"));
}

// ---- Remembered choices ----

QString SaveAsFileDialog::recentLocation() const
{
    // PDF and picture choices are remembered apart. This helper and the next four pick the set
    // that belongs to the dialog's kind, so their callers need not.
    return m_kind == Pdf ? m_userRecentChoice->pdfLocation() : m_userRecentChoice->pictureLocation();
}

bool SaveAsFileDialog::recentForTablet() const
{
    return m_kind == Pdf ? m_userRecentChoice->pdfForTablet() : m_userRecentChoice->pictureForTablet();
}

bool SaveAsFileDialog::recentForMobile() const
{
    return m_kind == Pdf ? m_userRecentChoice->pdfForMobile() : m_userRecentChoice->pictureForMobile();
}

int SaveAsFileDialog::recentMarginsIndex() const
{
    return m_kind == Pdf ? m_userRecentChoice->pdfMarginsIndex() : m_userRecentChoice->pictureMarginsIndex();
}

QMargins SaveAsFileDialog::recentMarginsPx() const
{
    return m_kind == Pdf ? m_userRecentChoice->pdfMarginsPx() : m_userRecentChoice->pictureMarginsPx();
}

void SaveAsFileDialog::storeDevices(bool desktop, bool tablet, bool mobile)
{
    // The three flags are stored as given; that just one of them is true is up to the caller, as
    // in selectDevice.
    if (m_kind == Pdf) {
        m_userRecentChoice->setPdfForDesktop(desktop);
        m_userRecentChoice->setPdfForTablet(tablet);
        m_userRecentChoice->setPdfForMobile(mobile);
    } else {
        m_userRecentChoice->setPictureForDesktop(desktop);
        m_userRecentChoice->setPictureForTablet(tablet);
        m_userRecentChoice->setPictureForMobile(mobile);
    }
}

void SaveAsFileDialog::populateUserRecentChoice()
{
    const UserRecentChoice *choice = m_userRecentChoice;
    const bool pdf = m_kind == Pdf;
    m_lineEditLocation->setText(recentLocation());
    if (pdf)
        m_checkboxFollowPreviewStyle->setChecked(choice->pdfUsePreviewStyle());
    // Decides both the caption of the last margins row and whether the custom fields may show.
    const bool mobile = recentForMobile();
    m_btnDeviceDesktop->setChecked(pdf ? choice->pdfForDesktop() : choice->pictureForDesktop());
    m_btnDeviceTablet->setChecked(recentForTablet());
    m_btnDeviceMobile->setChecked(mobile);

    // The rows must exist before setCurrentIndex below can select one.
    updateComboBoxMargins(mobile);

    if (pdf) {
        m_btnLayoutPortrait->setChecked(choice->pdfLayoutPortrait());
        // Both buttons show one stored flag, so they start out as opposites.
        m_btnLayoutLandscape->setChecked(!choice->pdfLayoutPortrait());
    }

    const int row = recentMarginsIndex();
    // The comparison relies on updateComboBoxMargins adding the rows in the order of these
    // constants, so that a combo box index can be used as one of them.
    if (row >= MarginsNone && row <= MarginsLarge) {
        m_comboBoxMargins->setCurrentIndex(row, false);
        setCustomMarginsVisible(false);
    } else if (row == MarginsDeviceOrCustom) {
        m_comboBoxMargins->setCurrentIndex(row, false);
        // On mobile the last row means Default, and marginsOfRow stores DEFAULT_MARGINS_MARKER for
        // it, which is not a pixel value to show in the fields.
        if (mobile) {
            setCustomMarginsVisible(false);
        } else {
            const QMargins margins = recentMarginsPx();
            m_lineEditMarginLeft->setText(QString::number(margins.left()));
            m_lineEditMarginTop->setText(QString::number(margins.top()));
            m_lineEditMarginRight->setText(QString::number(margins.right()));
            m_lineEditMarginBottom->setText(QString::number(margins.bottom()));
            setCustomMarginsVisible(true);
        }
    }
    // Never chosen: "None" stays current and the custom row stays in view.
}

QMargins SaveAsFileDialog::marginsOfRow(int row, bool mobile) const
{
    // Turns a margins row into pixels; the presets are the same on all four sides, so Medium gives
    // 20 for each. Any row without a case of its own, -1 included, goes on to the code after the
    // switch, which is why saveUserRecentChoice returns early for a negative row.
    switch (row) {
    case MarginsNone:
        return QMargins(0, 0, 0, 0);
    case MarginsSmall:
        return QMargins(10, 10, 10, 10);
    case MarginsMedium:
        return QMargins(20, 20, 20, 20);
    case MarginsLarge:
        return QMargins(40, 40, 40, 40);
    default:
        break;
    }
    // The last row gives the marker on mobile and the typed numbers elsewhere: fields holding 5,
    // nothing, 5 and 12 give left 5, top 0, right 5 and bottom 12.
    if (mobile)
        return QMargins(DEFAULT_MARGINS_MARKER, DEFAULT_MARGINS_MARKER, DEFAULT_MARGINS_MARKER, DEFAULT_MARGINS_MARKER);
    return QMargins(saveAsFieldValue(m_lineEditMarginLeft), saveAsFieldValue(m_lineEditMarginTop),
                    saveAsFieldValue(m_lineEditMarginRight), saveAsFieldValue(m_lineEditMarginBottom));
}

void SaveAsFileDialog::saveUserRecentChoice()
{
    // Stores the form as it stands, including a location that is still being typed, because this
    // runs on a margins change as well as on acceptance. It is the one place in the dialog that
    // stores margin pixels.
    UserRecentChoice *choice = m_userRecentChoice;
    const bool pdf = m_kind == Pdf;
    if (pdf) {
        choice->setPdfLocation(m_lineEditLocation->text());
        choice->setPdfUsePreviewStyle(m_checkboxFollowPreviewStyle->checked());
    } else {
        choice->setPictureLocation(m_lineEditLocation->text());
    }
    // The buttons' states are the source here, so selectDevice has to set them before it changes
    // the margins row.
    storeDevices(m_btnDeviceDesktop->checked(), m_btnDeviceTablet->checked(), m_btnDeviceMobile->checked());
    if (pdf)
        choice->setPdfLayoutPortrait(m_btnLayoutPortrait->checked());
    const int row = m_comboBoxMargins->currentIndex();
    if (pdf)
        choice->setPdfMarginsIndex(row);
    else
        choice->setPictureMarginsIndex(row);
    // With no current row the index is stored, but the margin pixels keep their last stored value.
    if (row < 0)
        return;
    // The row and its pixels are both stored: the row restores the combo box next time, and the
    // pixels refill the custom fields.
    const QMargins margins = marginsOfRow(row, m_btnDeviceMobile->checked());
    if (pdf)
        choice->setPdfMarginsPx(margins);
    else
        choice->setPictureMarginsPx(margins);
}

void SaveAsFileDialog::updateComboBoxMargins(bool forMobile)
{
    // Rebuilds the whole list, since the caption of its last row depends on the device. The rows
    // must keep the order of their constants. Clearing also removes the row that was selected, so
    // a caller that needs a certain row sets it afterwards.
    CustomListModel *model = m_comboBoxMargins->model();
    model->clearItems();
    model->addItem(CustomListItem(tr("None"), MarginsNone, QString()));
    model->addItem(CustomListItem(tr("Small"), MarginsSmall, QString()));
    model->addItem(CustomListItem(tr("Medium"), MarginsMedium, QString()));
    model->addItem(CustomListItem(tr("Large"), MarginsLarge, QString()));
    model->addItem(CustomListItem(forMobile ? tr("Default") : tr("Customised"), MarginsDeviceOrCustom, QString()));
}

void SaveAsFileDialog::setCustomMarginsVisible(bool visible)
{
    m_panelCustomMargins->setVisible(visible);
}

// ---- Slots ----

void SaveAsFileDialog::selectDevice(SvgButton *device, int presetRow)
{
    // Makes one device current and gives it its preset margins, whatever row was chosen before.
    // The order matters: the stored flags and the buttons are set before the margins row, because
    // the margins slot saves the buttons' states and then asks recentForMobile() whether to show
    // the custom fields. For the tablet, the flags become false, true, false and the Medium row is
    // selected.
    const bool mobile = device == m_btnDeviceMobile;
    storeDevices(device == m_btnDeviceDesktop, device == m_btnDeviceTablet, mobile);
    for (SvgButton *button : {m_btnDeviceDesktop, m_btnDeviceTablet, m_btnDeviceMobile})
        button->setChecked(button == device);
    updateComboBoxMargins(mobile);
    m_comboBoxMargins->setCurrentIndex(presetRow, true);
}

void SaveAsFileDialog::onBtnDeviceDesktopCheckedChanged(bool checked)
{
    // The value is used for the log only. Either way this device becomes current, so unchecking
    // the button of the current device checks it again. The desktop preset is the widest, 40
    // pixels a side.
    QtLog::debug() << "SaveAsFileDialog::onBtnDeviceDesktopCheckedChanged - checked=" << checked;
    selectDevice(m_btnDeviceDesktop, MarginsLarge);
}

void SaveAsFileDialog::onBtnDeviceTabletCheckedChanged(bool checked)
{
    QtLog::debug() << "SaveAsFileDialog::onBtnDeviceTabletCheckedChanged - checked=" << checked;
    // As with the desktop button, the value does not steer the choice. The tablet preset is 20
    // pixels a side.
    selectDevice(m_btnDeviceTablet, MarginsMedium);
}

void SaveAsFileDialog::onBtnDeviceMobileCheckedChanged(bool checked)
{
    QtLog::debug() << "SaveAsFileDialog::onBtnDeviceMobileCheckedChanged - checked=" << checked;
    // The mobile preset is 10 pixels a side, and selectDevice also turns the last margins row from
    // Customised into Default.
    selectDevice(m_btnDeviceMobile, MarginsSmall);
}

void SaveAsFileDialog::onBtnLayoutPortraitCheckedChanged(bool checked)
{
    if (m_kind != Pdf)
        return;
    // Stored at once, without waiting for OK. Unchecking Portrait stores false and checks
    // Landscape, so a click on either button switches the orientation.
    m_userRecentChoice->setPdfLayoutPortrait(checked);
    m_btnLayoutLandscape->setChecked(!checked);
}

void SaveAsFileDialog::onBtnLayoutLandscapeCheckedChanged(bool checked)
{
    if (m_kind != Pdf)
        return;
    // The stored flag stands for portrait, so the state of the landscape button is inverted before
    // it is stored.
    m_userRecentChoice->setPdfLayoutPortrait(!checked);
    m_btnLayoutPortrait->setChecked(!checked);
}

void SaveAsFileDialog::onComboBoxMarginsCurrentIndexChanged(int currentIndex)
{
    // Saving comes first, because recentForMobile() below must reflect the device buttons as they
    // are now. Moving to Customised while the fields still hold 0 therefore stores zero margins;
    // numbers typed afterwards are stored by a later save, such as the one made on acceptance.
    saveUserRecentChoice();
    // An index that matches no row, such as -1, leaves the panel as it was.
    if (currentIndex >= MarginsNone && currentIndex <= MarginsLarge)
        setCustomMarginsVisible(false);
    else if (currentIndex == MarginsDeviceOrCustom)
        setCustomMarginsVisible(!recentForMobile());
}

void SaveAsFileDialog::onBtnBrowseClicked()
{
    const QString title =
        m_kind == Pdf ? tr("Select a Location to Save the PDF") : tr("Select a Location to Save the Picture");
    const QString folder = ModalCallProvider::get()->getExistingDirectory(this, title, m_lineEditLocation->text());
    // A cancelled chooser gives an empty string and changes nothing. A chosen folder only goes
    // into the field here and is stored when saveUserRecentChoice next runs.
    if (!folder.isEmpty())
        m_lineEditLocation->setText(folder);
}

bool SaveAsFileDialog::doBeforeAccepted()
{
    // Gives true only after the path has been handed to the caller and the choices are stored. The
    // returns with false come before both, so a missing name or folder, or a refused replacement,
    // leaves the caller's string and the stored choices alone.
    const bool pdf = m_kind == Pdf;
    QString name = m_lineEditFileName->text();
    const QString folder = m_lineEditLocation->text();
    // Trimming is for this test only: blanks alone count as no name, but a name that passes goes
    // on with its blanks.
    if (name.trimmed().isEmpty()) {
        showError(m_labelError, pdf ? tr("Please specify a PDF file name") : tr("Please specify a picture file name"));
        return false;
    }
    if (folder.trimmed().isEmpty()) {
        showError(m_labelError, pdf ? tr("Please specify a directory to save the PDF")
                                    : tr("Please specify a directory to save the picture"));
        return false;
    }
    const QString extension = pdf ? QStringLiteral(".pdf") : QStringLiteral(".png");
    // Case is ignored, so Notes.PDF stays as it is, while Notes becomes Notes.pdf. Another dot
    // does not count as an extension: v1.2 becomes v1.2.pdf.
    if (!name.endsWith(extension, Qt::CaseInsensitive))
        name += extension;
    // No slash survives, so the file stays inside the chosen folder.
    const QString cleaned = FileNameConverter::replaceSpecialCharacters(name, false, true, false, QLatin1Char('_'));
    // Built from the cleaned name, so the file the question below asks about is the very one
    // handed to the caller.
    const QString path = QDir(folder).filePath(cleaned);

    if (QFileInfo::exists(path)) {
        // The message contains markup, so the path is escaped; otherwise a & or < in it could be
        // read as part of the markup.
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        tr("The file \"<em>%1</em>\" already exists. Do you want to replace it?")
                            .arg(path.toHtmlEscaped()),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setInformativeText(tr("Replacing it will override its current contents."));
        box.button(QMessageBox::Ok)->setText(tr("Replace"));
        box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
        // With Cancel as the default, pressing Enter straight away does not agree to the
        // replacement.
        box.setDefaultButton(QMessageBox::Cancel);
        Appearance::fixPushButtons(box.buttons());
        ModalCallProvider::get()->execMessageBox(box);
        if (box.clickedButton() != box.button(QMessageBox::Ok))
            return false;
    }

    *m_filePath = path;
    // Blocks another press of OK once the path has been handed over.
    okButton()->setEnabled(false);
    m_labelError->hide();
    saveUserRecentChoice();
    return true;
}
