/*
 * Stands between the application-wide SignalBus and the BackupService that does the work. Requests
 * come in from the bus and are handed to the service; its results go back to the bus, or out
 * through this object's own signals for restored projects and files. The controller adds the
 * messages to the user: a warning about an unwritable folder and one about files a restore left
 * out. The list of those files is gathered during a restore and reported when the restore
 * finishes.
 */
#include "app/backup/BackupController.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/backup/BackupService.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDir>
#include <QWidget>

// The service is a child of this object and is deleted with it; the window is kept to be handed to
// the warnings.
BackupController::BackupController(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_service(new BackupService(nullptr, this))
{
    // Restored appearance files and a restored appearance preference take effect.
    m_service->setReloadAppearance([] { Appearance::reload(); });

    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::backupRequested, this, &BackupController::onBackupRequested);
    connect(bus, &SignalBus::restoreBackupRequested, this, &BackupController::onRestoreBackupRequested);
    connect(bus, &SignalBus::deleteBackupRequested, this, &BackupController::onDeleteBackupRequested);

    connect(m_service, &BackupService::backupFinished, bus, &SignalBus::backupFinished);
    connect(m_service, &BackupService::deleteBackupFinished, bus, &SignalBus::deleteBackupFinished);
    connect(m_service, &BackupService::openedProjectsRestored, this, &BackupController::openProjectsRestored);
    connect(m_service, &BackupService::openedProjectFilesRestored, this, &BackupController::openFilesRestored);
    // The list has to arrive before restoreBackupFinished, whose slot reads it; one that came
    // later would go unreported.
    connect(m_service, &BackupService::backupFilesNotRestored, this,
            [this](const QStringList &filePaths) { m_filesNotRestored = filePaths; });
    connect(m_service, &BackupService::restoreBackupFinished, this, &BackupController::onRestoreBackupFinished);
    connect(m_service, &BackupService::backupFolderNotWritable, this, &BackupController::onBackupFolderNotWritable);
}

void BackupController::onBackupFolderNotWritable(const QString &chosenFolder, const QString &usedFolder)
{
    // Said once for each folder chosen: backups run often.
    if (m_unwritableFoldersTold.contains(chosenFolder))
        return;
    // Recorded before the warning, so a repeat that comes while the message is open stays silent.
    // Choosing folder A, then B, then A again warns twice in all, once for each folder.
    m_unwritableFoldersTold.insert(chosenFolder);
    ModalCallProvider::get()->warning(
        m_window, tr("Backup"),
        tr("The backup folder \"%1\" cannot be written. Backups are kept in the default folder \"%2\" "
           "until another folder is chosen in Preferences.")
            .arg(QDir::toNativeSeparators(chosenFolder), QDir::toNativeSeparators(usedFolder)));
}

BackupController::~BackupController() = default;

void BackupController::setFileTask(FileTask *fileTask)
{
    m_service->setFileTask(fileTask);
}

void BackupController::setBackupDelay(int delayMs)
{
    m_service->setBackupDelay(delayMs);
}

void BackupController::onBackupRequested()
{
    m_service->requestBackup();
}

void BackupController::onRestoreBackupRequested(const QString &backupDataPath)
{
    // Drops what an earlier restore may have left, so that its files are not reported for this
    // one.
    m_filesNotRestored.clear();
    m_service->restoreBackup(backupDataPath);
}

void BackupController::onDeleteBackupRequested(const QString &backupDataPath)
{
    m_service->deleteBackup(backupDataPath);
}

void BackupController::onRestoreBackupFinished(const QString &backupRootPath)
{
    emit SignalBus::get()->restoreBackupFinished(backupRootPath);
    if (m_filesNotRestored.isEmpty())
        return;
    // Said after the pages show the restored settings: the restore is not complete.
    QStringList names;
    for (const QString &path : qAsConst(m_filesNotRestored))
        names << QDir::toNativeSeparators(path);
    // The names are already copied. Emptying the list before the message keeps a restore that
    // finishes meanwhile from reporting them again.
    m_filesNotRestored.clear();
    QtLog::warning() << "BackupController::onRestoreBackupFinished - files not restored: " << names.size();
    ModalCallProvider::get()->warning(
        m_window, tr("Restore Backup"),
        tr("The backup was restored except for these files, because files of the same name already exist "
           "or they could not be copied:\n\n%1")
            .arg(names.join(QLatin1Char('\n'))));
}
