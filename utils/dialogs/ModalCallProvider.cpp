/*
 * Sends modal calls through one replaceable pointer, so that the code asking a question does not
 * know who answers it. get() yields the installed provider or a built-in native one, and the four
 * convenience boxes all end in the virtual messageBox(), which is the single place a provider must
 * override to answer them. The native provider hands over to Qt's own exec() and static functions,
 * which run a nested event loop and return only when the user is done.
 */
#include "utils/dialogs/ModalCallProvider.h"

#include <QMenu>

#include <QDialog>

namespace {

// Returns a reference to the static pointer, so callers both read and assign it through this
// function. Null stands for the native provider.
ModalCallProvider *&installedProvider()
{
    static ModalCallProvider *provider = nullptr;
    return provider;
}

} // namespace

ModalCallProvider::~ModalCallProvider()
{
    // A provider that dies while installed removes itself, so get() cannot return a dangling
    // pointer. The comparison matters when another one has taken over: with A installed, then B,
    // destroying A leaves B in place, while destroying B goes back to the native provider, not to
    // A.
    if (installedProvider() == this)
        installedProvider() = nullptr;
}

ModalCallProvider *ModalCallProvider::get()
{
    // Built at the first call and alive until the program ends. The result of get() is therefore
    // never null and must not be deleted.
    static NativeModalCallProvider native;
    ModalCallProvider *provider = installedProvider();
    return provider ? provider : &native;
}

void ModalCallProvider::setCurrent(ModalCallProvider *provider)
{
    // The previous provider is neither deleted nor remembered; a caller that wants it back has to
    // keep the pointer itself.
    installedProvider() = provider;
}

QMessageBox::StandardButton ModalCallProvider::information(QWidget *parent, const QString &title,
                                                           const QString &text,
                                                           QMessageBox::StandardButtons buttons,
                                                           QMessageBox::StandardButton defaultButton)
{
    // Not virtual: a provider tells the four kinds apart by the icon it receives.
    return messageBox(QMessageBox::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ModalCallProvider::question(QWidget *parent, const QString &title,
                                                        const QString &text,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton)
{
    return messageBox(QMessageBox::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ModalCallProvider::warning(QWidget *parent, const QString &title,
                                                       const QString &text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    return messageBox(QMessageBox::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton ModalCallProvider::critical(QWidget *parent, const QString &title,
                                                        const QString &text,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton)
{
    return messageBox(QMessageBox::Critical, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton NativeModalCallProvider::messageBox(QMessageBox::Icon icon, QWidget *parent,
                                                                const QString &title, const QString &text,
                                                                QMessageBox::StandardButtons buttons,
                                                                QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    // NoButton matches no button in the box, so the call then changes nothing and Qt picks the
    // default itself.
    box.setDefaultButton(defaultButton);
    box.exec();
    // Escape counts as a click on the box's escape button: with Yes and No, Qt takes No. Without a
    // clicked button the result is NoButton.
    return box.standardButton(box.clickedButton());
}

int NativeModalCallProvider::execMessageBox(QMessageBox &box)
{
    // The box belongs to the caller and outlives the call, so its check box and clicked button can
    // still be read afterwards.
    return box.exec();
}

int NativeModalCallProvider::execDialog(QDialog &dialog)
{
    return dialog.exec();
}

// Implemented in the base class, so a provider that does not override it opens the real menu and
// blocks.
QAction *ModalCallProvider::execMenu(QMenu &menu, const QPoint &globalPos)
{
    return menu.exec(globalPos);
}

// The default arguments live in the base class declaration only; a call through a
// NativeModalCallProvider pointer has to pass them all.
QString NativeModalCallProvider::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                                 const QString &filter, QString *selectedFilter,
                                                 QFileDialog::Options options)
{
    // Cancelling gives a null string, so callers test isEmpty() before using the name.
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter, options);
}

QStringList NativeModalCallProvider::getOpenFileNames(QWidget *parent, const QString &caption,
                                                      const QString &dir, const QString &filter,
                                                      QString *selectedFilter, QFileDialog::Options options)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, selectedFilter, options);
}

QString NativeModalCallProvider::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                                 const QString &filter, QString *selectedFilter,
                                                 QFileDialog::Options options)
{
    // The file need not exist. Qt asks before an existing one is chosen, unless the options
    // contain DontConfirmOverwrite.
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter, options);
}

QString NativeModalCallProvider::getExistingDirectory(QWidget *parent, const QString &caption,
                                                      const QString &dir, QFileDialog::Options options)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

QColor NativeModalCallProvider::getColor(const QColor &initial, QWidget *parent, const QString &title,
                                         QColorDialog::ColorDialogOptions options)
{
    return QColorDialog::getColor(initial, parent, title, options);
}
