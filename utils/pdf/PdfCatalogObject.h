#pragma once

#include "utils/pdf/PdfRawObject.h"

#include <QPair>

// The document catalog: the page tree it names, and the bookmarks entry and
// page mode the writer sets.
class PdfCatalogObject : public PdfRawObject
{
public:
    // Object number of the /Pages reference, -1 when absent.
    int pages() const;
    // Object number of the /Outlines reference, -1 when absent.
    int outlines() const;
    // Replaces the number, or adds "/Outlines n 0 R" before the dictionary's end.
    void setOutlines(int objectId);
    // Object number of the /Dests reference (the named destinations), -1
    // when absent.
    int dests() const;
    // Replaces the number, or adds "/Dests n 0 R" before the dictionary's end.
    void setDests(int objectId);
    // The /PageMode name without its slash; empty when absent.
    QByteArray pageMode() const;
    // Replaces the name, or adds "/PageMode /mode" before the dictionary's end.
    void setPageMode(const QByteArray &mode);

private:
    QPair<int, int> pageModeRange(bool *hasKey) const;
};
