/*
 * Tests the tree view on a small model that init() builds anew for each test and cleanup() takes
 * down. Clicks go in as mouse events on the viewport, and the view must report one click per item
 * and hold back the repeats that a double click brings. Painting is tested by pixels: the
 * selection and the drop line are read from images and compared with the current Appearance. A
 * subclass exposes the drag label drawing, while the base defaults are read from a plain view.
 */
#include "support/TestEnvironment.h"
#include "app/widgets/CustomTreeView.h"
#include "appearance/scheme/Appearance.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

// Exposes the drag label and lets a test choose the drag text. Outside an
// anonymous namespace: the test class holds one.
class LabelledTreeView : public CustomTreeView
{
public:
    using CustomTreeView::dragPixmap;
    QString text = QStringLiteral("2 Files");
    QString getDraggableText(const QList<QModelIndex> &) const override { return text; }
};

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
    void selectionAcrossTheRow();
    void dropIndicatorAcrossTheView_data();
    void dropIndicatorAcrossTheView();

private:
    // The view refers to the model, so it has to go first; cleanup() resets in this order, and
    // members declared later are destroyed first.
    std::unique_ptr<QStandardItemModel> m_model;
    std::unique_ptr<LabelledTreeView> m_view;
};

void TstCustomTreeView::init()
{
    m_model = std::make_unique<QStandardItemModel>();
    // Row 0 is a folder with one child, row 1 a file. Nothing expands the folder, so two rows
    // show.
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
    // The waits of 60 ms below are longer than this, so a repeated click on the same item counts
    // as a new one.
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
    // With two rows in a view 200 high, y = 190 lies below them; the cleared selection leaves no
    // earlier item to be reported.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, QPoint(20, 190));
    QCOMPARE(clicked.count(), 4);
}

void TstCustomTreeView::visibleChildren()
{
    const QModelIndex folder = m_model->index(0, 0);
    QVERIFY(m_view->hasVisibleChildren(folder));
    QVERIFY(!m_view->hasVisibleChildren(m_model->index(1, 0)));
    // The model still has the child; hiding the row in the view alone must change the answer.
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
    // A pixmap's size is in device pixels, so it is divided by the ratio: 2 x 2 at ratio 2 gives 1
    // x 1. Empty text still yields a real pixmap.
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

// The branch area of a selected row is filled (the fill runs on under the
// item, across the view), in the focused colour only while the view has the
// keyboard focus.
void TstCustomTreeView::selectionAcrossTheRow()
{
    const Appearance *appearance = Appearance::current();
    const QModelIndex file = m_model->index(1, 0);
    m_view->selectionModel()->select(file, QItemSelectionModel::ClearAndSelect);
    const int y = m_view->visualRect(file).center().y();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QImage image = m_view->viewport()->grab().toImage();
    // x = 1 lies in the branch area, left of the item's own rectangle, and y in the middle of its
    // row.
    QCOMPARE(image.pixelColor(1, y), appearance->leftPanelBackgroundSelectedNoFocus);

    m_view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_view.get()));
    m_view->setFocus();
    QVERIFY(m_view->hasFocus());
    image = m_view->viewport()->grab().toImage();
    QCOMPARE(image.pixelColor(1, y), appearance->leftPanelBackgroundSelectedFocused);
}

void TstCustomTreeView::dropIndicatorAcrossTheView_data()
{
    QTest::addColumn<bool>("scrollBar");
    QTest::addColumn<int>("right");
    QTest::newRow("without a vertical scroll bar") << false << 200 - 2;
    QTest::newRow("with a vertical scroll bar") << true << 200 - 16;
}

void TstCustomTreeView::dropIndicatorAcrossTheView()
{
    QFETCH(bool, scrollBar);
    QFETCH(int, right);
    if (scrollBar) {
        // Forty more rows cannot fit into 200 pixels; the bar shows once the view has laid them
        // out, so it is waited for.
        for (int i = 0; i < 40; ++i)
            m_model->appendRow(new QStandardItem(QStringLiteral("row %1").arg(i)));
        QTRY_VERIFY(m_view->verticalScrollBar()->isVisible());
    }
    QVERIFY(m_view->width() == 200);
    // A drop between rows: a line from a cell in the middle of the view.
    QStyleOption option;
    // A drop between rows comes as a rectangle of zero height. This one covers x 60 to 109, yet
    // the line has to span the view.
    option.rect = QRect(60, 30, 50, 0);
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has to end before the pixels are read, so it lives in its own block.
        QPainter painter(&image);
        m_view->style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &option, &painter, m_view.get());
    }
    // Both stay at -1 if nothing was painted, so the comparisons below fail then too.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (qAlpha(image.pixel(x, 30)) > 0) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    QCOMPARE(first, 2);
    QCOMPARE(last, right);
    QCOMPARE(image.pixelColor(100, 30).rgb(), Appearance::current()->dragAndDropHighlightColor.rgb());
}

QUILLORY_TEST_MAIN_GUI(TstCustomTreeView)
#include "tst_customtreeview.moc"
