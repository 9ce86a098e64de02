#pragma once

#include <QPointF>

// A cubic curve p0 p1 p2 p3 cut in two at its middle (de Casteljau at
// t = 1/2): the first half runs p0, a, ab, middle; the second middle, bc, c, p3.
struct CubicHalves
{
    CubicHalves(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3)
        : a((p0 + p1) / 2)
        , b((p1 + p2) / 2)
        , c((p2 + p3) / 2)
        , ab((a + b) / 2)
        , bc((b + c) / 2)
        , middle((ab + bc) / 2)
    {
    }

    QPointF a;
    QPointF b;
    QPointF c;
    QPointF ab;
    QPointF bc;
    QPointF middle;
};
