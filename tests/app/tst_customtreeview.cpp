#include "support/TestEnvironment.h"
#include "app/widgets/CustomTreeView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

namespace {
// Exposes the drag label and lets a test choose the drag text.
class LabelledTreeView : public CustomTreeView
{
public:
    using CustomTreeView::dragPixmap;
    QString text = QStringLiteral("2 Files");
    QString getDraggableText(const QList<QModelIndex> &) const override { return text; }
};
} // namespace

class TstCustomTreeView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void clicksAreReportedOnce();
    void visibleChildren();
    void dragLabel();
    void baseIconAndText();

private:
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<LabelledTreeView> m_view;
};

void TstCustomTreeView::init()
{
    m_model = std::make_unique<QStandardItemModel>();
    auto *folder = new QStandardItem("folder");
    folder->appendRow(new QStandardItem("child"));
    m_model->appendRow(folder);
    m_model->appendRow(new QStandardItem("file"));
    m_view = std::make_unique<LabelledTreeView>();
    m_view->setModel(m_model.get());
    m_view->resize(200, 200);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TstCustomTreeView::cleanup()
{
    m_view.reset();
    m_model.reset();
}

void TstCustomTreeView::clicksAreReportedOnce()
{
    m_view->setClickInterval(40);
    QSignalSpy clicked(m_view.get(), &CustomTreeView::singleClicked);
    const QModelIndex file = m_model->index(1, 0);
    const QModelIndex folder = m_model->index(0, 0);
    const QPoint filePoint = m_view->visualRect(file).center();

    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, filePoint);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.last().at(0).toModelIndex(), file);
    // The same item again after the interval: reported again.
    QTest::qWait(60);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, filePoint);
    QCOMPARE(clicked.count(), 2);
    // Another item soon after: reported for the new selection.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(folder).center());
    QCOMPARE(clicked.count(), 3);
    QCOMPARE(clicked.last().at(0).toModelIndex(), folder);

    // A double click: only its first release counts.
    QTest::qWait(60);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, filePoint);
    QCOMPARE(clicked.count(), 4);
    QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, {}, filePoint);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, filePoint);
    QCOMPARE(clicked.count(), 4);

    // Empty space below the rows.
    QTest::qWait(60);
    m_view->clearSelection();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(20, 190));
    QCOMPARE(clicked.count(), 4);
}

void TstCustomTreeView::visibleChildren()
{
    const QModelIndex folder = m_model->index(0, 0);
    QVERIFY(m_view->hasVisibleChildren(folder));
    QVERIFY(!m_view->hasVisibleChildren(m_model->index(1, 0)));
    m_view->setRowHidden(0, folder, true);
    QVERIFY(!m_view->hasVisibleChildren(folder));
    QCOMPARE(m_view->firstSelectedIndex(), QModelIndex());
    m_view->selectionModel()->select(m_model->index(1, 0), QItemSelectionModel::Select);
    QCOMPARE(m_view->firstSelectedIndex(), m_model->index(1, 0));
}

void TstCustomTreeView::dragLabel()
{
    const QPixmap label = m_view->dragPixmap(m_view->text);
    QVERIFY(label.width() > 20 && label.height() > 10);
    const QPixmap empty = m_view->dragPixmap(QString());
    QCOMPARE(empty.size() / empty.devicePixelRatio(), QSize(1, 1));
    QVERIFY(label.toImage().save(QStringLiteral(QUILLORY_BINARY_DIR "/customtreeview-draglabel.png")));
}

void TstCustomTreeView::baseIconAndText()
{
    CustomTreeView plain;
    QCOMPARE(plain.getIconPath(nullptr), QStringLiteral(":/icons/close.svg"));
    QCOMPARE(plain.getDraggableText({}), QStringLiteral("draggable text"));
    QCOMPARE(plain.iconSize(), QSize(10, 10));
    QCOMPARE(plain.indentation(), 15);
    QCOMPARE(plain.selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(plain.dragDropMode(), QAbstractItemView::DragDrop);
}

QUILLORY_TEST_MAIN_GUI(TstCustomTreeView)
#include "tst_customtreeview.moc"
