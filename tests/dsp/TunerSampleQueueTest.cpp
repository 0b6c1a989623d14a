/*
 * Tests TunerSampleQueue as a bounded FIFO between one writer and one reader. A write before
 * prepare() stores nothing. A full queue holds totalSize - 1 samples and drops what does not fit
 * while keeping the oldest, and a second prepare() keeps the contents. Concurrent writes and reads
 * of random sizes deliver every value exactly once, in order.
 */
#include "dsp/TunerSampleQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

using namespace tarn;

namespace
{
TEST (TunerQueue, DropsWhatDoesNotFitAndKeepsTheOldest)
{
    TunerSampleQueue q;
    std::vector<float> x (40000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) i;

    // write() returns how many samples it stored.
    EXPECT_EQ (q.write (x.data(), 10), 0); // nothing stored before prepare
    q.prepare();
    // 40000 values are offered; the queue stores only totalSize - 1 of them.
    EXPECT_EQ (q.write (x.data(), (int) x.size()), TunerSampleQueue::totalSize - 1);
    EXPECT_EQ (q.write (x.data(), 5), 0);
    EXPECT_EQ (q.getFreeSpace(), 0);

    q.prepare(); // a later prepare keeps what is queued
    std::vector<float> out ((size_t) TunerSampleQueue::totalSize);
    ASSERT_EQ (q.read (out.data(), (int) out.size()), TunerSampleQueue::totalSize - 1);
    // The values kept are the first ones written, 0 to totalSize - 2.
    for (int i = 0; i < TunerSampleQueue::totalSize - 1; ++i)
        ASSERT_EQ (out[(size_t) i], (float) i);
}

TEST (TunerQueue, ProducerAndConsumerThreadsNeverTearOrReorder)
{
    TunerSampleQueue q;
    q.prepare();

    // Values count up modulo 2^24, which a float holds exactly. The producer only advances by
    // what was stored, so the consumer must see every value exactly once, in order.
    constexpr std::uint32_t wrap = 1u << 24;
    std::atomic<bool> finished{false};
    std::uint64_t produced = 0, consumed = 0, mismatches = 0;

    std::thread producer ([&]
                          {
        std::mt19937 rng (7);
        std::vector<float> block (700);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (1500);
        while (std::chrono::steady_clock::now() < end)
        {
            // Writes between 1 and 700 values at a time.
            const int n = 1 + (int) (rng() % 700);
            for (int i = 0; i < n; ++i)
                block[(size_t) i] = (float) ((produced + (std::uint64_t) i) % wrap);
            const int stored = q.write (block.data(), n);
            produced += (std::uint64_t) stored;
            // A short store means the queue was full, so the producer yields to let the consumer
            // drain it.
            if (stored < n)
                std::this_thread::yield();
        }
        finished.store (true); });

    std::thread consumer ([&]
                          {
        std::mt19937 rng (11);
        std::vector<float> block (900);
        for (;;)
        {
            // The flag is read before read(). An empty read after the producer has finished
            // therefore means nothing is left; reading the flag afterwards could miss a final
            // write.
            const bool producerDone = finished.load();
            const int got = q.read (block.data(), 1 + (int) (rng() % 900));
            for (int i = 0; i < got; ++i)
            {
                if (block[(size_t) i] != (float) (consumed % wrap))
                    ++mismatches;
                ++consumed;
            }
            if (got == 0)
            {
                if (producerDone)
                    break;
                std::this_thread::yield();
            }
        } });

    producer.join();
    consumer.join();

    // Producing more than four times the queue's size shows that its positions wrapped around.
    EXPECT_GT (produced, (std::uint64_t) TunerSampleQueue::totalSize * 4); // the queue wrapped many times
    EXPECT_EQ (consumed, produced);
    EXPECT_EQ (mismatches, 0u);
}

} // namespace
