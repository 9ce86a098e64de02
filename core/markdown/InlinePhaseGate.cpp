#include "core/markdown/InlinePhaseGate.h"

#include <QtGlobal>

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

// Why phases with different extensions never overlap: the characters an
// extension switches on change more than which characters start inline
// syntax. Strikethrough's "~" is switched on as an emphasis character, and the
// emphasis rule skips such characters when it looks at what stands before and
// after a run of "*" or "_". In "a~_b_~c" a parse with strikethrough finds
// letters on both sides of each "_", which then can neither open nor close,
// while a parse without extensions finds "~" there and reads <em>b</em>. Each
// switched-on character also ends a run of plain text. A parse without
// extensions beside one with them would read such texts as the other does, so
// it waits until the table is back to the library's own. The program itself
// parses with the standard extensions only, so its phases never wait here.

namespace {

using CharacterSwitch = void (*)(cmark_parser *, int);

// The library's own definition, behind the one below.
CharacterSwitch libraryCharacterSwitch()
{
    static const CharacterSwitch found = [] {
        void *symbol = dlsym(RTLD_NEXT, "cmark_manage_extensions_special_characters");
        if (symbol == reinterpret_cast<void *>(&cmark_manage_extensions_special_characters))
            return CharacterSwitch(nullptr);
        return reinterpret_cast<CharacterSwitch>(symbol);
    }();
    return found;
}

struct RunningInlinePhases
{
    std::mutex mutex;
    std::condition_variable changed;
    // Inline phases between their switch on and their switch off.
    int count = 0;
    // The extensions attached to their parsers, by address, in order.
    std::vector<const void *> extensions;
    // A phase with other extensions waits: no further phase joins the running
    // ones until they have all ended, so that it is not passed over for ever.
    bool closed = false;
};

RunningInlinePhases &runningInlinePhases()
{
    static RunningInlinePhases phases;
    return phases;
}

std::atomic<bool> s_inlinePhaseEntered{false};

std::vector<const void *> attachedExtensions(cmark_parser *parser)
{
    std::vector<const void *> extensions;
    for (cmark_llist *item = cmark_parser_get_syntax_extensions(parser); item; item = item->next)
        extensions.push_back(item->data);
    std::sort(extensions.begin(), extensions.end());
    return extensions;
}

} // namespace

bool InlinePhaseGate::inEffect()
{
    return s_inlinePhaseEntered.load(std::memory_order_acquire);
}

void InlinePhaseGate::enter(cmark_parser *parser)
{
    const CharacterSwitch librarys = libraryCharacterSwitch();
    // This definition stands in for the library's only from the program
    // itself, which is loaded before the library: the library's own is then
    // found behind it. Without that one no character could be switched on.
    if (!librarys)
        qFatal("InlinePhaseGate::enter - the library's switch of inline characters is not found");

    std::vector<const void *> extensions = attachedExtensions(parser);
    RunningInlinePhases &phases = runningInlinePhases();
    std::unique_lock<std::mutex> lock(phases.mutex);
    while (phases.count > 0) {
        const bool same = extensions == phases.extensions;
        if (same && !phases.closed)
            break;
        if (!same)
            phases.closed = true;
        phases.changed.wait(lock);
    }
    if (phases.count == 0) {
        phases.extensions = std::move(extensions);
        librarys(parser, 1);
        // Waiting phases with the same extensions may join now.
        phases.changed.notify_all();
    }
    ++phases.count;
    s_inlinePhaseEntered.store(true, std::memory_order_release);
}

void InlinePhaseGate::leave(cmark_parser *parser)
{
    RunningInlinePhases &phases = runningInlinePhases();
    std::lock_guard<std::mutex> lock(phases.mutex);
    if (phases.count == 0)
        return;
    if (--phases.count > 0)
        return;
    libraryCharacterSwitch()(parser, 0);
    phases.closed = false;
    phases.changed.notify_all();
}

// Takes the place of the library's definition (see the class comment): the
// library calls it with add set before the inline phase of every parse and
// with add clear after it.
extern "C" void cmark_manage_extensions_special_characters(cmark_parser *parser, int add)
{
    if (add)
        InlinePhaseGate::enter(parser);
    else
        InlinePhaseGate::leave(parser);
}
