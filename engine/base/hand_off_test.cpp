#include "engine/base/hand_off.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace engine {
namespace {

TEST(HandOffTest, JobsRunInOrderOnAnotherThreadAndTheirWorkIsSeenAfterWait)
{
    std::vector<std::size_t> done; // written by the job, read after Wait only
    std::thread::id worker;
    HandOff handOff([&](std::size_t index) {
        worker = std::this_thread::get_id();
        done.push_back(index);
    });
    EXPECT_FALSE(handOff.Started());
    handOff.Wait(); // nothing under way: returns at once
    for (std::size_t i = 0; i < 100; ++i) {
        handOff.Hand(i % 2);
        handOff.Wait();
        ASSERT_EQ(done.size(), i + 1);
        EXPECT_EQ(done.back(), i % 2);
    }
    EXPECT_TRUE(handOff.Started());
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(HandOffTest, EndingWaitsForTheJobUnderWay)
{
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    {
        HandOff handOff([&](std::size_t) {
            while (!release.load())
                std::this_thread::yield();
            finished = true;
        });
        handOff.Hand(0);
        release = true;
    } // the destructor waits for the job, then ends the thread
    EXPECT_TRUE(finished.load());
}

TEST(HandOffTest, AnObjectNeverHandedAJobStartsNoThread)
{
    bool ran = false;
    {
        HandOff handOff([&](std::size_t) { ran = true; });
        EXPECT_FALSE(handOff.Started());
    }
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace engine
