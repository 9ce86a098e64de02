#pragma once

#include "app/widgets/CustomDialog.h"

#include <QMargins>
#include <QString>

class CustomCheckBox;
class CustomComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SvgButton;
class UserRecentChoice;

// The options dialog shown before the preview is saved as a PDF file or a
// picture: file name, folder, the device the page is laid out for, the page
// margins and, for a PDF, the orientation and whether the preview style is
// used. It exports nothing: OK hands the full path of the file to write back
// through the caller's string and leaves every other choice in the remembered
// choices, where the export reads them. SaveAsPdfDialog and
// SaveAsPictureDialog are its two kinds.
class SaveAsFileDialog : public CustomDialog
{
    Q_OBJECT

public:
    enum Kind { Pdf, Picture };
    // Rows of the margins list; the last one is "Default" on a mobile device
    // and "Customised" on the others.
    enum MarginsRow { MarginsNone, MarginsSmall, MarginsMedium, MarginsLarge, MarginsDeviceOrCustom };
    // The sides stored for "Default" on a mobile device: a marker that lets
    // the export use its own margins.
    static const int DEFAULT_MARGINS_MARKER = 1000;

    QLineEdit *fileNameEdit() const { return m_lineEditFileName; }
    QLineEdit *locationEdit() const { return m_lineEditLocation; }
    CustomComboBox *marginsComboBox() const { return m_comboBoxMargins; }
    QWidget *customMarginsPanel() const { return m_panelCustomMargins; }
    QLabel *errorLabel() const { return m_labelError; }
    QPushButton *okButton() const;
    // The margins stored for a row on the device (mobile or not); the custom
    // row takes the four fields.
    QMargins marginsOfRow(int row, bool mobile) const;

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onBtnDeviceDesktopCheckedChanged(bool checked);
    void onBtnDeviceTabletCheckedChanged(bool checked);
    void onBtnDeviceMobileCheckedChanged(bool checked);
    void onBtnLayoutPortraitCheckedChanged(bool checked);
    void onBtnLayoutLandscapeCheckedChanged(bool checked);
    void onComboBoxMarginsCurrentIndexChanged(int currentIndex);

protected:
    SaveAsFileDialog(Kind kind, const QString &fileName, QString *filePath, QWidget *parent);

    bool doBeforeAccepted() override;

private slots:
    void onBtnBrowseClicked();

private:
    void buildForm();
    QWidget *buildDeviceRow();
    QWidget *buildCustomMarginsPanel();
    SvgButton *newSvgButton(const char *objectName, const QString &svgFile);
    void populateUserRecentChoice();
    void saveUserRecentChoice();
    void updateComboBoxMargins(bool forMobile);
    void applySvgButtonStyle(SvgButton *button);
    void applySvgIconStyle(SvgButton *button);
    void selectDevice(SvgButton *device, int presetRow);
    void setCustomMarginsVisible(bool visible);

    // The remembered choices of this dialog's kind.
    QString recentLocation() const;
    bool recentForTablet() const;
    bool recentForMobile() const;
    int recentMarginsIndex() const;
    QMargins recentMarginsPx() const;
    void storeDevices(bool desktop, bool tablet, bool mobile);

    Kind m_kind;
    QString *m_filePath;
    UserRecentChoice *m_userRecentChoice;

    QLineEdit *m_lineEditFileName = nullptr;
    QLineEdit *m_lineEditLocation = nullptr;
    QPushButton *m_btnBrowse = nullptr;
    CustomCheckBox *m_checkboxFollowPreviewStyle = nullptr;
    SvgButton *m_btnDeviceDesktop = nullptr;
    SvgButton *m_btnDeviceTablet = nullptr;
    SvgButton *m_btnDeviceMobile = nullptr;
    QLabel *m_labelLayout = nullptr;
    SvgButton *m_btnLayoutPortrait = nullptr;
    SvgButton *m_btnLayoutLandscape = nullptr;
    CustomComboBox *m_comboBoxMargins = nullptr;
    QWidget *m_panelCustomMargins = nullptr;
    QList<SvgButton *> m_marginIcons;
    QLineEdit *m_lineEditMarginLeft = nullptr;
    QLineEdit *m_lineEditMarginTop = nullptr;
    QLineEdit *m_lineEditMarginRight = nullptr;
    QLineEdit *m_lineEditMarginBottom = nullptr;
    QLabel *m_labelError = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
