/*
 * Sets up and maintains the part of the form that decides where a new item goes. The constructor
 * only records the model and the target; the derived constructor must then call
 * setUpNewItemDialog() with its widgets, because the language slot is pure virtual here and needs
 * the derived form. Whether a target was valid at construction fixes the mode for the dialog's
 * lifetime: either the location choice or the project folder row is used.
 */
#include "app/projectdialogs/NewItemDialog.h"

#include "app/projectdialogs/FolderChooser.h"
#include "app/projectdialogs/NewItemLocationChoice.h"
#include "app/projects/ProjectsTreeModel.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/platform/MacUtils.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

NewItemDialog::NewItemDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent)
    : CustomDialog(parent)
    , m_model(model)
    , m_target(target)
    , m_targetMode(target.isValid())
{
}

void NewItemDialog::setUpNewItemDialog(const PlacementWidgets &widgets)
{
    m_projectFolder = widgets.projectFolder;
    m_error = widgets.error;
    m_projectFolder->setAttribute(Qt::WA_MacShowFocusRect, false);
    widgets.browse->setFixedHeight(m_projectFolder->sizeHint().height());

    if (m_targetMode) {
        m_location = new NewItemLocationChoice(widgets.location,
                                               m_target.data(ProjectsTreeModel::NodeTypeRole).toInt(), this);
        // A project as target leaves nothing to choose, so the whole panel goes.
        if (!m_location->offersChoice())
            widgets.locationPanel->hide();
        for (QWidget *widget : widgets.projectFolderWidgets)
            widget->hide();
    } else {
        widgets.locationPanel->hide();
        // A suggested folder such as "/home/user/My Writings"; its name is translated once, so a
        // later language change leaves the field alone.
        m_projectFolder->setText(QDir(QDir::homePath()).filePath(tr("My Writings")));
        connect(widgets.browse, &QPushButton::clicked, this, &NewItemDialog::onBtnBrowseClicked);
    }

    // m_error is already set here, so the first call colours the error label too.
    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &NewItemDialog::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &NewItemDialog::applyCurrentLanguage);

    widgets.name->setFocus();
    hideWidgetAdjustHeight(m_error);
    // The button box is not among the passed widgets and is looked up in the form. This follows
    // applyCurrentLanguage(), so the buttons already have their texts.
    if (auto *buttons = findChild<QDialogButtonBox *>())
        adjustButtonsWidthAndStyle(
            {buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel)});
}

void NewItemDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    // Wide enough for the choices in the application's font.
    const int wanted = layout()->totalSizeHint().width();
    if (width() < wanted)
        resize(wanted, height());
}

QString NewItemDialog::projectFolderProblem(const QString &folderPath) const
{
    // Blank text goes first, as it would also count as a relative path and get the wrong message.
    if (folderPath.trimmed().isEmpty())
        return tr("Please specify a project folder");
    // The folder is made when it is missing: a relative path would put it
    // under whatever folder the program happens to run in.
    if (QDir::isRelativePath(folderPath))
        return tr("Please specify the project folder as a full path");
    return QString();
}

void NewItemDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    // Null until setUpNewItemDialog() has run, and this public slot may be called before that.
    if (m_error)
        m_error->setStyleSheet(QStringLiteral("QLabel { color: %1;}").arg(appearance->foregroundError.name()));
}

void NewItemDialog::onBtnBrowseClicked()
{
    FolderChooser::choose(this, tr("Select a Project Folder"), m_projectFolder);
}
