#pragma once

// What the window benches do to start Qt as the graphical start-up does, so
// that the window they measure is the one the program shows.

#include "app/startup/Startup.h"
#include "appearance/style/CustomProxyStyle.h"

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

// Before the application object is made.
inline void benchPrepareLikeTheProgram()
{
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setStyle(new CustomProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
}

// Once it is made: its names, the types sent between threads, the font.
inline void benchSetUpLikeTheProgram()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Quillory"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    registerMetaTypes();
    registerDesktopMetaTypes();
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);
}
