/*
 * Checks a list model whose items hold a text, a value and an icon file, both through its own
 * methods and through the QAbstractItemModel interface. Signal spies record what attached views
 * would be told. They are mostly attached after the items are added, so that their counts cover
 * just the operation under test. Adding a ready-made item appends it even if its value is already
 * there, while the three-argument form looks for the value first and returns the row it finds.
 * Duplicates are therefore set up with the first form.
 */
#include "core/model/CustomListModel.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QSize>
#include <QtTest>

class TstCustomListModel : public QObject
{
    Q_OBJECT

private slots:
    void itemValidity_data();
    void itemValidity();
    void roleNamesAndFlags();
    void dataByRole_data();
    void dataByRole();
    void itemFormAppendsDuplicates();
    void threeArgumentFormDeduplicates();
    void removeByItemValueRemovesEveryMatch();
    void removeByIndexAnnouncesOneRow();
    void clearItems();
    void outsideRowsGiveEmptyValues();
    void setItemTextAnnouncesChange();
    void indexOfItemValueConvertsTypes();
};

// An item needs a text and a valid QVariant; the icon is optional. Zero and an empty string are
// valid values, since a QVariant holding them has a type, unlike the default-made one in the last
// row.
void TstCustomListModel::itemValidity_data()
{
    QTest::addColumn<CustomListItem>("item");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default") << CustomListItem() << false;
    QTest::newRow("text and zero") << CustomListItem("Zero", 0, QString()) << true;
    QTest::newRow("text and empty string") << CustomListItem("Empty", QString(), QString()) << true;
    QTest::newRow("no text") << CustomListItem(QString(), 5, "icon.svg") << false;
    QTest::newRow("invalid value") << CustomListItem("Text", QVariant(), QString()) << false;
}

void TstCustomListModel::itemValidity()
{
    QFETCH(CustomListItem, item);
    QFETCH(bool, valid);
    QCOMPARE(item.isValid(), valid);
}

void TstCustomListModel::roleNamesAndFlags()
{
    CustomListModel model;
    // The numbers follow Qt::UserRole, which is 256. They are written out so that reordering or
    // inserting a role shows up here.
    const QHash<int, QByteArray> expected{{257, "itemText"}, {258, "itemValue"}, {259, "itemIconFile"}};
    QCOMPARE(model.roleNames(), expected);
    QCOMPARE(int(CustomListModel::ItemTextRole), 257);
    QCOMPARE(int(CustomListModel::ItemIconFileRole), 259);

    model.addItem("One", 1, QString());
    // 33 is Qt::ItemIsEnabled (32) plus Qt::ItemIsSelectable (1). The same flags are expected for
    // an invalid index.
    QCOMPARE(int(model.flags(model.index(0, 0))), 33);
    QCOMPARE(int(model.flags(QModelIndex())), 33);
    // Read by name through the meta-object, the way QML does it, rather than by calling count().
    QCOMPARE(model.property("count").toInt(), 1);
}

// The standard display, decoration and tool tip roles all give the item's text. The check state
// gives an invalid variant, and the size hint is the same fixed size whatever the item holds.
void TstCustomListModel::dataByRole_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("text role") << 257 << QVariant("Dark");
    QTest::newRow("value role") << 258 << QVariant(42);
    QTest::newRow("icon role") << 259 << QVariant(":/icons/dark.svg");
    QTest::newRow("display") << int(Qt::DisplayRole) << QVariant("Dark");
    QTest::newRow("decoration") << int(Qt::DecorationRole) << QVariant("Dark");
    QTest::newRow("tool tip") << int(Qt::ToolTipRole) << QVariant("Dark");
    QTest::newRow("check state") << int(Qt::CheckStateRole) << QVariant();
    QTest::newRow("size hint") << int(Qt::SizeHintRole) << QVariant(QSize(10, 20));
}

void TstCustomListModel::dataByRole()
{
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    CustomListModel model;
    // The first row is there to be told apart: a model that ignored the row of the index would
    // answer "Light" or 7.
    model.addItem("Light", 7, QString());
    model.addItem("Dark", 42, ":/icons/dark.svg");
    QCOMPARE(model.data(model.index(1, 0), role), expected);
    // A row past the end is invalid for every role (an index of a longer list
    // stands in for a stale index).
    CustomListModel longer;
    // Three items make row 2 a real index here, while the model under test ends at row 1.
    for (int i = 0; i < 3; ++i)
        longer.addItem(CustomListItem("Item", i, QString()));
    QVERIFY(!model.data(longer.index(2, 0), role).isValid());
}

void TstCustomListModel::itemFormAppendsDuplicates()
{
    CustomListModel model;
    QSignalSpy count(&model, &CustomListModel::countChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QCOMPARE(model.addItem(CustomListItem("First", "same", QString())), 0);
    QCOMPARE(model.addItem(CustomListItem("Second", "same", QString())), 1);
    QCOMPARE(model.count(), 2);
    QCOMPARE(count.count(), 2);
    QCOMPARE(inserted.count(), 2);
    // The arguments of rowsInserted are parent, first and last. The second item was inserted as
    // row 1 alone, so both numbers are 1.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(2).toInt(), 1);
}

void TstCustomListModel::threeArgumentFormDeduplicates()
{
    CustomListModel model;
    model.addItem(CustomListItem("First", "same", "a.svg"));
    model.addItem(CustomListItem("Second", "same", QString()));
    QSignalSpy count(&model, &CustomListModel::countChanged);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Two items hold "same"; the first of them, row 0, is returned. Its text and icon are not
    // overwritten with the new ones, and no signal is sent.
    QCOMPARE(model.addItem("Third", "same", "c.svg"), 0);
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.itemTextOfIndex(0), QStringLiteral("First"));
    QCOMPARE(model.itemIconFileOfIndex(0), QStringLiteral("a.svg"));
    QCOMPARE(count.count(), 0);
    QCOMPARE(changed.count(), 0);

    // An unknown value is appended, so the returned row is the old count, 2.
    QCOMPARE(model.addItem("Other", "different", QString()), 2);
    QCOMPARE(count.count(), 1);
    QCOMPARE(model.getItemByIndex(2).itemValue(), QVariant("different"));
}

void TstCustomListModel::removeByItemValueRemovesEveryMatch()
{
    CustomListModel model;
    // The matches end up in rows 0, 2 and 3. The last two are neighbours, so a loop that stepped
    // past a row after removing one would leave "D" behind.
    model.addItem(CustomListItem("A", "x", QString()));
    model.addItem(CustomListItem("B", "keep", QString()));
    model.addItem(CustomListItem("C", "x", QString()));
    model.addItem(CustomListItem("D", "x", QString()));
    QSignalSpy count(&model, &CustomListModel::countChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

    model.removeByItemValue("x");
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.itemTextOfIndex(0), QStringLiteral("B"));
    // Each match is removed and announced separately: three rows gone, three signals of each kind.
    QCOMPARE(count.count(), 3);
    QCOMPARE(removed.count(), 3);

    // A value that isn't there changes nothing and sends nothing.
    model.removeByItemValue("absent");
    QCOMPARE(count.count(), 3);
}

void TstCustomListModel::removeByIndexAnnouncesOneRow()
{
    CustomListModel model;
    model.addItem("A", 1, QString());
    model.addItem("B", 2, QString());
    model.addItem("C", 3, QString());
    QSignalSpy count(&model, &CustomListModel::countChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeByIndex(1);
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.itemTextOfIndex(1), QStringLiteral("C"));
    QCOMPARE(count.count(), 1);
    QCOMPARE(removed.count(), 1);
    // First and last removed row are both 1. "C" has moved up into that row.
    QCOMPARE(removed.at(0).at(1).toInt(), 1);
    QCOMPARE(removed.at(0).at(2).toInt(), 1);
}

void TstCustomListModel::clearItems()
{
    CustomListModel model;
    QSignalSpy count(&model, &CustomListModel::countChanged);
    QSignalSpy aboutToRemove(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    // An empty list has no rows to announce: the range would run from 0 to -1. Clearing it must
    // therefore stay silent.
    model.clearItems();
    QCOMPARE(count.count(), 0);
    QCOMPARE(aboutToRemove.count(), 0);

    model.addItem("A", 1, QString());
    model.addItem("B", 2, QString());
    model.addItem("C", 3, QString());
    // Drops the three signals caused by adding the items. The other spy needs no reset, as adding
    // removes no rows.
    count.clear();
    model.clearItems();
    QCOMPARE(model.count(), 0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(count.count(), 1);
    // Unlike removal by value, clearing announces all rows at once, as the range 0 to 2.
    QCOMPARE(aboutToRemove.count(), 1);
    QCOMPARE(aboutToRemove.at(0).at(1).toInt(), 0);
    QCOMPARE(aboutToRemove.at(0).at(2).toInt(), 2);
}

void TstCustomListModel::outsideRowsGiveEmptyValues()
{
    CustomListModel model;
    model.addItem("A", 1, "a.svg");
    model.addItem("B", 2, "b.svg");
    // Outside the list the value is an empty string in a valid QVariant, so isValid() can't be
    // used to detect a bad row. Row 2, directly after the last item, is treated like -1.
    const QVariant value = model.itemValueOfIndex(-1);
    QVERIFY(value.isValid());
    QCOMPARE(value.userType(), int(QMetaType::QString));
    QCOMPARE(value.toString(), QString());
    QCOMPARE(model.itemValueOfIndex(2).userType(), int(QMetaType::QString));
    QCOMPARE(model.itemTextOfIndex(5), QString());
    QCOMPARE(model.itemIconFileOfIndex(-1), QString());
    QCOMPARE(model.itemValueOfIndex(1), QVariant(2));
}

void TstCustomListModel::setItemTextAnnouncesChange()
{
    CustomListModel model;
    model.addItem("A", 1, QString());
    model.addItem("B", 2, QString());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy count(&model, &CustomListModel::countChanged);

    model.setItemText(1, "Renamed");
    QCOMPARE(model.itemTextOfIndex(1), QStringLiteral("Renamed"));
    QCOMPARE(changed.count(), 1);
    // The same index as top left and bottom right limits the change to one row. The empty list of
    // roles tells views that any role may have changed.
    const QModelIndex topLeft = changed.at(0).at(0).value<QModelIndex>();
    QCOMPARE(topLeft.row(), 1);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>(), topLeft);
    QVERIFY(changed.at(0).at(2).value<QVector<int>>().isEmpty());

    // Row 2 is one past the end: no text is set and no signal sent.
    model.setItemText(2, "Nowhere");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(count.count(), 0);
}

void TstCustomListModel::indexOfItemValueConvertsTypes()
{
    CustomListModel model;
    model.addItem("Ten", 10, QString());
    model.addItem("Text", "ten", QString());
    // Values are compared across types, so the number 10 and the text "10" both find row 0. Text
    // that is no number finds just its equal, and -1 means no match.
    QCOMPARE(model.indexOfItemValue(10), 0);
    QCOMPARE(model.indexOfItemValue(QStringLiteral("10")), 0);
    QCOMPARE(model.indexOfItemValue(QStringLiteral("ten")), 1);
    QCOMPARE(model.indexOfItemValue(11), -1);
    // The three-argument form finds the number through its text as well.
    QCOMPARE(model.addItem("Again", "10", QString()), 0);
}

QUILLORY_TEST_MAIN_CORE(TstCustomListModel)
#include "tst_customlistmodel.moc"
