#pragma once

#include <QSplashScreen>
#include <QString>

// The start-up picture: the product's icon, name, slogan and version, a
// progress bar with a short message and the rights notice, painted in the
// current appearance's colours. The start-up advances it step by step; the
// reopening of the last documents fills the bar from 20 % to 100 %.
// It stays above the program's windows while it shows, so no question is
// ever asked beneath it: the moment a box of the program (or any other
// window that waits for the writer) is shown, the splash closes.
class SplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    enum MessageIndex {
        Initializing = 0,
        LoadingProjects = 1,
        LoadingFiles = 2,
    };
    Q_ENUM(MessageIndex)

    static const int SPLASH_WIDTH = 600;
    static const int SPLASH_HEIGHT = 320;

    SplashScreen();

    // Clamped to 0..1; the message stays. Repaints at once.
    void setProgress(double progress);
    // Replaces the message with the one the index selects (none for another
    // index), followed by a blank and the text when the text is not empty.
    void setProgress(double progress, SplashScreen::MessageIndex messageIndex, const QString &text);

    double progress() const { return m_progress; }
    QString progressMessage() const { return m_progressMessage; }
    // Where the progress bar is painted, in widget coordinates.
    QRectF progressBarRect() const;

public slots:
    void onUpdateSplashFilesProgress(int opened, int totalCount);

protected:
    void drawContents(QPainter *painter) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setClampedProgress(double progress);
    double progressBarTop() const;

    double m_progress = 0.0;
    QString m_progressMessage;
};
