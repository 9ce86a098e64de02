#include "core/markdown/CmarkArena.h"

#include <cmark-gfm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Before every piece: its size, and whether an arena holds it. Sixteen
// bytes, so that pieces keep the alignment the system allocator gives.
struct alignas(16) Header
{
    std::size_t size;
    std::size_t inArena;
};
static_assert(sizeof(Header) == 16, "a header keeps pieces aligned");

constexpr std::size_t BLOCK_SIZE = 64 * 1024;
// Larger pieces (a long text, a buffer grown large) come from the system:
// each would take a block of its own, and grown again it would leave its
// earlier copies unused in the arena.
constexpr std::size_t LARGEST_PIECE = 8 * 1024;

thread_local CmarkArena *t_current = nullptr;

[[noreturn]] void outOfMemory()
{
    std::fputs("Out of memory while reading Markdown\n", stderr);
    std::abort();
}

Header *headerOf(void *piece)
{
    return static_cast<Header *>(piece) - 1;
}

void *fromSystem(std::size_t size, bool zeroed)
{
    if (size > SIZE_MAX - sizeof(Header))
        outOfMemory();
    void *memory = zeroed ? std::calloc(1, sizeof(Header) + size) : std::malloc(sizeof(Header) + size);
    if (!memory)
        outOfMemory();
    auto *header = static_cast<Header *>(memory);
    header->size = size;
    header->inArena = 0;
    return header + 1;
}

} // namespace

CmarkArena::~CmarkArena()
{
    for (char *block : m_blocks)
        std::free(block);
}

cmark_mem *CmarkArena::allocator()
{
    static cmark_mem mem = {&CmarkArena::allocate, &CmarkArena::reallocate, &CmarkArena::release};
    return &mem;
}

CmarkArena::Scope::Scope(CmarkArena *arena)
    : m_outer(t_current)
{
    t_current = arena;
}

CmarkArena::Scope::~Scope()
{
    t_current = m_outer;
}

void *CmarkArena::take(std::size_t size)
{
    if (size > LARGEST_PIECE)
        return nullptr;
    const std::size_t room = sizeof(Header) + ((size + 15) & ~std::size_t(15));
    if (!m_next || std::size_t(m_end - m_next) < room) {
        // A piece asked for zeroed is zeroed when it is handed out: most of
        // the room goes to buffers the library fills itself.
        char *block = static_cast<char *>(std::malloc(BLOCK_SIZE));
        if (!block)
            outOfMemory();
        m_blocks.push_back(block);
        m_next = block;
        m_end = block + BLOCK_SIZE;
    }
    auto *header = reinterpret_cast<Header *>(m_next);
    m_next += room;
    header->size = size;
    header->inArena = 1;
    return header + 1;
}

void *CmarkArena::allocate(std::size_t count, std::size_t size)
{
    if (size && count > SIZE_MAX / size)
        outOfMemory();
    const std::size_t bytes = count * size;
    if (t_current) {
        if (void *piece = t_current->take(bytes))
            return std::memset(piece, 0, bytes);
    }
    return fromSystem(bytes, true);
}

void *CmarkArena::reallocate(void *piece, std::size_t size)
{
    if (!piece) {
        if (t_current) {
            if (void *taken = t_current->take(size))
                return taken;
        }
        return fromSystem(size, false);
    }
    Header *header = headerOf(piece);
    if (!header->inArena) {
        if (size > SIZE_MAX - sizeof(Header))
            outOfMemory();
        auto *grown = static_cast<Header *>(std::realloc(header, sizeof(Header) + size));
        if (!grown)
            outOfMemory();
        grown->size = size;
        return grown + 1;
    }
    // A piece of an arena is copied: into the thread's arena while a batch
    // is parsed, else to the system. Its earlier room stays with its arena.
    void *moved = t_current ? t_current->take(size) : nullptr;
    if (!moved)
        moved = fromSystem(size, false);
    std::memcpy(moved, piece, header->size < size ? header->size : size);
    return moved;
}

void CmarkArena::release(void *piece)
{
    if (!piece)
        return;
    Header *header = headerOf(piece);
    if (!header->inArena)
        std::free(header);
}
