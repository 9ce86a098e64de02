#pragma once

#include <QColor>
#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QPoint;

// Every modal call of the user interface (message boxes, file and colour
// choosers, dialogs run with exec()) goes through the current provider. The
// default one runs the real modal loop; tests install a scripted provider so
// that they can answer the call and nothing blocks.
//
//   auto answer = ModalCallProvider::get()->question(this, tr("Delete"), text);
//   QString file = ModalCallProvider::get()->getOpenFileName(this, tr("Open"));
class ModalCallProvider
{
public:
    virtual ~ModalCallProvider();

    // The provider in use: the one installed by setCurrent(), else the one
    // that runs real modal loops.
    static ModalCallProvider *get();
    // Installs a provider (not owned); null goes back to the real one.
    static void setCurrent(ModalCallProvider *provider);

    // A standard message box; returns the button chosen.
    virtual QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, QWidget *parent,
                                                   const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) = 0;
    // A message box the caller built (custom buttons, check box). Returns what
    // QMessageBox::exec() returns; box.clickedButton() tells the button.
    virtual int execMessageBox(QMessageBox &box) = 0;
    // Any other dialog run modally; returns its result code.
    virtual int execDialog(QDialog &dialog) = 0;
    // A pop-up menu run modally at a global position; returns the action
    // chosen (already triggered), or null when the menu was dismissed.
    virtual QAction *execMenu(QMenu &menu, const QPoint &globalPos);

    virtual QString getOpenFileName(QWidget *parent, const QString &caption = QString(),
                                    const QString &dir = QString(), const QString &filter = QString(),
                                    QString *selectedFilter = nullptr,
                                    QFileDialog::Options options = QFileDialog::Options()) = 0;
    virtual QStringList getOpenFileNames(QWidget *parent, const QString &caption = QString(),
                                         const QString &dir = QString(), const QString &filter = QString(),
                                         QString *selectedFilter = nullptr,
                                         QFileDialog::Options options = QFileDialog::Options()) = 0;
    virtual QString getSaveFileName(QWidget *parent, const QString &caption = QString(),
                                    const QString &dir = QString(), const QString &filter = QString(),
                                    QString *selectedFilter = nullptr,
                                    QFileDialog::Options options = QFileDialog::Options()) = 0;
    virtual QString getExistingDirectory(QWidget *parent, const QString &caption = QString(),
                                         const QString &dir = QString(),
                                         QFileDialog::Options options = QFileDialog::ShowDirsOnly) = 0;
    // An invalid colour when the user cancels.
    virtual QColor getColor(const QColor &initial, QWidget *parent, const QString &title = QString(),
                            QColorDialog::ColorDialogOptions options = QColorDialog::ColorDialogOptions()) = 0;

    // The four standard boxes, as QMessageBox's static functions offer them.
    QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                            QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                            QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};

// The provider that runs the real modal loops.
class NativeModalCallProvider : public ModalCallProvider
{
public:
    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                           const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
    int execMessageBox(QMessageBox &box) override;
    int execDialog(QDialog &dialog) override;
    QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                            QString *selectedFilter, QFileDialog::Options options) override;
    QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter, QString *selectedFilter,
                                 QFileDialog::Options options) override;
    QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                            QString *selectedFilter, QFileDialog::Options options) override;
    QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir,
                                 QFileDialog::Options options) override;
    QColor getColor(const QColor &initial, QWidget *parent, const QString &title,
                    QColorDialog::ColorDialogOptions options) override;
};
