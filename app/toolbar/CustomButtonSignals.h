#pragma once

#include <QObject>

// The mouse events of one top-bar button, as signals. Each button item of the
// window top bar owns one; the item emits them from the events its widget gets.
class CustomButtonSignals : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void mouseEntered();
    void mouseExited();
    void mouseMoved();
    void mouseDown();
};
