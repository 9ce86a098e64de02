#pragma once

#include <cstddef>
#include <vector>

struct cmark_mem;

// The memory of the trees of one batch of parses, taken from large blocks
// and given back at once when the last tree of the batch goes. The library
// makes and frees tens of thousands of small pieces per document (a node, a
// piece of text, a buffer grown a little at a time), which the system
// allocator pays for one by one.
//
// The library's allocator carries no context: while a Scope stands, the
// thread's allocations through allocator() go to the scope's arena, and at
// any other time to the system allocator. Every piece carries a header that
// says where it came from, so that the library may grow or free a piece on
// any thread, during the batch or after it: a piece of an arena is freed
// with the arena, one of the system allocator by the system.
class CmarkArena
{
public:
    CmarkArena() = default;
    ~CmarkArena();
    CmarkArena(const CmarkArena &) = delete;
    CmarkArena &operator=(const CmarkArena &) = delete;

    static cmark_mem *allocator();

    class Scope
    {
    public:
        explicit Scope(CmarkArena *arena);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        CmarkArena *m_outer;
    };

private:
    // Room for `size` bytes and their header, or null where the piece is
    // better taken from the system (a large one).
    void *take(std::size_t bytes);

    static void *allocate(std::size_t count, std::size_t size);
    static void *reallocate(void *piece, std::size_t size);
    static void release(void *piece);

    std::vector<char *> m_blocks;
    char *m_next = nullptr;
    char *m_end = nullptr;
};
