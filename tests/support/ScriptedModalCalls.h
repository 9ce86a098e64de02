#pragma once

#include "utils/dialogs/ModalCallProvider.h"

#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QMenu>
#include <QVariant>
#include <functional>

// A modal-call provider for tests: it records every call and answers from a
// queue, so dialogs and message boxes never block. Installed for its lifetime:
//
//   ScriptedModalCalls modal;
//   modal.answers << QMessageBox::Yes << QStringLiteral("/tmp/a.md");
//   ... code under test ...
//   QCOMPARE(modal.calls.first().kind, QStringLiteral("question"));
//
// Answers by kind: a QMessageBox::StandardButton (held as int) for
// messageBox(); the text of the button to click (QString), a StandardButton,
// or a BoxAnswer that looks at the box (and may let time pass, as a writer
// thinking it over) and names the button, for execMessageBox(); an int result code, or a DialogAnswer that fills the
// dialog in, for execDialog(); a QString / QStringList for the file calls; a
// QColor for getColor(); the text of the action to trigger, or a MenuAnswer
// that looks at the menu and picks an action, for execMenu(). As in a real
// menu, a disabled action cannot be chosen. With the queue empty every call is
// answered as cancelled.
class ScriptedModalCalls : public ModalCallProvider
{
public:
    struct Call
    {
        QString kind;   // "information", "question", "warning", "critical",
                        // "messageBox", "dialog", "openFile", "openFiles",
                        // "saveFile", "directory", "color", "menu"
        QString title;
        QString text;   // for a menu: the texts of its actions, one a line
        QString dir;
        QString filter;
    };
    using DialogAnswer = std::function<int(QDialog &)>;
    using MenuAnswer = std::function<QAction *(QMenu &)>;
    using BoxAnswer = std::function<QString(QMessageBox &)>;

    ScriptedModalCalls() { ModalCallProvider::setCurrent(this); }
    ~ScriptedModalCalls() override { ModalCallProvider::setCurrent(nullptr); }

    QList<Call> calls;
    QList<QVariant> answers;
    QList<QPoint> menuPositions; // where each menu was asked to show

    QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, QWidget *, const QString &title,
                                           const QString &text, QMessageBox::StandardButtons,
                                           QMessageBox::StandardButton) override
    {
        calls.append({iconKind(icon), title, text, QString(), QString()});
        const QVariant answer = next();
        return answer.isValid() ? QMessageBox::StandardButton(answer.toInt()) : QMessageBox::Cancel;
    }

    int execMessageBox(QMessageBox &box) override
    {
        calls.append({QStringLiteral("messageBox"), box.windowTitle(), box.text(), QString(), QString()});
        QVariant answer = next();
        if (answer.canConvert<BoxAnswer>())
            answer = answer.value<BoxAnswer>()(box);
        QAbstractButton *chosen = nullptr;
        if (answer.userType() == QMetaType::QString) {
            for (QAbstractButton *button : box.buttons()) {
                if (button->text() == answer.toString())
                    chosen = button;
            }
        } else if (answer.isValid()) {
            chosen = box.button(QMessageBox::StandardButton(answer.toInt()));
        }
        if (!chosen)
            chosen = box.escapeButton();
        if (chosen) {
            chosen->click();
            return box.result();
        }
        return -1;
    }

    int execDialog(QDialog &dialog) override
    {
        calls.append({QStringLiteral("dialog"), dialog.windowTitle(), QString(), QString(), QString()});
        const QVariant answer = next();
        if (answer.canConvert<DialogAnswer>())
            return answer.value<DialogAnswer>()(dialog);
        return answer.isValid() ? answer.toInt() : int(QDialog::Rejected);
    }

    QAction *execMenu(QMenu &menu, const QPoint &globalPos) override
    {
        QStringList texts;
        for (QAction *action : menu.actions())
            texts << action->text();
        calls.append({QStringLiteral("menu"), menu.title(), texts.join(QLatin1Char('\n')), QString(), QString()});
        menuPositions.append(globalPos);
        const QVariant answer = next();
        if (answer.canConvert<MenuAnswer>()) {
            QAction *picked = answer.value<MenuAnswer>()(menu);
            if (!picked || !picked->isEnabled())
                return nullptr;
            picked->trigger();
            return picked;
        }
        const QString chosen = answer.toString();
        for (QAction *action : menu.actions()) {
            if (!chosen.isEmpty() && action->text() == chosen && action->isEnabled()) {
                action->trigger();
                return action;
            }
        }
        return nullptr;
    }

    QString getOpenFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter,
                            QString *, QFileDialog::Options) override
    {
        calls.append({QStringLiteral("openFile"), caption, QString(), dir, filter});
        return next().toString();
    }

    QStringList getOpenFileNames(QWidget *, const QString &caption, const QString &dir, const QString &filter,
                                 QString *, QFileDialog::Options) override
    {
        calls.append({QStringLiteral("openFiles"), caption, QString(), dir, filter});
        return next().toStringList();
    }

    QString getSaveFileName(QWidget *, const QString &caption, const QString &dir, const QString &filter,
                            QString *, QFileDialog::Options) override
    {
        calls.append({QStringLiteral("saveFile"), caption, QString(), dir, filter});
        return next().toString();
    }

    QString getExistingDirectory(QWidget *, const QString &caption, const QString &dir,
                                 QFileDialog::Options) override
    {
        calls.append({QStringLiteral("directory"), caption, QString(), dir, QString()});
        return next().toString();
    }

    QColor getColor(const QColor &, QWidget *, const QString &title, QColorDialog::ColorDialogOptions) override
    {
        calls.append({QStringLiteral("color"), title, QString(), QString(), QString()});
        return next().value<QColor>();
    }

private:
    QVariant next() { return answers.isEmpty() ? QVariant() : answers.takeFirst(); }

    static QString iconKind(QMessageBox::Icon icon)
    {
        switch (icon) {
        case QMessageBox::Information: return QStringLiteral("information");
        case QMessageBox::Question: return QStringLiteral("question");
        case QMessageBox::Warning: return QStringLiteral("warning");
        case QMessageBox::Critical: return QStringLiteral("critical");
        default: return QStringLiteral("messageBox");
        }
    }
};

Q_DECLARE_METATYPE(ScriptedModalCalls::DialogAnswer)
Q_DECLARE_METATYPE(ScriptedModalCalls::MenuAnswer)
Q_DECLARE_METATYPE(ScriptedModalCalls::BoxAnswer)
