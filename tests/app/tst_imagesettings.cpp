/*
 * Checks the image markup of Markdown documents and the dialog that edits it. The first tests are
 * tables over the parser, the writer and the percent coding of sources. The others put markup into
 * a text edit, open the dialog on a snippet of it, work its fields and buttons by object name, and
 * compare the preview of the result or the edit's text after accepting. The dialog changes the
 * edit only through the snippet's positions, so each snippet has to be taken from the text the
 * edit holds at that moment.
 */
#include "app/editing/thumbnails/ImageThumbnail.h"
#include "app/markdown/image/ImageSettingsDialog.h"
#include "app/markdown/image/MarkdownImage.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/widgets/IconButton.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

namespace {

// Describes the first occurrence of the markup, which must be present in the text. The end is the
// index of the last character and not one past it: in "x ![old](old.png) y" the 15 characters
// start at 2 and end at 16.
ImageTextSnippet snippetAt(const QString &text, const QString &markup)
{
    ImageTextSnippet snippet;
    snippet.start = text.indexOf(markup);
    snippet.end = snippet.start + markup.length() - 1;
    snippet.text = markup;
    return snippet;
}

// Finds a part of the dialog by its object name. The callers use the result unchecked, so the
// warning is what tells which name was wrong before the null pointer is used.
template <typename T>
T *child(QWidget &dialog, const char *name)
{
    T *found = dialog.findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

// Sends a real press and release to the widget, because the dialog's buttons are looked up as
// plain QWidget here and need not offer click(). The point (3, 3) lies just inside the corner.
void release(QWidget *button)
{
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

} // namespace

class TstImageSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // The markup grammar.
    void read_data();
    void read();
    void write_data();
    void write();
    void sourceCoding_data();
    void sourceCoding();

    // The dialog.
    void opensWithTheImage();
    void roundTripUnchanged();
    void fieldsWriteTheMarkup();
    void scaleButtons();
    void alignButtonsExclusive();
    void unreadableSnippetWritesFresh();
    void applyToAllImages();
    void caretMovesByEarlierChanges();
    void cancelChangesNothing();
    void screenshot();

private:
    // Holds "cat photo.png" for the whole run. The document doc.md that tests name in this folder
    // is not created; its path only gives the place from which relative sources are resolved.
    QString m_dir;
};

// Runs once before the tests. The blank in the file name makes the preview depend on the source
// being decoded from cat%20photo.png.
void TstImageSettings::initTestCase()
{
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("imagesettings"));
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    QVERIFY(picture.save(QDir(m_dir).filePath(QStringLiteral("cat photo.png"))));
}

// The part in square brackets is read as caption, alignment and size separated by bars, with a
// leading @ asking for the caption to be shown. The rows fix how incomplete or overfull markup is
// read.
void TstImageSettings::read_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("showTitle");
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("src");
    QTest::newRow("plain") << "![Logo](logo.png)" << "Logo" << false << "" << "" << "" << "logo.png";
    QTest::newRow("all fields") << "![@A cat|Right|200x](cat%20photo.png)" << "A cat" << true << "Right" << "200"
                                << "" << "cat photo.png";
    QTest::newRow("marker without caption") << "![@](x.png)" << "" << true << "" << "" << "" << "x.png";
    // Two fields with no size at the end are not split at all, so the bar stays part of the
    // caption.
    QTest::newRow("bar without size") << "![a|b](x.png)" << "a|b" << false << "" << "" << "" << "x.png";
    // The fields are counted from the end: 1x2 is the size, c the alignment and b the caption,
    // while the leading a is dropped.
    QTest::newRow("extra fields") << "![a|b|c|1x2](x.png)" << "b" << false << "c" << "1" << "2" << "x.png";
    // A lone x is a size with neither number given. It still marks the last field as a size, so
    // the one before it is read as the alignment, in the spelling it was written in.
    QTest::newRow("alignment as written") << "![t|center|x](x.png)" << "t" << false << "center" << "" << ""
                                          << "x.png";
    // The two escaped bytes form one UTF-8 character, so decoding has to work on bytes and not on
    // single characters.
    QTest::newRow("percent-coded UTF-8") << "![](%C3%BC.png)" << "" << false << "" << "" << "" << QString::fromUtf8("ü.png");
    QTest::newRow("text around") << "see ![b](c.png) here" << "b" << false << "" << "" << "" << "c.png";
    // Without the exclamation mark it is a link, and every field stays empty.
    QTest::newRow("no image") << "[link](x.png)" << "" << false << "" << "" << "" << "";
}

// The text and the position are handed through as given, even when the image is only a part of the
// text or there is none. The position is an arbitrary value that merely has to come back.
void TstImageSettings::read()
{
    QFETCH(QString, markup);
    const MarkdownImage image = ImageSettingsDialog::parseImageText(markup, 17);
    QCOMPARE(image.text, markup);
    QCOMPARE(image.pos, 17);
    QTEST(image.title, "title");
    QTEST(image.showTitle, "showTitle");
    QTEST(image.align, "align");
    QTEST(image.width, "width");
    QTEST(image.height, "height");
    QTEST(image.src, "src");
}

// The reverse of reading, from fields to markup. Bars are written only when an alignment or a size
// needs them.
void TstImageSettings::write_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("showTitle");
    QTest::addColumn<QString>("align");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("src");
    QTest::addColumn<QString>("markup");
    QTest::newRow("every field") << "Sunset" << true << "Center" << "50%" << "50%" << "img/sunset.png"
                                 << "![@Sunset|Center|50%x50%](img/sunset.png)";
    QTest::newRow("caption alone") << "Logo" << false << "" << "" << "" << "logo.png" << "![Logo](logo.png)";
    // The marker is dropped when there is no caption to show, so ![@](x.png) can be read but is
    // not written back in that form.
    QTest::newRow("no marker without caption") << "" << true << "" << "" << "" << "x.png" << "![](x.png)";
    // The empty caption keeps its place before the first bar, and the lone x is written so that
    // reading takes Left for an alignment and not for caption text.
    QTest::newRow("alignment alone") << "" << false << "Left" << "" << "" << "x.png" << "![|Left|x](x.png)";
    // The empty alignment keeps its place too, which gives two bars in a row.
    QTest::newRow("width alone") << "" << false << "" << "300" << "" << "x.png" << "![||300x](x.png)";
}

void TstImageSettings::write()
{
    MarkdownImage image;
    QFETCH(QString, title);
    QFETCH(bool, showTitle);
    QFETCH(QString, align);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, src);
    image.title = title;
    image.showTitle = showTitle;
    image.align = align;
    image.width = width;
    image.height = height;
    image.src = src;
    QTEST(image.toText(), "markup");
}

// Each row is checked in both directions, so only pairs that can be turned back into each other
// belong here.
void TstImageSettings::sourceCoding_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("blank") << "a b.png" << "a%20b.png";
    QTest::newRow("drive and slashes kept") << "C:/img/x.png" << "C:/img/x.png";
    QTest::newRow("umlaut") << QString::fromUtf8("ü.png") << "%C3%BC.png";
    // The percent sign itself has to be escaped, or decoding would take it for the start of an
    // escape.
    QTest::newRow("percent") << "100%.png" << "100%25.png";
    QTest::newRow("unreserved kept") << "a-b_c.d~e.png" << "a-b_c.d~e.png";
}

void TstImageSettings::sourceCoding()
{
    QFETCH(QString, source);
    QFETCH(QString, encoded);
    QCOMPARE(MarkdownImage::encodeSource(source), encoded);
    QCOMPARE(MarkdownImage::decodeSource(encoded), source);
}

// Checks how the markup fills the dialog. The alignment is written in lower case here, unlike the
// Right the dialog writes itself.
void TstImageSettings::opensWithTheImage()
{
    QTextEdit edit;
    const QString markup = QStringLiteral("![@A cat|right|200x](cat%20photo.png)");
    edit.setPlainText(QStringLiteral("Intro\n") + markup + QStringLiteral("\n"));
    ImageSettingsDialog dialog(&edit, QDir(m_dir).filePath(QStringLiteral("doc.md")),
                               snippetAt(edit.toPlainText(), markup));
    QCOMPARE(dialog.objectName(), QStringLiteral("ImageSettingsDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Image Settings"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEditImageSrc")->text(), QStringLiteral("cat photo.png"));
    QCOMPARE(child<QLineEdit>(dialog, "lineEditImageTitle")->text(), QStringLiteral("A cat"));
    QVERIFY(child<CustomCheckBox>(dialog, "checkBoxShowTitle")->checked());
    QCOMPARE(child<QLineEdit>(dialog, "lineEditWidth")->text(), QStringLiteral("200"));
    QVERIFY(child<QLineEdit>(dialog, "lineEditHeight")->text().isEmpty());
    // Alignment compared ignoring case.
    QVERIFY(child<SvgButton>(dialog, "btnAlignRight")->checked());
    QVERIFY(!child<SvgButton>(dialog, "btnAlignNone")->checked());
    QVERIFY(!child<CustomCheckBox>(dialog, "checkBoxApplyToAllImages")->checked());
    // The file exists beside the document: the preview shows it.
    auto *thumbnail = child<ImageThumbnail>(dialog, "thumbnail");
    // The dialog is not shown in this test, so isVisible would be false for every child. isHidden
    // tells whether the thumbnail itself was hidden.
    QVERIFY(!thumbnail->isHidden());
    QCOMPARE(thumbnail->imagePath(), QDir(m_dir).filePath(QStringLiteral("cat photo.png")));
    // The five labels share one fixed width.
    const int width = child<QLabel>(dialog, "labelImageSource")->maximumWidth();
    // QWIDGETSIZE_MAX is Qt's default for a widget without a limit, so a smaller value shows that
    // a width was really set. Otherwise the comparison below would pass with five unlimited
    // labels.
    QVERIFY(width < QWIDGETSIZE_MAX);
    for (const char *name : {"labelImageTitle", "labelAlignment", "labelWidth", "labelHeight"})
        QCOMPARE(child<QLabel>(dialog, name)->maximumWidth(), width);

    // A missing file hides the preview.
    const QString missing = QStringLiteral("![x](nowhere.png)");
    edit.setPlainText(missing);
    ImageSettingsDialog other(&edit, QDir(m_dir).filePath(QStringLiteral("doc.md")), snippetAt(missing, missing));
    QVERIFY(child<ImageThumbnail>(other, "thumbnail")->isHidden());
}

// Opening and accepting without a change must give back the same characters. The text on both
// sides would show a replacement that reaches one character too far or stops one short.
void TstImageSettings::roundTripUnchanged()
{
    const QString markup = QStringLiteral("![@A cat|Right|200x](cat%20photo.png)");
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("a ") + markup + QStringLiteral(" b"));
    ImageSettingsDialog dialog(&edit, QDir(m_dir).filePath(QStringLiteral("doc.md")),
                               snippetAt(edit.toPlainText(), markup));
    QCOMPARE(dialog.resultText(), markup);
    dialog.accept();
    QCOMPARE(edit.toPlainText(), QStringLiteral("a ") + markup + QStringLiteral(" b"));
}

void TstImageSettings::fieldsWriteTheMarkup()
{
    const QString markup = QStringLiteral("![old](old.png)");
    QTextEdit edit;
    edit.setPlainText(QStringLiteral("x ") + markup + QStringLiteral(" y"));
    ImageSettingsDialog dialog(&edit, QDir(m_dir).filePath(QStringLiteral("doc.md")),
                               snippetAt(edit.toPlainText(), markup));
    child<QLineEdit>(dialog, "lineEditImageSrc")->setText(QStringLiteral("img/sunset.png"));
    child<QLineEdit>(dialog, "lineEditImageTitle")->setText(QStringLiteral("Sunset"));
    child<CustomCheckBox>(dialog, "checkBoxShowTitle")->setChecked(true);
    // One scale button fills both the width and the height, hence 50%x50% in the result.
    release(child<QWidget>(dialog, "btnScale50Percent"));
    release(child<QWidget>(dialog, "btnAlignCenter"));
    dialog.accept();
    QCOMPARE(edit.toPlainText(), QStringLiteral("x ![@Sunset|Center|50%x50%](img/sunset.png) y"));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TstImageSettings::scaleButtons()
{
    const QString markup = QStringLiteral("![a](a.png)");
    QTextEdit edit;
    edit.setPlainText(markup);
    ImageSettingsDialog dialog(&edit, QString(), snippetAt(markup, markup));
    auto *width = child<QLineEdit>(dialog, "lineEditWidth");
    auto *height = child<QLineEdit>(dialog, "lineEditHeight");
    // The default button comes last because it empties both fields, and the check after the loop
    // needs them empty.
    const QList<QPair<const char *, QString>> buttons = {{"btnScale25Percent", "25%"},
                                                         {"btnScale33Percent", "33%"},
                                                         {"btnScale50Percent", "50%"},
                                                         {"btnScale67Percent", "67%"},
                                                         {"btnScaleDefault", ""}};
    for (const auto &button : buttons) {
        release(child<QWidget>(dialog, button.first));
        QCOMPARE(width->text(), button.second);
        QCOMPARE(height->text(), button.second);
    }
    // Nothing left: no bars at all.
    child<QLineEdit>(dialog, "lineEditImageTitle")->clear();
    // With caption, alignment and size all gone the brackets are left empty, instead of holding
    // ![||x](a.png).
    QCOMPARE(dialog.resultText(), QStringLiteral("![](a.png)"));
}

// Checking one alignment button unchecks the others, but the group may also end up with none
// checked.
void TstImageSettings::alignButtonsExclusive()
{
    const QString markup = QStringLiteral("![a](a.png)");
    QTextEdit edit;
    edit.setPlainText(markup);
    ImageSettingsDialog dialog(&edit, QString(), snippetAt(markup, markup));
    auto *none = child<SvgButton>(dialog, "btnAlignNone");
    auto *left = child<SvgButton>(dialog, "btnAlignLeft");
    auto *right = child<SvgButton>(dialog, "btnAlignRight");
    QVERIFY(none->checked());
    release(left);
    QVERIFY(left->checked());
    QVERIFY(!none->checked());
    release(right);
    QVERIFY(right->checked());
    QVERIFY(!left->checked());
    // An alignment without a size still brings the lone x with it.
    QCOMPARE(dialog.resultText(), QStringLiteral("![a|Right|x](a.png)"));
    // Unchecking one checks no other.
    release(right);
    QVERIFY(!right->checked());
    QVERIFY(!none->checked());
    QCOMPARE(dialog.resultText(), QStringLiteral("![a](a.png)"));
}

// Brackets inside the caption are beyond the parser, so the dialog opens with empty fields. The
// snippet's range is still kept, and accepting replaces all of it; the old caption is lost.
void TstImageSettings::unreadableSnippetWritesFresh()
{
    const QString text = QStringLiteral("![a[b]](x.png)");
    QTextEdit edit;
    edit.setPlainText(text);
    ImageSettingsDialog dialog(&edit, QString(), snippetAt(text, text));
    QVERIFY(child<QLineEdit>(dialog, "lineEditImageSrc")->text().isEmpty());
    QVERIFY(child<SvgButton>(dialog, "btnAlignNone")->checked());
    child<QLineEdit>(dialog, "lineEditImageSrc")->setText(QStringLiteral("y.png"));
    dialog.accept();
    QCOMPARE(edit.toPlainText(), QStringLiteral("![](y.png)"));
}

// The image the dialog was opened for takes every field. The other images keep their own source
// and caption and take over the alignment, the size and whether the caption is shown.
void TstImageSettings::applyToAllImages()
{
    const QString first = QStringLiteral("![one](a%20b.png)");
    const QString second = QStringLiteral("![@Two|Left|10x](two.png)");
    const QString third = QStringLiteral("![three](three.png)");
    // The image with brackets in its caption sits between readable ones to show that it is left as
    // it is and does not stop the ones after it from being changed.
    const QString text = first + QStringLiteral("\ntext ![x[y]](skip.png)\n") + second + QStringLiteral("\n") + third;
    QTextEdit edit;
    edit.setPlainText(text);
    ImageSettingsDialog dialog(&edit, QString(), snippetAt(text, second));
    child<QLineEdit>(dialog, "lineEditImageSrc")->setText(QStringLiteral("new two.png"));
    child<QLineEdit>(dialog, "lineEditImageTitle")->setText(QStringLiteral("Second"));
    release(child<QWidget>(dialog, "btnAlignCenter"));
    release(child<QWidget>(dialog, "btnScale33Percent"));
    child<CustomCheckBox>(dialog, "checkBoxApplyToAllImages")->setChecked(true);
    dialog.accept();
    // The first caption gains its @ from the dialog, which opened with the caption shown because
    // of @Two. Its source keeps the %20, and the new source with a blank is encoded in the same
    // way.
    QCOMPARE(edit.toPlainText(), QStringLiteral("![@one|Center|33%x33%](a%20b.png)\ntext ![x[y]](skip.png)\n"
                                                "![@Second|Center|33%x33%](new%20two.png)\n"
                                                "![@three|Center|33%x33%](three.png)"));
}

void TstImageSettings::caretMovesByEarlierChanges()
{
    const QString first = QStringLiteral("![a](a.png)");
    const QString second = QStringLiteral("![b](b.png)");
    const QString third = QStringLiteral("![c](c.png)");
    const QString text = first + QStringLiteral(" ") + second + QStringLiteral(" ") + third;
    QTextEdit edit;
    edit.setPlainText(text);
    QTextCursor cursor = edit.textCursor();
    // The first image takes 11 characters and a blank follows, so the second starts at 12 and the
    // caret stands at 14, inside the image being edited.
    const int caret = text.indexOf(second) + 2;
    cursor.setPosition(caret);
    edit.setTextCursor(cursor);
    ImageSettingsDialog dialog(&edit, QString(), snippetAt(text, second));
    child<QLineEdit>(dialog, "lineEditWidth")->setText(QStringLiteral("300"));
    child<CustomCheckBox>(dialog, "checkBoxApplyToAllImages")->setChecked(true);
    dialog.accept();
    // Each image grew by "||300x"; only the first two start at or before
    // the one the dialog was opened for.
    QCOMPARE(edit.toPlainText(), QStringLiteral("![a||300x](a.png) ![b||300x](b.png) ![c||300x](c.png)"));
    // Two images count with 6 characters each, which moves the caret from 14 to 26. The growth of
    // the third comes later in the text and must not be added.
    QCOMPARE(edit.textCursor().position(), caret + 2 * 6);
}

// A field is changed first, so the test would notice a dialog that writes to the edit before it is
// accepted. The real Cancel button is clicked to cover its connection to the dialog as well.
void TstImageSettings::cancelChangesNothing()
{
    const QString markup = QStringLiteral("![a](a.png)");
    QTextEdit edit;
    edit.setPlainText(markup);
    ImageSettingsDialog dialog(&edit, QString(), snippetAt(markup, markup));
    child<QLineEdit>(dialog, "lineEditWidth")->setText(QStringLiteral("300"));
    child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(edit.toPlainText(), markup);
}

// The markup fills every field and names the picture that exists, so the preview is part of the
// image too.
void TstImageSettings::screenshot()
{
    const QString markup = QStringLiteral("![@A cat|Center|50%x50%](cat%20photo.png)");
    QTextEdit edit;
    edit.setPlainText(markup);
    ImageSettingsDialog dialog(&edit, QDir(m_dir).filePath(QStringLiteral("doc.md")), snippetAt(markup, markup));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The helper reports what is wrong as text, and an empty text means that the picture passed.
    const QString fault = WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("screenshots")),
                                                   QStringLiteral("image-settings-dialog"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TstImageSettings)
#include "tst_imagesettings.moc"
