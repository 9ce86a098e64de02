/*
 * Answers window and appearance requests through plain Qt calls, with empty bodies where there is
 * nothing to do. The methods share no state and can be called in any order.
 */
#include "MacUtils.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <QWindow>

void MacUtils::showDockIcon() {}

void MacUtils::hideDockIcon() {}

void MacUtils::disableDefaultTabbingFromViewMenu() {}

void MacUtils::disableDefaultFullScreenFromViewMenu() {}

bool MacUtils::isDarkMode()
{
    // The palette belongs to a GUI application; with a console application object, or none, the
    // answer is light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so a background of 50 counts as dark and one of 240 as light.
    return window.lightness() < 128;
}

QWindow *MacUtils::nativeWindow(QWidget *widget)
{
    if (!widget)
        return nullptr;
    return widget->window()->windowHandle();
}

void MacUtils::hideWindowTitleBar(QWidget *widget)
{
    Q_UNUSED(widget)
}

void MacUtils::changeTitleBarColor(QWidget *widget, double red, double green, double blue)
{
    Q_UNUSED(widget)
    Q_UNUSED(red)
    Q_UNUSED(green)
    Q_UNUSED(blue)
}

void MacUtils::makeTopLevelBorderlessTransparentWindow(QWidget *widget, double alpha)
{
    if (!widget)
        return;
    QWidget *window = widget->window();
    // The new flags are added to those already set. Qt hides a visible window when its flags
    // change, so the caller has to show it again.
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           | Qt::NoDropShadowWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground, alpha < 1.0);
    window->setWindowOpacity(alpha);
}
