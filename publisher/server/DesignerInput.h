#pragma once

#include <QString>

// Checks of what the in-page designer sends: names, paths and addresses that
// end up in the project database and in the served pages. Each check is a
// pure function so that every handler applies the same rule.
class DesignerInput
{
public:
    // A data name as blocks write it in "data-name": a letter, then letters,
    // digits, "_" or "-", at most 128 characters.
    static bool isDataName(const QString &name);

    // The absolute path of a project file or folder named by a page
    // ("sourceFile": relative to the project folder, or absolute inside it).
    // Empty when the path is empty, holds a NUL byte or a backslash, leaves the
    // project folder (also through a symbolic link), or lies in the project's
    // database or output folder.
    static QString projectPath(const QString &projectFolder, const QString &outputFolder, const QString &sourceFile);

    // An image address a page may show: empty, "none", an http(s) address, a
    // "data:image/" address, or a path relative to the page or the site root
    // that does not climb above the site root. Anything else ("javascript:",
    // "file:", "../../x", a backslash) is refused. The one tag it may hold is
    // "{{outputRootRelativeToCurrent}}" at its start, followed by "/" or
    // nothing (the rest is then read below the site root): pages render
    // addresses as templates, where any other tag could make another address.
    static bool isImageAddress(const QString &address);

    // A link address a page may hold: empty, an "http:", "https:" or
    // "mailto:" address, a "#" anchor, or a path relative to the page or the
    // site root. Anything else ("javascript:", "data:", "//other.host/", a
    // backslash or a control character) is refused; tags as for pictures.
    static bool isLinkAddress(const QString &address);

    // Whether a value stored under the name holds only addresses a page may
    // show, wherever in it they are: every value named "linkUrl" must be a
    // link address, every one named "imageUrl" or "videoUrl" an image
    // address, at any depth of maps and lists, the name the value itself is
    // stored under included (a plain text stored as "linkUrl" is a link: a
    // link of a block without an address of its own takes it).
    static bool hasSafeAddresses(const QString &name, const QVariant &value);

    // The value with every address that hasSafeAddresses refuses made empty;
    // everything else, and the kind of each map, is kept.
    static QVariant withSafeAddresses(const QString &name, const QVariant &value);

    // A selector of an element inside a block, appended to the block's class
    // in the page's style element: empty, or made only of the characters of
    // plain class, id, attribute-free descendant and pseudo-class selectors, so
    // it can neither close the rule nor the style element.
    static bool isCssSelector(const QString &selector);

    // A style value that stays inside its declaration (no ";", braces, "<",
    // quotes, backslashes or line breaks).
    static bool isCssValue(const QString &value);

    // A CSS colour: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb()/rgba()/
    // hsl()/hsla() with comma-separated numbers, or a colour name.
    static bool isCssColor(const QString &value);

    // The file name of a block of the block library ("_block_*.html", not a
    // preview) that exists there.
    static bool isLibraryBlockName(const QString &blockName);
};
