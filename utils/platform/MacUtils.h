#pragma once

class QWidget;
class QWindow;

// Window-system touches that Qt does not offer everywhere. On this platform
// the dock, title-bar and menu switches have no counterpart and do nothing;
// dark mode is read from the application palette.
class MacUtils
{
public:
    static void showDockIcon();
    static void hideDockIcon();
    static void disableDefaultTabbingFromViewMenu();
    static void disableDefaultFullScreenFromViewMenu();
    static bool isDarkMode();

    // The native window behind the widget's top-level window (its winId() is
    // the window-system handle); null when that window has none yet or no
    // widget is given. Never creates one.
    static QWindow *nativeWindow(QWidget *widget);
    static void hideWindowTitleBar(QWidget *widget);
    static void changeTitleBarColor(QWidget *widget, double red, double green, double blue);
    // Frameless, always on top, without shadow, at the given opacity (0 to 1).
    static void makeTopLevelBorderlessTransparentWindow(QWidget *widget, double alpha);

    MacUtils() = delete;
};
