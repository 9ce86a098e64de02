#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The preview styles: CSS files that give the HTML preview its typography and
// colours, built in (":/template/html5/styles/") or made by the user (the
// preview-style folder). A style's name is its file name without ".css".
//
// Apart from get(), every operation is static and may run on any thread; the
// preview worker resolves a document's style with stylePathForDocument().
// get() also fills the preview cache with the scripts, CSS includes and
// images that the preview pages load by relative address.
class PreviewStyle : public QObject
{
    Q_OBJECT

public:
    static const QString DEFAULT_STYLE;
    static const QString SYSTEM_STYLE_DIR;

    static PreviewStyle *get();

    static QStringList systemStyles();
    // A user file named like a built-in style is not listed: the built-in one
    // is the style of that name.
    static QStringList customStyles();
    static QString systemStylePath(const QString &name);
    static QString customStylePath(const QString &name);
    static bool isBuiltIn(const QString &name);
    static bool contains(const QString &name);
    // The name itself when such a style exists, else "Github".
    static QString verify(const QString &name);

    // The CSS file the document is shown in: the style chosen for it in its
    // project's database, else the preferred default style. Always an
    // existing file. A document outside any project (empty or missing project
    // folder) has no chosen style, and no project database is opened for it.
    static QString stylePathForDocument(const QString &projectPath, const QString &documentPath);

    static void saveCustomStyleContent(const QString &name, const QString &css);
    static QString newStyleInitialContent();

    static void prepareScripts();
    static void prepareCssIncludes();
    static void prepareStyleImages();

    // True when the text can serve as a style sheet: not empty, and its braces,
    // comments and strings are closed.
    static bool isUsableCss(const QString &css);

private:
    explicit PreviewStyle(QObject *parent);

    static QString existingStylePath(const QString &name);
    static QString usableOrDefault(const QString &path);

    static PreviewStyle *m_instance;
    static QStringList m_systemStyles;
};
