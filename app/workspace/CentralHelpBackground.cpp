#include "app/workspace/CentralHelpBackground.h"

#include "app/projectdialogs/NewDocumentDialog.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/widgets/IconButton.h"

#include <QDir>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QModelIndex>
#include <QSpacerItem>

namespace {
QString nativeShortcutText(const char *sequence)
{
    return QKeySequence(QLatin1String(sequence)).toString(QKeySequence::NativeText);
}
} // namespace

CentralHelpBackground::CentralHelpBackground(ProjectsTreeModel *projectsTreeModel, QWidget *parent)
    : QWidget(parent)
    , m_projectsTreeModel(projectsTreeModel)
{
    setObjectName(QStringLiteral("CentralHelpBackground"));
    setWindowTitle(tr("Form"));
    resize(422, 343);

    // The link group stays centred both ways between four spacers.
    auto *outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_2"));
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(20);
    outer->addLayout(grid, 1, 1);

    QFont linkFont = font();
    linkFont.setPixelSize(16);
    auto addRow = [this, grid, &linkFont](int row, const char *buttonName, const char *shortcutName,
                                          QLabel **shortcut) {
        auto *button = new IconButton(this);
        button->setObjectName(QLatin1String(buttonName));
        button->setMinimumSize(30, 0);
        button->setIconVisible(false);
        button->labelText()->setFont(linkFont);
        *shortcut = new QLabel(this);
        (*shortcut)->setObjectName(QLatin1String(shortcutName));
        (*shortcut)->setMinimumSize(30, 0);
        (*shortcut)->setFont(linkFont);
        grid->addWidget(button, row, 0);
        grid->addWidget(*shortcut, row, 1);
        return button;
    };
    m_btnNewProject = addRow(0, "btnNewProject", "shortcutCreateProject", &m_shortcutCreateProject);
    m_btnOpenProject = addRow(1, "btnOpenProject", "shortcutOpenProject", &m_shortcutOpenProject);
    m_btnNewDocument = addRow(2, "btnNewDocument", "shortcutNewDocument", &m_shortcutNewDocument);
    m_btnGoToFile = addRow(3, "btnGoToFile", "shortcutGoToFile", &m_shortcutGoToFile);
    m_btnRecentFiles = addRow(4, "btnRecentFiles", "shortcutRecentFiles", &m_shortcutRecentFiles);
    m_labelDoubleClickFiles = new QLabel(this);
    m_labelDoubleClickFiles->setObjectName(QStringLiteral("labelDoubleClickFiles"));
    m_labelDoubleClickFiles->setFont(linkFont);
    grid->addWidget(m_labelDoubleClickFiles, 5, 0, 1, 2);
    m_labelNote = new QLabel(this);
    m_labelNote->setObjectName(QStringLiteral("labelNote"));
    m_labelNote->setFont(linkFont);
    m_labelNote->setWordWrap(true);
    m_labelNote->hide();
    grid->addWidget(m_labelNote, 6, 0, 1, 2);

    m_btnGoToFile->hide();
    m_shortcutGoToFile->hide();
    m_btnRecentFiles->hide();
    m_shortcutRecentFiles->hide();

    applyCurrentAppearance();
    applyCurrentLanguage();
    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &CentralHelpBackground::applyCurrentAppearance);
    connect(preferences, &PreferencesData::generalLanguageChanged, this,
            &CentralHelpBackground::applyCurrentLanguage);
    connect(m_btnNewProject, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnCreateProjectClicked);
    connect(m_btnOpenProject, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnOpenProjectClicked);
    connect(m_btnNewDocument, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnNewDocumentClicked);
    connect(m_btnGoToFile, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnGoToFileClicked);
    connect(m_btnRecentFiles, &IconButton::mouseReleased, this, &CentralHelpBackground::onBtnRecentFilesClicked);
}

void CentralHelpBackground::setNote(const QString &note)
{
    m_labelNote->setText(note);
    m_labelNote->setVisible(!note.isEmpty());
}

QString CentralHelpBackground::note() const
{
    return m_labelNote->text();
}

void CentralHelpBackground::applyCurrentLanguage()
{
    m_btnNewProject->setText(tr("New Project"));
    m_btnOpenProject->setText(tr("Open Project"));
    m_btnNewDocument->setText(tr("New Document"));
    m_btnGoToFile->setText(tr("Go to File"));
    m_btnRecentFiles->setText(tr("Recent Files"));
    m_shortcutCreateProject->setText(nativeShortcutText("Ctrl+Alt+N"));
    m_shortcutOpenProject->setText(nativeShortcutText("Ctrl+Alt+O"));
    m_shortcutNewDocument->setText(nativeShortcutText("Ctrl+N"));
    m_shortcutGoToFile->setText(nativeShortcutText("Ctrl+O"));
    m_shortcutRecentFiles->setText(nativeShortcutText("Ctrl+E"));
    m_labelDoubleClickFiles->setText(tr("Double-click files on left side to open"));
}

void CentralHelpBackground::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    for (IconButton *button : {m_btnNewProject, m_btnOpenProject, m_btnNewDocument, m_btnGoToFile, m_btnRecentFiles})
        button->setTextColor(appearance->colorBlue);
    const QString grey = QStringLiteral("color: %1;").arg(appearance->foregroundDisabled.name());
    for (QLabel *label : {m_shortcutCreateProject, m_shortcutOpenProject, m_shortcutNewDocument, m_shortcutGoToFile,
                          m_shortcutRecentFiles, m_labelDoubleClickFiles, m_labelNote})
        label->setStyleSheet(grey);
    update();
}

void CentralHelpBackground::onBtnCreateProjectClicked()
{
    // The create-project dialog answers this request once it is part of the
    // application.
    QtLog::warning() << "CentralHelpBackground::onBtnCreateProjectClicked - no create-project dialog available";
}

void CentralHelpBackground::onBtnOpenProjectClicked()
{
    const QString folder =
        ModalCallProvider::get()->getExistingDirectory(this, tr("Open a Folder as Project"), QDir::homePath());
    if (folder.isEmpty())
        return;
    emit SignalBus::get()->projectOpenedFromListView(folder);
}

void CentralHelpBackground::onBtnNewDocumentClicked()
{
    NewDocumentDialog dialog(m_projectsTreeModel, QModelIndex(), this);
    ModalCallProvider::get()->execDialog(dialog);
}

void CentralHelpBackground::onBtnGoToFileClicked()
{
}

void CentralHelpBackground::onBtnRecentFilesClicked()
{
}
