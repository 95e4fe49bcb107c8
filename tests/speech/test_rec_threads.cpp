// The GUI thread polls the level and stops capture while the listening
// thread is inside rec_listen; two instances listen on two threads at once
// (the game's listener and a voice tuning).
#include "ep.h"
#include "memdrv.h"
#include "nn.h"
#include "rec.h"
#include "rec_probe.h"
#include "snd.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

namespace {

// A paced source: a block of noise every 2 ms, forever.
std::atomic<int> blocks_read{0};
int paced_open(void **h, unsigned, int, const char *) { static int dev; *h = &dev; return 0; }
int paced_close(void *) { return 0; }
int paced_start(void *) { return 0; }
int paced_stop(void *) { return 0; }
int paced_read(void *, void *buf, int bytes) {
    static std::mt19937 rng(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto *s = static_cast<int16_t *>(buf);
    for (int i = 0; i < bytes / 2; ++i) s[i] = static_cast<int16_t>(static_cast<int>(rng() % 2001) - 1000);
    blocks_read.fetch_add(1);
    return bytes;
}

TEST(Threads, StopFromAnotherThreadEndsListeningWithinABlock) {
    const SndDriver ops = {paced_open, paced_close, paced_start, paced_stop, paced_read, nullptr};
    ASSERT_EQ(snd_register(3, &ops), 0);
    const int n = rec_init(3, "");
    ASSERT_GT(n, 0);
    ASSERT_EQ(rec_start(n, 0), 0);

    std::atomic<int> result{1};
    std::thread listener([&] { result.store(rec_listen(n)); });
    while (blocks_read.load() < 20) {
        const int level = rec_level(n);
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 100);
        rec_get_snr(n);
        rec_set_snr(n, 40.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(rec_level(n), 0) << "noise at about -30 dBFS shows on the meter";
    EXPECT_EQ(rec_stop(n), 0);
    listener.join();
    EXPECT_EQ(result.load(), REC_LISTEN_STOPPED);
    EXPECT_EQ(rec_level(n), 0) << "no listening call in progress";
    EXPECT_EQ(rec_free(n), 0);
}

// Every word an instance finds in its sound, as {class, first, last}.
using Words = std::vector<std::vector<int64_t>>;
Words ListenThrough(int n) {
    Words words;
    int rc;
    while ((rc = rec_listen(n)) >= 0) {
        int64_t a = 0, b = 0;
        rec_word_frames(n, &a, &b);
        words.push_back({rc, a, b});
    }
    return words;
}

int OpenOn(const std::vector<int16_t> &sound) {
    memdrv_set_source(sound.data(), sound.size());
    const int n = rec_init(MEMDRV_DRIVER, "");
    EXPECT_GT(n, 0);
    EXPECT_EQ(rec_start(n, 0), 0);
    return n;
}

void Close(int n) {
    rec_stop(n);
    rec_free(n);
}

// Sounds of bursts of noise at many levels over a quiet noise floor, so
// that every frame's analysis differs between the two.
std::vector<int16_t> Busy(uint32_t seed, std::vector<std::pair<int, int>> bursts) {
    std::vector<int16_t> s = testutil::burst(600, 0, 599, 40, seed);
    int amplitude = 3000;
    for (const auto &b : bursts) {
        const std::vector<int16_t> loud = testutil::burst(600, b.first, b.second, amplitude, seed + 7);
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(s[i] + loud[i]);
        amplitude += 9000;
    }
    return s;
}

TEST(Threads, TwoInstancesListeningAtOnceHearWhatEachHearsAlone) {
    const std::vector<float> n0 = testutil::middle_loud_net0(), n1 = testutil::constant_net1(7);
    ASSERT_EQ(nn_install_image(0, n0.data(), n0.size()), 0);
    ASSERT_EQ(nn_install_image(1, n1.data(), n1.size()), 0);
    const std::vector<int16_t> a = Busy(11, {{100, 160}, {300, 340}, {470, 520}});
    const std::vector<int16_t> b = Busy(23, {{50, 90}, {200, 260}, {380, 420}});

    int n = OpenOn(a);
    const Words alone_a = ListenThrough(n);
    Close(n);
    n = OpenOn(b);
    const Words alone_b = ListenThrough(n);
    Close(n);
    ASSERT_GE(alone_a.size(), 2u);  // something to compare
    ASSERT_GE(alone_b.size(), 2u);

    for (int round = 0; round < 5; ++round) {
        const int na = OpenOn(a), nb = OpenOn(b);
        Words together_a, together_b;
        std::thread other([&] { together_b = ListenThrough(nb); });
        together_a = ListenThrough(na);
        other.join();
        EXPECT_EQ(together_a, alone_a) << "round " << round;
        EXPECT_EQ(together_b, alone_b) << "round " << round;
        Close(nb);
        Close(na);
    }
    nn_install_image(0, nullptr, 0);
    nn_install_image(1, nullptr, 0);
}

}  // namespace
