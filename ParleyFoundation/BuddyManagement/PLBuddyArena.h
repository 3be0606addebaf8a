#pragma once

// Room for the records kept per buddy of a list, taken from the system in blocks
// whose pages are mapped a few at a time rather than faulted in one by one:
// a list of thousands of buddies touches a megabyte of fresh memory, and a
// page fault costs more than a buddy's own work (in a VM all the more). A
// block goes back to the system once every record in it is released.

#include <cstddef>
#include <new>

namespace parley {

class PLBuddyArena
{
public:
    // The most allocate() gives at once.
    static constexpr std::size_t kLargest = 4096;
    // `bytes` (at most kLargest) of room aligned to 8 bytes; thread-safe.
    static void *allocate(std::size_t bytes);
    // Releases what allocate() gave; thread-safe.
    static void deallocate(void *room) noexcept;
    // Blocks held from the system, for tests.
    static std::size_t blockCount();
};

// A standard allocator over PLBuddyArena (std::allocate_shared, a container
// of records); what is larger than the arena gives comes from the system.
template <typename T>
struct PLBuddyAllocator {
    static_assert(alignof(T) <= 8, "the arena aligns to 8 bytes");
    using value_type = T;
    PLBuddyAllocator() = default;
    template <typename U>
    PLBuddyAllocator(const PLBuddyAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        return static_cast<T *>(bytes <= PLBuddyArena::kLargest ? PLBuddyArena::allocate(bytes) : ::operator new(bytes));
    }
    void deallocate(T *room, std::size_t count) noexcept
    {
        if (count * sizeof(T) <= PLBuddyArena::kLargest)
            PLBuddyArena::deallocate(room);
        else
            ::operator delete(room);
    }
    template <typename U>
    bool operator==(const PLBuddyAllocator<U> &) const noexcept
    {
        return true;
    }
};

} // namespace parley
