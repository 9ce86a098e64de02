#pragma once

struct cmark_parser;

// Lets inline phases of cmark-gfm run on several threads at once.
//
// The library keeps one process-wide table of special inline characters. At
// the start of every inline phase it switches on the characters of the
// parser's inline extensions (strikethrough's "~", autolink's ":" and "w"),
// and at the end it switches them off again, whatever other phases still run:
// one phase's end takes the characters away from another in the middle of its
// parse, which then misses a strikethrough or an autolink.
//
// The library makes both switches through its exported function
// cmark_manage_extensions_special_characters, called through its procedure
// linkage table, so the definition in InlinePhaseGate.cpp takes its place in
// a program that exports it (the core library's link options ask the linker
// to). That definition counts the phases under way: the first switches the
// characters on through the library's own function, the last switches them
// off, and the ones between find them on. Phases join one another only with
// the same extensions attached; a phase with others (or none) waits until no
// phase runs, so every phase sees the table exactly as it would alone (see
// InlinePhaseGate.cpp for why a parser without extensions cannot run beside
// one with them).
//
// Where the replacement does not take effect (the program does not export it,
// the library binds the call to its own definition, a static link), the
// library never calls it, and inEffect() stays false: CmarkDocument then keeps
// running every inline phase under its one lock.
class InlinePhaseGate
{
public:
    // Whether the library's inline phases have been seen to pass through here.
    // False until the first parse of the process has finished.
    static bool inEffect();

    // What the library's calls do here, public for the definition that takes
    // the library's place.
    static void enter(cmark_parser *parser);
    static void leave(cmark_parser *parser);
};
