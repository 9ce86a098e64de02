#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>

// Brings the changes other programs make on disk (reported one path at a
// time by the file monitor) to the projects tree in steps. A few changes are
// applied as they come; a burst of thousands (a checkout, "rm -rf", a folder
// copied in) is applied at most CHANGES_PER_STEP in one turn of the event
// loop, so that a stop signal, a repaint or a timer is served between steps
// and never waits for the whole burst. Changes are applied in the order they
// came: one that comes while others wait goes behind them.
class OutsideChangeSteps : public QObject
{
    Q_OBJECT

public:
    struct Change
    {
        enum Kind { Added, Renamed, Deleted };
        Kind kind = Added;
        QString path;
        QString toPath; // renames only
    };
    using Apply = std::function<void(const Change &)>;

    static const int CHANGES_PER_STEP;

    explicit OutsideChangeSteps(Apply apply, QObject *parent = nullptr);

    void take(const Change &change);
    // Changes taken in and not applied yet.
    int pendingCount() const { return m_pending.size(); }

signals:
    // Every change taken in has been applied, and the event loop has turned
    // since the last one.
    void settled();

private:
    void runStep();
    void apply(const Change &change);

    Apply m_apply;
    QQueue<Change> m_pending;
    int m_appliedThisTurn = 0;
    QTimer m_turn;
};
