#pragma once

// Room for the buddy records of a list, taken from the system in blocks
// whose pages are mapped a few at a time rather than faulted in one by one:
// a list of thousands of buddies touches a megabyte of fresh memory, and a
// page fault costs more than a buddy's own work (in a VM all the more). A
// block goes back to the system once every record in it is released.

#include <cstddef>

namespace parley {

class PLBuddyArena
{
public:
    // `bytes` of room aligned for any record of a buddy; thread-safe.
    static void *allocate(std::size_t bytes);
    // Releases what allocate() gave; thread-safe.
    static void deallocate(void *room) noexcept;
    // Blocks held from the system, for tests.
    static std::size_t blockCount();
};

// A standard allocator over PLBuddyArena, for std::allocate_shared.
template <typename T>
struct PLBuddyAllocator {
    using value_type = T;
    PLBuddyAllocator() = default;
    template <typename U>
    PLBuddyAllocator(const PLBuddyAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t count) { return static_cast<T *>(PLBuddyArena::allocate(count * sizeof(T))); }
    void deallocate(T *room, std::size_t) noexcept { PLBuddyArena::deallocate(room); }
    template <typename U>
    bool operator==(const PLBuddyAllocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace parley
