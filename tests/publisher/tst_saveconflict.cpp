// When a designer save that names its start value counts as stale: texts as
// a page shows them, pictures and lists as they are stored.

#include "support/TestEnvironment.h"
#include "publisher/server/SaveConflict.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

// Pins down when a save from a page may replace the value now stored, and what the refusal says
// when it may not. Single values go through isUnchanged, whole records through changedNames, and
// maySave also lets a save through when the stored value already equals the one being saved. Each
// function ending in _data fills a table, and Qt Test runs the function of the same name once per
// row, fetching the columns by name. The test functions share no state, so their order does not
// matter.
class TstSaveConflict : public QObject
{
    Q_OBJECT

private slots:
    void startValues_data();
    void startValues();
    void refusalNamesTheConflict();
    void earlierSavesOfThePage();
    void changedValuesOfARecord_data();
    void changedValuesOfARecord();
    void theSameValueStoredElsewhere_data();
    void theSameValueStoredElsewhere();
    void recordStoredElsewhereAsSaved();
};

void TstSaveConflict::startValues_data()
{
    // Both sides are QJsonValue because a stored value may be a text, an object, an array, a
    // number, null or missing. A row's entries must have exactly the column's type, which is why
    // pictures and lists are wrapped in QJsonValue below.
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QJsonValue>("start");
    QTest::addColumn<bool>("unchanged");

    const auto text = [](const char *utf8) { return QJsonValue(QString::fromUtf8(utf8)); };
    // Undefined is what QJsonObject::value returns for an absent key, while null is a value that
    // is really there. Against a text, both count as the empty text.
    const QJsonValue nothing(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    QTest::newRow("same text") << text("Hello world") << text("Hello world") << true;
    QTest::newRow("other text") << text("Hello world") << text("Hello there") << false;
    QTest::newRow("other letter case") << text("Hello world") << text("hello world") << false;
    QTest::newRow("one more character") << text("Hello world") << text("Hello world!") << false;
    // From here on, a run of white space counts as one blank and blanks at the ends count for
    // nothing, on either side: "\n  Hello   world  " and "Hello world" compare equal.
    QTest::newRow("line break between words") << text("Hello\nworld") << text("Hello world") << true;
    QTest::newRow("CR LF and tabs") << text("Hello\r\n\t world") << text("Hello world") << true;
    QTest::newRow("blanks at the ends") << text("  Hello world \n") << text("Hello world") << true;
    QTest::newRow("start with its own white space") << text("Hello world") << text("\n  Hello   world  ") << true;
    QTest::newRow("no-break space") << text("Hello\u00a0world") << text("Hello world") << true;
    QTest::newRow("ideographic space") << text("東京\u3000の庭") << text("東京 の庭") << true;
    QTest::newRow("line separator") << text("a\u2028b") << text("a b") << true;
    // White space is folded to one blank, not removed, so "Hel lo" keeps its blank and differs
    // from "Hello".
    QTest::newRow("white space inside a word counts") << text("Hel lo") << text("Hello") << false;
    QTest::newRow("emoji") << text("Garden 🌱🌻") << text("Garden 🌱🌻") << true;
    QTest::newRow("other emoji") << text("Garden 🌱") << text("Garden 🌻") << false;
    QTest::newRow("nothing stored, started empty") << nothing << text("") << true;
    // The start value of two blanks folds to the empty text, which is what null counts as.
    QTest::newRow("null stored, started empty") << null << text("  ") << true;
    QTest::newRow("nothing stored, started from a text") << nothing << text("x") << false;
    QTest::newRow("text stored, started from nothing") << text("x") << null << false;
    QTest::newRow("empty text stored, started from null") << text("") << null << true;

    const QJsonObject picture{{QStringLiteral("imageUrl"), QStringLiteral("images/a.png")},
                              {QStringLiteral("imageAltText"), QStringLiteral("A")}};
    QJsonObject otherAlt = picture;
    // Only a trailing blank differs. Texts inside a picture are compared exactly as stored, so the
    // folding used for plain texts must not reach into objects.
    otherAlt.insert(QStringLiteral("imageAltText"), QStringLiteral("A "));
    QTest::newRow("same picture") << QJsonValue(picture) << QJsonValue(picture) << true;
    QTest::newRow("picture with another description") << QJsonValue(picture) << QJsonValue(otherAlt) << false;
    QTest::newRow("picture stored, started from nothing") << QJsonValue(picture) << null << false;
    // A missing value equals an empty text but not a picture, so the leniency for nothing stored
    // ends at texts.
    QTest::newRow("nothing stored, started from a picture") << nothing << QJsonValue(picture) << false;
    QTest::newRow("picture against its address as text") << QJsonValue(picture) << text("images/a.png") << false;
    const QJsonArray links{QJsonObject{{QStringLiteral("linkText"), QStringLiteral("Home")}}};
    QTest::newRow("same list") << QJsonValue(links) << QJsonValue(links) << true;
    QTest::newRow("other list") << QJsonValue(links) << QJsonValue(QJsonArray()) << false;
    // The types have to agree as well: the number 2 is not converted to "2" before comparing.
    QTest::newRow("number against its text") << QJsonValue(2) << text("2") << false;
}

void TstSaveConflict::startValues()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QJsonValue, start);
    QFETCH(bool, unchanged);
    QCOMPARE(SaveConflict::isUnchanged(stored, start), unchanged);
}

void TstSaveConflict::refusalNamesTheConflict()
{
    const QJsonObject answer = SaveConflict::refusal(QStringLiteral("heroTitle"), QJsonValue(QStringLiteral("Theirs")));
    QVERIFY(answer.value(QStringLiteral("error")).toString().startsWith(QStringLiteral("conflict: \"heroTitle\"")));
    // The search is case-sensitive, so only the capitalised word is ruled out of the message.
    QVERIFY(!answer.value(QStringLiteral("error")).toString().contains(QStringLiteral("Saved")));
    QCOMPARE(answer.value(QStringLiteral("conflict")), QJsonValue(true));
    QCOMPARE(answer.value(QStringLiteral("storedValue")), QJsonValue(QStringLiteral("Theirs")));
    // Nothing stored is answered as null: a JSON object holds no undefined.
    QCOMPARE(SaveConflict::refusal(QStringLiteral("x"), QJsonValue(QJsonValue::Undefined)).value(QStringLiteral("storedValue")),
             QJsonValue(QJsonValue::Null));
}

void TstSaveConflict::earlierSavesOfThePage()
{
    const QJsonValue start(QStringLiteral("Start"));
    // The page began with "Start" and has since saved "Typed" and then "Typed on". Finding any of
    // these three stored means nobody else has changed the value.
    const QJsonArray earlier{QStringLiteral("Typed"), QStringLiteral("Typed on")};
    QVERIFY(SaveConflict::isUnchanged(QJsonValue(QStringLiteral("Start")), start, earlier));
    QVERIFY(SaveConflict::isUnchanged(QJsonValue(QStringLiteral("Typed on")), start, earlier));
    // Earlier saves are matched with the same white space folding as the start value.
    QVERIFY(SaveConflict::isUnchanged(QJsonValue(QStringLiteral(" Typed\n")), start, earlier));
    QVERIFY(!SaveConflict::isUnchanged(QJsonValue(QStringLiteral("Theirs")), start, earlier));
    // The same stored text without the list of earlier saves is a conflict, which shows that the
    // list is what let it through above.
    QVERIFY(!SaveConflict::isUnchanged(QJsonValue(QStringLiteral("Typed")), start, QJsonArray()));
}

void TstSaveConflict::changedValuesOfARecord_data()
{
    QTest::addColumn<QJsonObject>("stored");
    QTest::addColumn<QJsonObject>("start");
    QTest::addColumn<QStringList>("changed");
    const QJsonObject settings{{QStringLiteral("codeBeforeBodyEnd"), QStringLiteral("<script>a()</script>")},
                               {QStringLiteral("defaultAuthorAvatar"), QStringLiteral("images/me.png")}};
    QJsonObject otherCode = settings;
    otherCode.insert(QStringLiteral("codeBeforeBodyEnd"), QStringLiteral("<script>b()</script>"));
    QJsonObject bothOther = otherCode;
    // An emptied avatar differs from "images/me.png", so clearing a field counts as a change.
    bothOther.insert(QStringLiteral("defaultAuthorAvatar"), QString());
    QJsonObject withoutAvatar = settings;
    withoutAvatar.remove(QStringLiteral("defaultAuthorAvatar"));
    QJsonObject emptyAvatar = settings;
    emptyAvatar.insert(QStringLiteral("defaultAuthorAvatar"), QString());
    QTest::newRow("the same") << settings << settings << QStringList();
    QTest::newRow("one value changed") << otherCode << settings << QStringList{QStringLiteral("codeBeforeBodyEnd")};
    QTest::newRow("two changed, both named, sorted")
        << bothOther << settings << QStringList{QStringLiteral("codeBeforeBodyEnd"), QStringLiteral("defaultAuthorAvatar")};
    // The avatar is in the stored record but not in the start record. Comparing only the names
    // known at the start would miss it.
    QTest::newRow("a field added meanwhile") << settings << withoutAvatar
                                             << QStringList{QStringLiteral("defaultAuthorAvatar")};
    QTest::newRow("missing and empty are alike") << emptyAvatar << withoutAvatar << QStringList();
    QTest::newRow("nothing on either side") << QJsonObject() << QJsonObject() << QStringList();
}

void TstSaveConflict::changedValuesOfARecord()
{
    QFETCH(QJsonObject, stored);
    QFETCH(QJsonObject, start);
    QFETCH(QStringList, changed);
    QCOMPARE(SaveConflict::changedNames(stored, start), changed);
    // Only the row with two changed names gets here. The expected message spells out those names,
    // so a new row with two or more other names would fail this check.
    if (changed.size() > 1) {
        const QString error = SaveConflict::refusal(changed, stored).value(QStringLiteral("error")).toString();
        QVERIFY2(error.startsWith(QStringLiteral("conflict: \"codeBeforeBodyEnd\", \"defaultAuthorAvatar\" were changed")),
                 qPrintable(error));
    }
}

void TstSaveConflict::theSameValueStoredElsewhere_data()
{
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QJsonValue>("start");
    QTest::addColumn<QJsonValue>("saved");
    QTest::addColumn<bool>("maySave");
    const auto text = [](const char *utf8) { return QJsonValue(QString::fromUtf8(utf8)); };
    const QJsonValue picture(QJsonObject{{QStringLiteral("imageUrl"), QStringLiteral("images/a.png")},
                                         {QStringLiteral("imageAltText"), QStringLiteral("A")}});
    const QJsonValue otherPicture(QJsonObject{{QStringLiteral("imageUrl"), QStringLiteral("images/b.png")},
                                              {QStringLiteral("imageAltText"), QStringLiteral("A")}});
    QTest::newRow("unchanged") << text("Start") << text("Start") << text("Mine") << true;
    QTest::newRow("changed elsewhere to another text") << text("Theirs") << text("Start") << text("Mine") << false;
    // Someone else changed "Start" to "Mine", but the save writes "Mine" too, so nothing of theirs
    // would be lost.
    QTest::newRow("changed elsewhere to this very text") << text("Mine") << text("Start") << text("Mine") << true;
    QTest::newRow("changed elsewhere to this text with other blanks")
        << text(" Mine\n") << text("Start") << text("Mine") << true;
    QTest::newRow("changed elsewhere to this text in other letter case")
        << text("mine") << text("Start") << text("Mine") << false;
    QTest::newRow("picture stored elsewhere as saved") << otherPicture << picture << otherPicture << true;
    // The page saves picture a, its own start value, while b is now stored. Saving would undo the
    // other change, so it is refused.
    QTest::newRow("picture stored elsewhere, another one saved") << otherPicture << picture << picture << false;
}

void TstSaveConflict::theSameValueStoredElsewhere()
{
    QFETCH(QJsonValue, stored);
    QFETCH(QJsonValue, start);
    QFETCH(QJsonValue, saved);
    QFETCH(bool, maySave);
    // The table's answer holds with no earlier saves given. The check after it lists the stored
    // value as an earlier save, so even the rows refused here must pass there; its saved text
    // "Other" matches no stored value in the table.
    QCOMPARE(SaveConflict::maySave(stored, start, saved), maySave);
    // An earlier save of the page counts as before.
    QVERIFY(SaveConflict::maySave(stored, start, QJsonValue(QStringLiteral("Other")), QJsonArray{stored}));
}

void TstSaveConflict::recordStoredElsewhereAsSaved()
{
    const QJsonObject start{{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b"), QStringLiteral("1")}};
    const QJsonObject stored{{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("b"), QStringLiteral("3")}};
    const QJsonObject saved{{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("b"), QStringLiteral("4")}};
    // Field a went from "1" to "2" elsewhere and is saved as "2", so it is no conflict. Field b is
    // stored as "3" but saved as "4", so it alone is named.
    QCOMPARE(SaveConflict::changedNames(stored, start, saved), QStringList{QStringLiteral("b")});
    QCOMPARE(SaveConflict::changedNames(stored, start, stored), QStringList());
    // Saving the start values would put both fields back to "1", so both are named. The extra
    // parentheses keep the macro from splitting its arguments at the comma inside the braces.
    QCOMPARE(SaveConflict::changedNames(stored, start, start), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc file has to be included here too;
// without it the class's meta-object code would be missing at link time.
QUILLORY_TEST_MAIN_CORE(TstSaveConflict)
#include "tst_saveconflict.moc"
