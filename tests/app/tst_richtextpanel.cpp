#include "RichTextTestSupport.h"

#include "app/editing/OpenFileItem.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/richtext/RichTextDocumentEdit.h"
#include "app/richtext/RichTextDocumentEditPanel.h"
#include "app/richtext/RichTextLinkPopup.h"
#include "app/richtext/RichTextPanels.h"
#include "app/shell/SignalBus.h"
#include "app/workspace/DocumentPanelFactory.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const char *const RICH_PANEL_SAMPLE = QUILLORY_SOURCE_DIR "/samples/Garden Journal/Letter.rtxt";

// The sample letter copied into a project folder, opened in a panel.
struct RichPanelFixture
{
    QTemporaryDir root;
    QString project;
    QString document;
    QString original;
    FileTask fileTask;
    std::unique_ptr<RichTextDocumentEditPanel> panel;

    bool setUp()
    {
        if (!root.isValid())
            return false;
        project = root.filePath(QStringLiteral("Garden Journal"));
        document = project + QStringLiteral("/Letter.rtxt");
        if (!QDir().mkpath(project) || !QFile::copy(QString::fromUtf8(RICH_PANEL_SAMPLE), document))
            return false;
        original = FileUtils::readFileToString(document);
        panel = std::make_unique<RichTextDocumentEditPanel>(&fileTask, nullptr);
        panel->resize(900, 640);
        panel->setProjectPath(project);
        panel->setFileItem(OpenFileItem(QStringLiteral("Letter.rtxt"), document, QString()));
        return panel->contentLoaded();
    }
};

} // namespace

class TestRichTextPanel : public QObject
{
    Q_OBJECT

private slots:
    void registeredCreatorMakesRichTextPanels();
    void letterOpensUnchangedAndSavesOnlyTheEdit();
    void previewRequestCarriesTheDocument();
    void scrollRatio_data();
    void scrollRatio();
};

void TestRichTextPanel::registeredCreatorMakesRichTextPanels()
{
    registerRichTextPanels();
    QVERIFY(DocumentPanelFactory::hasCreator(DocumentPanelFactory::RichText));
    FileTask fileTask;
    std::unique_ptr<DocumentEditPanel> panel(
        DocumentPanelFactory::create(DocumentPanelFactory::RichText, &fileTask, nullptr));
    auto *richPanel = qobject_cast<RichTextDocumentEditPanel *>(panel.get());
    QVERIFY(richPanel);
    QVERIFY(richPanel->isRichText());
    QVERIFY(qobject_cast<RichTextDocumentEdit *>(richPanel->documentEdit()));
    QVERIFY(richPanel->highlighter());
    // The editor was made without a parent; its link popup follows it into
    // the panel, to float over it.
    RichTextDocumentEdit *edit = richPanel->richTextEdit();
    QVERIFY(edit->parentWidget());
    QCOMPARE(edit->linkPopup()->parentWidget(), edit->parentWidget());
    QVERIFY(edit->linkPopup()->isHidden());
    DocumentPanelFactory::setCreator(DocumentPanelFactory::RichText, {});
}

void TestRichTextPanel::letterOpensUnchangedAndSavesOnlyTheEdit()
{
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    RichTextDocumentEdit *edit = fixture.panel->richTextEdit();
    QVERIFY(edit->toPlainText().startsWith(QLatin1String("Letter to the allotment society")));
    QCOMPARE(edit->document()->firstBlock().blockFormat().headingLevel(), 1);
    // Loading, highlighting and laying out leave nothing to save.
    fixture.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.panel.get()));
    QVERIFY(!fixture.panel->hasUnsavedChanges());
    const QString fault = WidgetGrab::grabAndCheck(fixture.panel.get(), WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("panel-letter"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    const int at = edit->toPlainText().indexOf(QLatin1String("committee")) + 9;
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(at);
    edit->setTextCursor(cursor);
    QTest::keyClicks(edit, QStringLiteral(" and friends"));
    QVERIFY(fixture.panel->hasUnsavedChanges());
    fixture.panel->save();
    QTRY_VERIFY(!fixture.panel->hasUnsavedChanges());
    QTRY_VERIFY(FileUtils::readFileToString(fixture.document) != fixture.original);

    const QString saved = FileUtils::readFileToString(fixture.document);
    const QString otherChanges = richTextOtherChanges(fixture.original, saved, QStringLiteral("committee,"),
                                                      QStringLiteral("committee and friends,"));
    QVERIFY2(otherChanges.isEmpty(), qPrintable(otherChanges));
}

void TestRichTextPanel::previewRequestCarriesTheDocument()
{
    RichPanelFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(fixture.panel.get()));
    QSignalSpy requested(SignalBus::get(), &SignalBus::richTextHtmlPreviewRequested);
    QCOMPARE(fixture.panel->documentEdit()->verticalScrollBar()->maximum(), 0);
    fixture.panel->requestHtmlPreview();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), fixture.document);
    QCOMPARE(requested.at(0).at(1).toString(), fixture.original);
    QCOMPARE(requested.at(0).at(2).toDouble(), 0.0);
}

void TestRichTextPanel::scrollRatio_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("ratio");
    QTest::newRow("fits the view") << 0 << 0 << 0.0;
    QTest::newRow("top") << 0 << 400 << 0.0;
    QTest::newRow("half way") << 200 << 400 << 0.5;
    QTest::newRow("bottom") << 400 << 400 << 1.0;
}

void TestRichTextPanel::scrollRatio()
{
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(double, ratio);
    QCOMPARE(RichTextDocumentEditPanel::scrollRatio(value, maximum), ratio);
}

QUILLORY_TEST_MAIN_GUI(TestRichTextPanel)
#include "tst_richtextpanel.moc"
