#pragma once

#include <QList>
#include <QModelIndex>
#include <QObject>

// Stateless helpers that many widgets and models keep as a member: icons by
// file name, the folder path that follows a new project's name, the keyboard
// modifiers held at this moment, and the ancestors of a model index.
class AppHelper : public QObject
{
    Q_OBJECT

public:
    explicit AppHelper(QObject *parent = nullptr);

    QString getIconPathByFilename(const QString &fileName, bool isDraft, bool isUnlisted) const;
    // The folder a new project named `name` goes to while the user types it:
    // inside `path` when that is a folder, else beside it (replacing the
    // previous name), else `path` unchanged. A last part "." or ".." is
    // replaced by the name, never stepped into.
    QString determineNewProjectPath(const QString &name, const QString &path) const;

    bool isCtrlKeyDown() const;
    bool isShiftKeyDown() const;
    bool isAltKeyDown() const;
    bool isMetaKeyDown() const;
    bool isKeypadKeyDown() const;
    bool isGroupSwitchKeyDown() const;
    // The modifier (both modifiers) held and no other.
    bool onlyHasModifier(Qt::KeyboardModifier modifier) const;
    bool onlyHasModifiers(Qt::KeyboardModifier first, Qt::KeyboardModifier second) const;
    bool onlyCtrlDown() const;
    bool onlyCtrlShiftDown() const;

    QModelIndex emptyIndex() const;
    // The ancestors, outermost first, the direct parent last.
    QList<QModelIndex> getParentsOfIndex(const QModelIndex &index) const;
};
