/*
 * Answers small questions from its arguments, the file system and Qt's current keyboard state,
 * storing nothing between calls. The modifier tests rest on two file-local functions: held() asks
 * about one key, while onlyThese() compares the whole set, which is how the "only" methods refuse
 * extra keys.
 */
#include "app/helpers/AppHelper.h"

#include "app/projects/ProjectNodeItem.h"
#include "core/files/ProjectNodeType.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

// onlyThese() looks at nothing but this list, so a modifier left out of it could be held
// unnoticed.
const Qt::KeyboardModifier MODIFIERS[] = {
    Qt::NoModifier,   Qt::ShiftModifier,  Qt::ControlModifier,    Qt::AltModifier,
    Qt::MetaModifier, Qt::KeypadModifier, Qt::GroupSwitchModifier,
};

bool held(Qt::KeyboardModifier modifier)
{
    return QGuiApplication::keyboardModifiers().testFlag(modifier);
}

// Compares in both directions: with Ctrl and Shift wanted, Ctrl alone fails at Shift, and Ctrl,
// Shift and Alt together fail at Alt.
bool onlyThese(Qt::KeyboardModifiers wanted)
{
    const Qt::KeyboardModifiers now = QGuiApplication::keyboardModifiers();
    for (Qt::KeyboardModifier modifier : MODIFIERS) {
        if (modifier == Qt::NoModifier)
            continue;
        if (now.testFlag(modifier) != wanted.testFlag(modifier))
            return false;
    }
    return true;
}

} // namespace

AppHelper::AppHelper(QObject *parent)
    : QObject(parent)
{
}

QString AppHelper::getIconPathByFilename(const QString &fileName, bool isDraft, bool isUnlisted) const
{
    return ProjectNodeItem::getIconPathByNodeType(ProjectNodeType::getTypeByFileName(fileName), false,
                                                  isDraft, isUnlisted);
}

QString AppHelper::determineNewProjectPath(const QString &name, const QString &path) const
{
    const QFileInfo info(path);
    // A name typed so far of "." or ".." names a folder that exists, but not
    // one to put the project into: the next name replaces it, as it replaces
    // any other name that is not a folder yet.
    const QString last = info.fileName();
    if (last == QLatin1String(".") || last == QLatin1String("..")) {
        // Cut from the text rather than resolved: "/docs/.." leaves "/docs/", so the name Book
        // gives "/docs/Book".
        const QString before = path.left(path.size() - last.size());
        if (!before.isEmpty())
            return QDir(before).filePath(name);
    }
    if (info.isDir())
        return QDir(path).filePath(name);
    // While "/docs/Book" does not exist yet, typing Books turns it into "/docs/Books". An empty
    // path, or one whose parent is not a folder, is returned as it came.
    const QFileInfo parent(info.absolutePath());
    if (!path.isEmpty() && parent.isDir())
        return QDir(parent.absoluteFilePath()).filePath(name);
    return path;
}

bool AppHelper::isCtrlKeyDown() const { return held(Qt::ControlModifier); }
bool AppHelper::isShiftKeyDown() const { return held(Qt::ShiftModifier); }
bool AppHelper::isAltKeyDown() const { return held(Qt::AltModifier); }
bool AppHelper::isMetaKeyDown() const { return held(Qt::MetaModifier); }
bool AppHelper::isKeypadKeyDown() const { return held(Qt::KeypadModifier); }
bool AppHelper::isGroupSwitchKeyDown() const { return held(Qt::GroupSwitchModifier); }

bool AppHelper::onlyHasModifier(Qt::KeyboardModifier modifier) const
{
    return held(modifier) && onlyThese(modifier);
}

bool AppHelper::onlyHasModifiers(Qt::KeyboardModifier first, Qt::KeyboardModifier second) const
{
    return held(first) && held(second) && onlyThese(Qt::KeyboardModifiers(first) | second);
}

bool AppHelper::onlyCtrlDown() const
{
    return onlyHasModifier(Qt::ControlModifier);
}

bool AppHelper::onlyCtrlShiftDown() const
{
    return onlyHasModifiers(Qt::ControlModifier, Qt::ShiftModifier);
}

QModelIndex AppHelper::emptyIndex() const
{
    return QModelIndex();
}

QList<QModelIndex> AppHelper::getParentsOfIndex(const QModelIndex &index) const
{
    QList<QModelIndex> parents;
    if (!index.model())
        return parents;
    // Climbs until it meets the invalid parent of a top-level item. Prepending turns the climb
    // around: for C inside B inside A the list is A, B.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        parents.prepend(parent);
    return parents;
}
