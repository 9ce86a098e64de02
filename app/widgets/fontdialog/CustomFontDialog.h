#pragma once

#include "app/widgets/CustomDialog.h"

#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QStringList>

class BackgroundTask;
class QCommonStyle;
class QPushButton;
class QTimer;

namespace Ui {
class CustomFontDialog;
}

// Lets the user pick an installed font family: the writing systems on the
// left, the families that support the chosen one on the right, a sample of
// the writing system in the highlighted family below. Both lists come from the
// background worker (reading the font database can take a while); OK stays
// disabled and the busy indicator turns until the first family list arrives.
// Accepting announces the family with fontFamilySelected().
class CustomFontDialog : public CustomDialog
{
    Q_OBJECT

public:
    // The font's family is preselected. The lists are asked of the given
    // worker front, by default the application's one.
    explicit CustomFontDialog(const QFont &font, QWidget *parent = nullptr,
                              BackgroundTask *backgroundTask = nullptr);
    ~CustomFontDialog() override;

    QString fontFamily() const { return m_fontFamily; }
    QFontDatabase::WritingSystem writingSystem() const { return m_writingSystem; }

    // How long after opening the writing systems are asked for (100 ms).
    void setRequestDelay(int milliseconds);

signals:
    void fontFamilySelected(QString fontFamily);

protected:
    bool doBeforeAccepted() override;

private slots:
    void applyCurrentAppearance();
    void onFontWritingSystemsLoad(QList<QFontDatabase::WritingSystem> writingSystems);
    void onFontFamiliesLoaded(QFontDatabase::WritingSystem writingSystem, QStringList fontFamilies);
    void onCurrentFontWritingSystemChanged(int currentRow);
    void onCurrentFontFamilyChanged(int currentRow);

private:
    Ui::CustomFontDialog *ui;
    BackgroundTask *m_backgroundTask;
    QFont m_font;
    QList<QFontDatabase::WritingSystem> m_writingSystems;
    QFontDatabase::WritingSystem m_writingSystem = QFontDatabase::Any;
    QStringList m_fontFamilies;
    QString m_fontFamily;
    QPushButton *m_okButton = nullptr;
    QCommonStyle *m_scrollBarStyle = nullptr;
    QTimer *m_requestTimer;
};
