#pragma once

class QWidget;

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

    static void hideWindowTitleBar(QWidget *widget);
    static void changeTitleBarColor(QWidget *widget, double red, double green, double blue);
    // Frameless, always on top, without shadow, at the given opacity (0 to 1).
    static void makeTopLevelBorderlessTransparentWindow(QWidget *widget, double alpha);

    MacUtils() = delete;
};
