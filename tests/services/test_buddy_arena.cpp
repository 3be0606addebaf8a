// The room buddy records take in blocks: records that do not overlap, blocks
// given back once every record in them is released, in any order and from
// any thread.
#include "BuddyManagement/PLBuddy.h"
#include "BuddyManagement/PLBuddyArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace parley;

namespace {

std::vector<PLBuddyPtr> makeBuddies(int count)
{
    std::vector<PLBuddyPtr> buddies;
    for (int i = 0; i < count; ++i) {
        buddies.push_back(std::allocate_shared<PLBuddy>(PLBuddyAllocator<PLBuddy>(), QString::number(200000 + i)));
        buddies.back()->setName(QStringLiteral("Name %1").arg(i));
        buddies.back()->setStatus(i);
    }
    return buddies;
}

// Every record still reads what was written to it: none shares room with another.
void expectIntact(const std::vector<PLBuddyPtr> &buddies)
{
    for (int i = 0; i < int(buddies.size()); ++i) {
        ASSERT_EQ(buddies[size_t(i)]->buddyCMN(), QString::number(200000 + i));
        ASSERT_EQ(buddies[size_t(i)]->name(), QStringLiteral("Name %1").arg(i));
        ASSERT_EQ(buddies[size_t(i)]->status(), i);
    }
}

} // namespace

TEST(BuddyArena, BlocksGoBackOnceEveryRecordInThemIsReleasedInAnyOrder)
{
    enum Order { InOrder, Reversed, Shuffled, EveryOtherFirst };
    for (const Order order : {InOrder, Reversed, Shuffled, EveryOtherFirst}) {
        SCOPED_TRACE(int(order));
        const std::size_t before = PLBuddyArena::blockCount();
        std::vector<PLBuddyPtr> buddies = makeBuddies(3000);
        expectIntact(buddies);
        std::vector<size_t> indexes(buddies.size());
        for (size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = i;
        if (order == Reversed)
            std::reverse(indexes.begin(), indexes.end());
        else if (order == Shuffled)
            std::shuffle(indexes.begin(), indexes.end(), std::mt19937(7));
        else if (order == EveryOtherFirst)
            std::stable_partition(indexes.begin(), indexes.end(), [](size_t i) { return i % 2 == 0; });
        for (size_t k = 0; k < indexes.size() / 2; ++k)
            buddies[indexes[k]].reset();
        // Those still held are untouched by the releases around them.
        for (size_t k = indexes.size() / 2; k < indexes.size(); ++k)
            ASSERT_EQ(buddies[indexes[k]]->buddyCMN(), QString::number(200000 + int(indexes[k])));
        for (size_t k = indexes.size() / 2; k < indexes.size(); ++k)
            buddies[indexes[k]].reset();
        // At most the block new records go into is kept.
        EXPECT_LE(PLBuddyArena::blockCount(), before + 1);
    }
}

TEST(BuddyArena, RecordsReleasedFromSeveralThreads)
{
    const std::size_t before = PLBuddyArena::blockCount();
    std::vector<PLBuddyPtr> buddies = makeBuddies(4000);
    expectIntact(buddies);
    std::vector<std::thread> threads;
    constexpr int kThreads = 4;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&buddies, t] {
            for (size_t i = size_t(t); i < buddies.size(); i += kThreads)
                buddies[i].reset();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_LE(PLBuddyArena::blockCount(), before + 1);
    // The arena still serves records after that.
    expectIntact(makeBuddies(500));
}
