#pragma once

// The size of the next share of a job that the preview does a share per
// turn of the event loop (a long page loaded, replaced or taken out), so
// that the web view parses and lays out each within the slice's time, and
// the window takes its input between two: what the slice holds at the pace
// of the last shares (the last weighing most: a page's layout grows dearer
// as it grows, and the machine's load changes), growing at most twice a
// turn (a share that came cheap may have been a lucky one), never under
// the least share nor over the most.
class PreviewTurnPace
{
public:
    void setLimits(int least, int most, int sliceMs);
    int least() const { return m_least; }
    int sliceMs() const { return m_sliceMs; }

    int next() const;
    // A share of the size took the time.
    void note(double ms, int size);
    // A new job: its pace is not known yet.
    void reset();

private:
    int m_least = 1;
    int m_most = 1;
    int m_sliceMs = 0;
    // What a unit of the last shares took (0: not known yet), and the size
    // of the last share.
    double m_msPerUnit = 0;
    int m_last = 0;
};
