// Listening allocates nothing: every operator new in the process is counted
// while rec_listen runs over a stream with several words.
#include "ep.h"
#include "memdrv.h"
#include "nn.h"
#include "rec.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// A relaxed atomic is enough, because only the total is read, before and after listening.
std::atomic<long> allocations{0};
}

// Replaces the global operator new. A zero-byte request becomes a one-byte malloc, so a successful
// call never returns null. Failure throws std::bad_alloc.
void *operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The array form forwards, so each allocation is counted once.
void *operator new[](std::size_t n) { return operator new(n); }
// The nothrow form is counted too, and returns null on failure instead of throwing.
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void *operator new[](std::size_t n, const std::nothrow_t &t) noexcept { return operator new(n, t); }
// Each delete form frees with std::free, matching the malloc calls above, including the sized
// forms.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Allocation, ListeningAllocatesNothingAfterInit) {
    const std::vector<float> n0 = testutil::middle_loud_net0(), n1 = testutil::constant_net1(3);
    ASSERT_EQ(nn_install_image(0, n0.data(), n0.size()), 0);
    ASSERT_EQ(nn_install_image(1, n1.data(), n1.size()), 0);
    // Three bursts, one longer than the ring.
    std::vector<int16_t> sound = testutil::burst(1400, 100, 150, 30000, 1);
    const std::vector<int16_t> more = testutil::burst(1400, 300, 360, 30000, 2);
    const std::vector<int16_t> longer = testutil::burst(1400, 500, 1000, 30000, 3);
    // The three bursts come from seeds 1, 2 and 3 and are summed sample by sample into one stream.
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(sound[i] + more[i] + longer[i]);

    memdrv_set_source(sound.data(), sound.size());
    const int n = rec_init(MEMDRV_DRIVER, "");
    ASSERT_GT(n, 0);
    ASSERT_EQ(rec_start(n, 0), 0);

    int results[8];
    int count = 0;
    // The snapshot is taken after init and start, so their allocations are not counted.
    const long before = allocations.load();
    while (count < 8) {
        results[count] = rec_listen(n);
        // rec_level runs inside the counted span, so the meter is held to the no-allocation rule
        // as well.
        rec_level(n);
        if (results[count++] == REC_LISTEN_SHORT_READ) break;
    }
    const long during = allocations.load() - before;

    EXPECT_EQ(during, 0);
    // Four results are expected: two words of class 3, the burst longer than the ring, then the
    // end of the stream.
    ASSERT_EQ(count, 4);
    EXPECT_EQ(results[0], 3);
    EXPECT_EQ(results[1], 3);
    EXPECT_EQ(results[2], REC_LISTEN_TOO_LONG);
    EXPECT_EQ(results[3], REC_LISTEN_SHORT_READ);
    rec_stop(n);
    rec_free(n);
    // This test has no fixture TearDown, so it withdraws the networks itself.
    nn_install_image(0, nullptr, 0);
    nn_install_image(1, nullptr, 0);
}

}  // namespace
