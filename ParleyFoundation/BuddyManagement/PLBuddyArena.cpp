#include "PLBuddyArena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define PL_BUDDY_ARENA_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_BUDDY_ARENA_OFF 1
#endif
#endif

namespace parley {

#ifdef PL_BUDDY_ARENA_OFF

// The sanitizers watch what the system allocator hands out.
void *PLBuddyArena::allocate(std::size_t bytes)
{
    if (bytes == 0 || bytes > kLargest)
        throw std::bad_alloc();
    return ::operator new(bytes);
}

void PLBuddyArena::deallocate(void *room) noexcept { ::operator delete(room); }

std::size_t PLBuddyArena::blockCount() { return 0; }

#else

namespace {

constexpr std::size_t kBlockSize = 64 * 1024; // blocks are aligned to their size
constexpr std::size_t kMapStep = 16 * 1024;   // pages mapped at a time, ahead of use
constexpr std::size_t kHeaderRoom = 64;
constexpr std::size_t kAlignment = 8; // a buddy's records hold nothing wider

struct BlockHeader {
    // Records not yet released, and one more while the block is the current one.
    std::atomic<std::size_t> live{1};
};

struct State {
    std::mutex mutex;
    char *block = nullptr;
    std::size_t used = 0;   // from the block's start, its header included
    std::size_t mapped = 0; // the part whose pages are mapped
    std::atomic<std::size_t> blocks{0};
};

// Never destroyed: records may be released after the program's statics are.
State &state()
{
    static State *instance = new State;
    return *instance;
}

BlockHeader *headerOf(void *room)
{
    return reinterpret_cast<BlockHeader *>(reinterpret_cast<std::uintptr_t>(room) & ~(kBlockSize - 1));
}

void release(BlockHeader *header) noexcept
{
    if (header->live.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    header->~BlockHeader();
    munmap(header, kBlockSize);
    state().blocks.fetch_sub(1, std::memory_order_relaxed);
}

// A block aligned to its size, so that a record finds its block's header.
char *newBlock()
{
    void *mapped = mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char *start = static_cast<char *>(mapped);
    char *block = reinterpret_cast<char *>((reinterpret_cast<std::uintptr_t>(start) + kBlockSize - 1) & ~(kBlockSize - 1));
    if (block != start)
        munmap(start, std::size_t(block - start));
    if (block + kBlockSize != start + 2 * kBlockSize)
        munmap(block + kBlockSize, std::size_t(start + 2 * kBlockSize - (block + kBlockSize)));
    new (block) BlockHeader;
    state().blocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

} // namespace

void *PLBuddyArena::allocate(std::size_t bytes)
{
    bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    if (bytes == 0 || bytes > kLargest)
        throw std::bad_alloc();
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.block || s.used + bytes > kBlockSize) {
        char *block = newBlock();
        if (s.block)
            release(reinterpret_cast<BlockHeader *>(s.block));
        s.block = block;
        s.used = kHeaderRoom;
        s.mapped = 0;
    }
    if (s.used + bytes > s.mapped) {
        // One call maps the next pages; where the kernel cannot, they are
        // faulted in on first use as usual.
        std::size_t end = (s.used + bytes + kMapStep - 1) & ~(kMapStep - 1);
        if (end > kBlockSize)
            end = kBlockSize;
        madvise(s.block + s.mapped, end - s.mapped, MADV_POPULATE_WRITE);
        s.mapped = end;
    }
    void *room = s.block + s.used;
    s.used += bytes;
    reinterpret_cast<BlockHeader *>(s.block)->live.fetch_add(1, std::memory_order_relaxed);
    return room;
}

void PLBuddyArena::deallocate(void *room) noexcept
{
    if (room)
        release(headerOf(room));
}

std::size_t PLBuddyArena::blockCount() { return state().blocks.load(std::memory_order_relaxed); }

#endif

} // namespace parley
