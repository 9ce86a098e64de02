/*
 * Checks how project paths become page addresses, PDF names and folder paths. In the table tests a
 * _data slot fills rows, and its partner slot fetches them and compares one static converter call
 * with the expected text. The last test instead draws random paths and checks the converter
 * against a second statement of the rule, ruleName and ruleFolderPath. That statement itself calls
 * replaceSpecialCharacters, so only the literal rows pin down what that method does. A change to
 * the naming rule has to be made in the rows and in the helpers alike.
 */
#include "publisher/site/FileNameConverter.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QtTest>

#include <random>

// Qt Test runs each private slot and finds its rows by name alone, in the slot with _data added.
// Renaming one of a pair without the other leaves QFETCH with no data.
class TstFileNameConverter : public QObject
{
    Q_OBJECT

private slots:
    void toHtmlFileName_data();
    void toHtmlFileName();
    void toPdfFileName_data();
    void toPdfFileName();
    void replaceSpecialCharacters_data();
    void replaceSpecialCharacters();
    void normaliseDirPath_data();
    void normaliseDirPath();
    void toOutputFolderPath_data();
    void toOutputFolderPath();
    void generatedPathsFollowTheNameRule();
};

namespace {
// A folder's or page's name on the site, by the rule from its parts: no "#"
// or "%", then the special characters, blanks and case of
// replaceSpecialCharacters.
QString ruleName(QString name)
{
    // Both signs go before the call below, so their hyphens are merged and stripped with the
    // others: "C# 100%" becomes "C- 100-" and then "c-100".
    name.replace(QLatin1Char('#'), QLatin1Char('-'));
    name.replace(QLatin1Char('%'), QLatin1Char('-'));
    return FileNameConverter::replaceSpecialCharacters(name, true, false, true, QLatin1Char('-'));
}

// Works part by part, so characters at the inner end of a folder go too: "Why?/Sub?" gives
// "why/sub", not "why-/sub".
QString ruleFolderPath(const QString &path)
{
    // The split keeps empty parts and the loop skips them, so a leading or doubled slash survives
    // the join.
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            continue;
        const QString name = ruleName(part);
        // A part that the rule empties, or turns into a step, becomes a hyphen. Otherwise " .."
        // would be trimmed to ".." and lead out of its parent folder.
        part = name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ? QStringLiteral("-") : name;
    }
    return parts.join(QLatin1Char('/'));
}
} // namespace

void TstFileNameConverter::toHtmlFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("folder and blanks") << "Guides/Getting Started.md" << "guides/getting-started.html";
    QTest::newRow("special characters") << "Q&A: Round 1?.md" << "q&a-round-1.html";
    QTest::newRow("longer suffix") << "notes.mdown" << "notes.html";
    QTest::newRow("markdown suffix") << "a.markdown" << "a.html";
    // Only the final suffix is a document extension; inner dots become hyphens.
    QTest::newRow("inner text") << "my.textbook.md" << "my-textbook.html";
    // Dots stay in folder names but not in page names, so "1.2" survives while "2.0" becomes
    // "2-0".
    QTest::newRow("dotted folder") << "Release 1.2/Notes 2.0.md" << "release-1.2/notes-2-0.html";
    QTest::newRow("folder") << "Guides" << "guides.html";
    QTest::newRow("non-ascii") << QString::fromUtf8("Über Uns.md") << QString::fromUtf8("über-uns.html");
    QTest::newRow("cjk") << QString::fromUtf8("日记/第一 篇.md") << QString::fromUtf8("日记/第一-篇.html");
    QTest::newRow("rich text") << "Letters/Dear Ann.rtxt" << "letters/dear-ann.html";
    QTest::newRow("empty") << "" << "";
    // A page address must not hold a fragment mark or a percent escape.
    QTest::newRow("number sign") << "C# Notes.md" << "c-notes.html";
    QTest::newRow("percent sign") << "100% Done.md" << "100-done.html";
    QTest::newRow("escape-like name") << "Tips #2/50%25 off.md" << "tips-2/50-25-off.html";
    // Folders follow the folder rule, the same for pages, lists and resources.
    QTest::newRow("folder ending in a special character") << "Why?/Post.md" << "why/post.html";
    QTest::newRow("special characters at both ends of folders") << "?A?/ B /c.md" << "a/b/c.html";
    QTest::newRow("folder named like a document") << "Notes.md/a.md" << "notes.md/a.html";
    QTest::newRow("link up and across") << "../Why?/Sub?/x.md" << "../why/sub/x.html";
    // Nothing is left of "?", so a hyphen stands in and the page does not end up as "q/.html".
    QTest::newRow("name of special characters only") << "Q/?.md" << "q/-.html";
}

void TstFileNameConverter::toHtmlFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameConverter::toHtmlFileName(path), expected);
}

void TstFileNameConverter::toPdfFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Report.md" << "report.pdf";
    // The ".PDF" left once ".md" is gone is dropped as well, which avoids "report.pdf.pdf".
    QTest::newRow("no second extension") << "Report.PDF.md" << "report.pdf";
    QTest::newRow("dots stay") << "v1.2 Notes.md" << "v1.2-notes.pdf";
    QTest::newRow("empty") << "" << "";
}

void TstFileNameConverter::toPdfFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameConverter::toPdfFileName(path), expected);
}

void TstFileNameConverter::replaceSpecialCharacters_data()
{
    QTest::addColumn<QString>("text");
    // True picks the flags that ruleName uses; false picks a call that keeps case, replaces
    // slashes too and writes underscores.
    QTest::addColumn<bool>("site");
    QTest::addColumn<QString>("expected");
    QTest::newRow("site hyphen runs") << "--draft--" << true << "draft";
    QTest::newRow("site keeps slashes") << "A B/C*D" << true << "a-b/c-d";
    QTest::newRow("dialog keeps blank and case") << "a/b: c" << false << "a_b_ c";
    QTest::newRow("dialog leading blanks") << "  Notes" << false << " Notes";
    QTest::newRow("dialog tab and newline") << "x\t\ny" << false << "x y";
    // One replacement character goes from each end and underscore runs are not merged, so one of
    // the two stays. Hyphen runs are merged, which is why "--draft--" loses them all.
    QTest::newRow("only one end char removed") << "__a__" << false << "_a_";
    QTest::newRow("site blanks and specials join hyphen runs") << " A -\t?B- " << true << "a-b";
    QTest::newRow("dialog hyphen runs and specials") << "a--b??c" << false << "a-b__c";
}

void TstFileNameConverter::replaceSpecialCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, site);
    QFETCH(QString, expected);
    const QString result = site ? FileNameConverter::replaceSpecialCharacters(text, true, false, true, QLatin1Char('-'))
                                : FileNameConverter::replaceSpecialCharacters(text, false, true, false, QLatin1Char('_'));
    QCOMPARE(result, expected);
}

void TstFileNameConverter::normaliseDirPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The part after the last slash is the file's own name and keeps its case, blanks and even
    // "#"; the rule applies to the folders before it.
    QTest::newRow("folder normalised") << "Images Folder/My Photo.PNG" << "images-folder/My Photo.PNG";
    QTest::newRow("no folder") << "photo.png" << "photo.png";
    QTest::newRow("extension kept in folder") << "Notes.md/a.png" << "notes.md/a.png";
    QTest::newRow("leading slash") << "/a.png" << "/a.png";
    QTest::newRow("number and percent in folder") << "C# 100%/Pic #1.png" << "c-100/Pic #1.png";
    QTest::newRow("each folder on its own") << "Why?/Sub?/p.png" << "why/sub/p.png";
}

void TstFileNameConverter::normaliseDirPath()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(FileNameConverter::normaliseDirPath(path), expected);
}

void TstFileNameConverter::toOutputFolderPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Guides" << "guides";
    QTest::newRow("trailing question mark") << "Why?" << "why";
    QTest::newRow("document suffix stays") << "Notes.md" << "notes.md";
    QTest::newRow("dots stay") << "Release 1.2" << "release-1.2";
    QTest::newRow("nested") << "A?/B? C/D" << "a/b-c/d";
    QTest::newRow("steps kept") << "../Guides/./X" << "../guides/./x";
    QTest::newRow("only special characters") << "?" << "-";
    QTest::newRow("dots after blanks") << " .." << "-";
    QTest::newRow("hyphen") << "-" << "-";
}

void TstFileNameConverter::toOutputFolderPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(FileNameConverter::toOutputFolderPath(folder), expected);
}

// Paths drawn mostly from names that already are site names, and names a
// character away from one, follow the rule part by part.
void TstFileNameConverter::generatedPathsFollowTheNameRule()
{
    // A failure prints the seed, so the same paths can be drawn again. This holds within one
    // standard library, since the standard fixes mt19937 but not how the distributions map its
    // output.
    const quint32 seed = quint32(TestEnvironment::intFromEnvironment("QUILLORY_NAME_RULE_SEED", 20261226));
    std::mt19937 random(seed);
    // The order matters: the loop favours the first seven pieces, and its 6 and 7 are tied to that
    // count.
    const QStringList pieces{QStringLiteral("a"), QStringLiteral("note"), QStringLiteral("0"), QStringLiteral("-"),
                             QStringLiteral("."), QStringLiteral("_"), QStringLiteral("/"), QStringLiteral("A"),
                             QStringLiteral(" "), QStringLiteral("#"), QStringLiteral("%"), QStringLiteral("?"),
                             QStringLiteral("é"), QStringLiteral("\t"), QStringLiteral(".."), QStringLiteral("~")};
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> piece(0, pieces.size() - 1);
    std::uniform_int_distribution<int> common(0, 6);
    for (int n = 0; n < 20000; ++n) {
        QString path;
        for (int i = length(random); i > 0; --i) {
            // For even n, an index above 6 is mapped back six times out of seven: 9 gives 9 % 7 =
            // 2, the piece "0". Odd n draws evenly from all sixteen. The extra draw is made only
            // after the other two conditions hold, so moving it forward changes the paths a seed
            // gives.
            const int p = piece(random);
            // Most pieces are those of names already on the site.
            path += n % 2 == 0 && p > 6 && common(random) > 0 ? pieces.at(p % 7) : pieces.at(p);
        }
        const QString folders = FileNameConverter::toOutputFolderPath(path);
        // The three-argument arg() fills its markers in one pass, so a percent sign inside a
        // generated path is not taken for a marker.
        if (folders != ruleFolderPath(path))
            QFAIL(qPrintable(QStringLiteral("seed %1: folders of \"%2\" are \"%3\", not \"%4\"")
                                 .arg(seed)
                                 .arg(path, folders, ruleFolderPath(path))));
        // Without a slash this is -1: mid(0) then takes the whole path as the page, and left(0)
        // below adds no folder.
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        QString page = ruleName(path.mid(slash + 1));
        // Done after the rule has run, so a hyphen made from a dot is neither merged with a
        // neighbour nor stripped from an end.
        page.replace(QLatin1Char('.'), QLatin1Char('-'));
        if (page.isEmpty())
            page = QStringLiteral("-");
        const QString expected = (slash > 0 ? ruleFolderPath(path.left(slash)) + QLatin1Char('/') : path.left(slash + 1))
            + page + QStringLiteral(".html");
        const QString html = FileNameConverter::toHtmlFileName(path + QStringLiteral(".md"));
        // For an empty path the converter is given a bare ".md", so only the folder check above
        // counts.
        if (!path.isEmpty() && html != expected)
            QFAIL(qPrintable(QStringLiteral("seed %1: page of \"%2\" is \"%3\", not \"%4\"")
                                 .arg(seed)
                                 .arg(path, html, expected)));
    }
}

QUILLORY_TEST_MAIN_CORE(TstFileNameConverter)
#include "tst_filenameconverter.moc"
