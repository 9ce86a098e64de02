/*
 * Runs as a chain of requests and answers. The timer asks the worker for the writing systems;
 * their arrival fills the left list, preselects a row and asks for that row's families; the
 * arrival of the families fills the right list and makes a row current, which updates the sample
 * and the stored family. Choosing another writing system enters the chain again at the family
 * request. The left list starts with an extra "Any" row, so its row numbers are one ahead of the
 * indexes in m_writingSystems.
 */
#include "app/widgets/fontdialog/CustomFontDialog.h"

#include "ui_CustomFontDialog.h"

#include "app/widgets/controls/CustomListItemDelegate.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "utils/platform/MacUtils.h"

#include <QCommonStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

CustomFontDialog::CustomFontDialog(const QFont &font, QWidget *parent, BackgroundTask *backgroundTask)
    : CustomDialog(parent)
    , ui(new Ui::CustomFontDialog)
    , m_backgroundTask(backgroundTask ? backgroundTask : BackgroundTask::get())
    , m_font(font)
    , m_scrollBarStyle(new QCommonStyle())
    , m_requestTimer(new QTimer(this))
{
    ui->setupUi(this);
    m_okButton = ui->buttonBox->button(QDialogButtonBox::Ok);

    // QColor::name() gives the colour as #rrggbb, a form the style sheet accepts.
    ui->groupBoxSample->setStyleSheet(
        QStringLiteral("QGroupBox:title {color: %1;}").arg(Appearance::current()->foreground.name()));
    for (QListWidget *list : {ui->listWritingSystem, ui->listFontFamily}) {
        list->setAttribute(Qt::WA_MacShowFocusRect, false);
        // The view does not take ownership of its delegate; the dialog, as its parent, deletes it.
        list->setItemDelegate(new CustomListItemDelegate(list, this));
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Nor does setStyle() take ownership: both scroll bars share this one style, which the
        // destructor deletes.
        list->verticalScrollBar()->setStyle(m_scrollBarStyle);
    }

    ui->busyIndicator->setAnimationDelay(60);
    ui->busyIndicator->startAnimation();

    applyCurrentAppearance();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &CustomFontDialog::applyCurrentAppearance);

    m_okButton->setText(tr("OK"));
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    m_okButton->setEnabled(false);

    connect(m_backgroundTask, &BackgroundTask::fontWritingSystemsLoad, this,
            &CustomFontDialog::onFontWritingSystemsLoad);
    connect(m_backgroundTask, &BackgroundTask::fontFamiliesLoaded, this, &CustomFontDialog::onFontFamiliesLoaded);

    // Asked for once the dialog has had a chance to show.
    m_requestTimer->setSingleShot(true);
    m_requestTimer->setInterval(100);
    connect(m_requestTimer, &QTimer::timeout, m_backgroundTask, &BackgroundTask::loadFontWritingSystems);
    m_requestTimer->start();

    connect(ui->listWritingSystem, &QListWidget::currentRowChanged, this,
            &CustomFontDialog::onCurrentFontWritingSystemChanged);
    connect(ui->listFontFamily, &QListWidget::currentRowChanged, this, &CustomFontDialog::onCurrentFontFamilyChanged);

    adjustButtonsWidthAndStyle(ui->buttonBox->buttons());
}

CustomFontDialog::~CustomFontDialog()
{
    // The scroll bars outlive this body (the base destructor deletes them and,
    // hiding the window, still asks them for their style): give them back the
    // application's style before theirs goes.
    for (QListWidget *list : {ui->listWritingSystem, ui->listFontFamily})
        list->verticalScrollBar()->setStyle(nullptr);
    delete ui;
    delete m_scrollBarStyle;
}

void CustomFontDialog::setRequestDelay(int milliseconds)
{
    // If the timer is still running, the wait starts afresh with the new length; once it has
    // fired, this sends no further request.
    m_requestTimer->setInterval(milliseconds);
}

bool CustomFontDialog::doBeforeAccepted()
{
    // The family announced is the one stored by the last valid row change in the family list.
    emit fontFamilySelected(m_fontFamily);
    return true;
}

void CustomFontDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    // The colour channels are passed as fractions from 0 to 1: 51 of 255 becomes 0.2.
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    ui->busyIndicator->setColor(appearance->foreground);
}

void CustomFontDialog::onFontWritingSystemsLoad(QList<QFontDatabase::WritingSystem> writingSystems)
{
    m_writingSystems = writingSystems;
    const QList<QFontDatabase::WritingSystem> supported = QFontDatabase().writingSystems(m_font.family());

    // Filling the list must not ask for families at every row: the one
    // request goes out below, for the row made current.
    {
        const QSignalBlocker blocker(ui->listWritingSystem);
        ui->listWritingSystem->clear();
        ui->listWritingSystem->addItem(QFontDatabase::writingSystemName(QFontDatabase::Any));
        for (QFontDatabase::WritingSystem system : qAsConst(m_writingSystems))
            ui->listWritingSystem->addItem(QFontDatabase::writingSystemName(system));
    }

    // Picks the first loaded system that the font's family supports. If the second of three is the
    // first match, i is 1 and row 2 becomes current; with no match, row 0 and Any remain.
    int current = 0;
    m_writingSystem = QFontDatabase::Any;
    for (int i = 0; i < m_writingSystems.size(); ++i) {
        if (supported.contains(m_writingSystems.at(i))) {
            current = i + 1;
            m_writingSystem = m_writingSystems.at(i);
            break;
        }
    }
    {
        // Blocked here too, or the row change would send the same family request a second time.
        const QSignalBlocker blocker(ui->listWritingSystem);
        ui->listWritingSystem->setCurrentRow(current);
    }
    m_backgroundTask->loadFontFamilies(m_writingSystem);
}

void CustomFontDialog::onCurrentFontWritingSystemChanged(int currentRow)
{
    // Row 0 and -1, which means no current row, both stand for Any; row 3 reads index 2.
    QFontDatabase::WritingSystem system = QFontDatabase::Any;
    if (currentRow >= 1 && currentRow <= m_writingSystems.size())
        system = m_writingSystems.at(currentRow - 1);
    m_backgroundTask->loadFontFamilies(system);
}

void CustomFontDialog::onFontFamiliesLoaded(QFontDatabase::WritingSystem writingSystem, QStringList fontFamilies)
{
    // Both are stored before the list is filled: setCurrentRow() below runs
    // onCurrentFontFamilyChanged() at once, and that reads them. The system is taken from the
    // answer, so the sample matches the families shown.
    m_writingSystem = writingSystem;
    m_fontFamilies = fontFamilies;

    ui->listFontFamily->clear();
    const QString family = m_font.family();
    for (int i = 0; i < m_fontFamilies.size(); ++i) {
        ui->listFontFamily->addItem(m_fontFamilies.at(i));
        if (m_fontFamilies.at(i) == family)
            ui->listFontFamily->setCurrentRow(i);
    }
    // The font's own family is not among those loaded, so the first one is chosen.
    if (ui->listFontFamily->currentRow() < 0 && ui->listFontFamily->count() > 0)
        ui->listFontFamily->setCurrentRow(0);
    // The current row is in view, as after a click.
    if (QListWidgetItem *item = ui->listFontFamily->currentItem())
        ui->listFontFamily->scrollToItem(item, QAbstractItemView::PositionAtCenter);

    m_okButton->setEnabled(true);
    ui->busyIndicator->stopAnimation();
}

void CustomFontDialog::onCurrentFontFamilyChanged(int currentRow)
{
    // A list without a current row reports -1; the family and sample chosen last then stay.
    if (currentRow < 0 || currentRow >= m_fontFamilies.size())
        return;
    ui->labelSample->setText(QFontDatabase::writingSystemSample(m_writingSystem));
    m_fontFamily = m_fontFamilies.at(currentRow);
    // Starts from the label's own font, so its size and weight are kept and just the family
    // changes.
    QFont sampleFont = ui->labelSample->font();
    sampleFont.setFamily(m_fontFamily);
    ui->labelSample->setFont(sampleFont);
}
