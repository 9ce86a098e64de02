/*
 * Checks the id strings of HeadingContext and how its headings form a tree. An id string needs
 * both a text and a number, so the tests set these in different orders to show when it is made and
 * when it stays as it was. The other tests link parent and child in both directions themselves,
 * then read the nested hash or let the tree go out of scope.
 */
#include "publisher/model/HeadingContext.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QtTest>

class TstHeadingContext : public QObject
{
    Q_OBJECT

private slots:
    void idStr_data();
    void idStr();
    void idNeedsTextAndNumber();
    void textAfterIdKeepsId();
    void keySet();
    void treeIsFreedFromTheTop();
};

void TstHeadingContext::idStr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("words") << "Hello World" << 1 << "hello-world-1";
    // The ampersand becomes a hyphen, the apostrophe and question mark vanish, and the colon is
    // percent-encoded. The capital in "%3A" shows that lower-casing does not reach the escapes.
    QTest::newRow("ampersand and quote") << "Q&A: What's new?" << 2 << "q-a%3A-whats-new-2";
    QTest::newRow("accented") << QString::fromUtf8("Café Menu") << 3 << "caf%C3%A9-menu-3";
    QTest::newRow("leading blanks") << "  Leading" << 4 << "-leading-4";
    QTest::newRow("punctuation") << "50% off!" << 7 << "50%25-off%21-7";
    // The blanks shrink to one hyphen, which is not trimmed, and "-5" follows it, hence two
    // hyphens.
    QTest::newRow("blanks only") << "  " << 5 << "--5";
    QTest::newRow("ampersands only") << "&&&" << 1 << "--1";
    QTest::newRow("double quotes") << "Say \"hi\"" << 9 << "say-hi-9";
}

void TstHeadingContext::idStr()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QFETCH(QString, expected);
    HeadingContext heading;
    heading.setText(text);
    heading.setId(number);
    QCOMPARE(heading.idStr(), expected);
}

void TstHeadingContext::idNeedsTextAndNumber()
{
    HeadingContext heading;
    heading.setId(3);
    QCOMPARE(heading.idStr(), QString());
    heading.setText(QStringLiteral("Later"));
    // The getter tries again once a text is there.
    QCOMPARE(heading.idStr(), QStringLiteral("later-3"));

    // Zero does not count as a number here, so no id is made even though a text is set.
    HeadingContext zero;
    zero.setText(QStringLiteral("Zero"));
    zero.setId(0);
    QCOMPARE(zero.idStr(), QString());
}

void TstHeadingContext::textAfterIdKeepsId()
{
    HeadingContext heading;
    heading.setText(QStringLiteral("First"));
    heading.setId(1);
    // The call to setId has already built "first-1", and a new text alone leaves it as it is. The
    // next setId builds it again from the current text.
    heading.setText(QStringLiteral("Second"));
    QCOMPARE(heading.idStr(), QStringLiteral("first-1"));
    heading.setId(2);
    QCOMPARE(heading.idStr(), QStringLiteral("second-2"));
}

void TstHeadingContext::keySet()
{
    auto top = std::make_shared<HeadingContext>();
    top->setText(QStringLiteral("Top"));
    top->setId(1);
    top->setLevel(1);
    for (int i = 2; i <= 3; ++i) {
        auto child = std::make_shared<HeadingContext>();
        child->setText(QStringLiteral("Child %1").arg(i));
        child->setId(i);
        child->setLevel(2);
        top->addChild(child);
        child->setParent(top);
    }
    const QVariantHash hash = top->toHash();
    QCOMPARE(hash.value("text").toString(), QStringLiteral("Top"));
    QCOMPARE(hash.value("id").toInt(), 1);
    QCOMPARE(hash.value("idStr").toString(), QStringLiteral("top-1"));
    QCOMPARE(hash.value("level").toInt(), 1);
    QVERIFY(hash.value("hasChildren").toBool());
    const QVariantList children = hash.value("children").toList();
    QCOMPARE(children.size(), 2);
    const QVariantHash second = children.at(1).toHash();
    QCOMPARE(second.value("idStr").toString(), QStringLiteral("child-3-3"));
    // On a missing key value() would give an empty list as well, so contains() is needed to show
    // that a leaf has no such entry.
    QVERIFY(!second.contains("children"));
    QCOMPARE(second.value("hasChildren").toBool(), false);
    QVERIFY(!hash.contains("parent"));

    HeadingContext empty;
    const QVariantHash emptyHash = empty.toHash();
    QVERIFY(!emptyHash.contains("text"));
    QCOMPARE(emptyHash.value("idStr").toString(), QString());
    QCOMPARE(emptyHash.value("id").toInt(), -1);
}

void TstHeadingContext::treeIsFreedFromTheTop()
{
    std::weak_ptr<HeadingContext> watchChild;
    {
        auto top = std::make_shared<HeadingContext>();
        auto child = std::make_shared<HeadingContext>();
        top->addChild(child);
        child->setParent(top);
        QCOMPARE(child->parent(), top);
        // A weak pointer does not keep the child alive itself. At the closing brace the child can
        // be freed only if its link to the parent does not own it; two owning links would hold
        // both counts above zero.
        watchChild = child;
    }
    QVERIFY(watchChild.expired());
}

QUILLORY_TEST_MAIN_CORE(TstHeadingContext)
#include "tst_headingcontext.moc"
