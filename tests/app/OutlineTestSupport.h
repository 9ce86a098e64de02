/*
 * Turns the section operations announced on the shared SignalBus into lines of text that a test
 * can compare. The recorder's constructor connects a handler to each of eight signals, and each
 * handler formats its line and hands it, with the headings, to one private method that stores
 * them. A recorder sees only what is emitted after its construction, so it has to exist before the
 * operation under test starts. The fixture text gives such tests a small document whose heading
 * levels skip steps.
 */
#pragma once

#include "app/shell/SignalBus.h"
#include "core/markdown/OutlineHeading.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace OutlineTest {

// Every outline request sent on the signal hub while it lives, written as
// "operation:source>target" with heading texts ("-" for a null heading), and
// the headings of the last request.
class RequestRecorder : public QObject
{
public:
    RequestRecorder()
    {
        SignalBus *bus = SignalBus::get();
        // Makes the handler for signals that carry two headings. The name is captured as a bare
        // pointer, which holds because each caller passes a string literal. Moving Alpha into Beta
        // is recorded as "into:Alpha>Beta".
        auto pair = [this](const char *name) {
            return [this, name](std::shared_ptr<OutlineHeading> source, std::shared_ptr<OutlineHeading> target) {
                record(QStringLiteral("%1:%2>%3").arg(QLatin1String(name), textOf(source), textOf(target)),
                       source, target);
            };
        };
        connect(bus, &SignalBus::outlineMovingSectionBefore, this, pair("before"));
        connect(bus, &SignalBus::outlineMovingSectionAfter, this, pair("after"));
        connect(bus, &SignalBus::outlineMovingSectionInto, this, pair("into"));
        connect(bus, &SignalBus::outlineCopyingSectionInto, this, pair("copy"));
        connect(bus, &SignalBus::outlineDeletingSection, this, [this](std::shared_ptr<OutlineHeading> heading) {
            record(QStringLiteral("delete:%1").arg(textOf(heading)), heading, nullptr);
        });
        connect(bus, &SignalBus::outlineInsertingSectionInto, this,
                [this](std::shared_ptr<OutlineHeading> parent, const QString &text, int row) {
                    // The first call fills both texts in one pass and leaves %3 for the row, as in
                    // "insertInto:Alpha>New@0".
                    record(QStringLiteral("insertInto:%1>%2@%3").arg(textOf(parent), text).arg(row), parent, nullptr);
                });
        connect(bus, &SignalBus::outlineInsertingSectionAfter, this,
                [this](std::shared_ptr<OutlineHeading> heading, const QString &text) {
                    record(QStringLiteral("insertAfter:%1>%2").arg(textOf(heading), text), heading, nullptr);
                });
        connect(bus, &SignalBus::outlineRenamingSection, this,
                [this](std::shared_ptr<OutlineHeading> heading, const QString &text) {
                    record(QStringLiteral("rename:%1>%2").arg(textOf(heading), text), heading, nullptr);
                });
    }

    static QString textOf(const std::shared_ptr<OutlineHeading> &heading)
    {
        return heading ? heading->text() : QStringLiteral("-");
    }

    QStringList requests;
    // Shared pointers keep the headings alive after the signal has returned. The target is null
    // after a request that concerns one heading only.
    std::shared_ptr<OutlineHeading> lastSource;
    std::shared_ptr<OutlineHeading> lastTarget;

private:
    void record(const QString &line, std::shared_ptr<OutlineHeading> source, std::shared_ptr<OutlineHeading> target)
    {
        requests << line;
        lastSource = std::move(source);
        lastTarget = std::move(target);
    }
};

// A document with two top-level sections; "Alpha" holds a level-4 heading
// and "Beta" a level-6 one.
inline QString fixtureDocument()
{
    return QStringLiteral("# Intro\ni\n\n## Alpha\na\n\n#### Deep\nd\n\n## Beta\nb\n\n###### Six\ns\n\n# Outro\no\n");
}

} // namespace OutlineTest
