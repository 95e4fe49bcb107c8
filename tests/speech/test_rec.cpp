// Recogniser instances, the device table and the memory driver, end to end.
#include "rec.h"

#include "ep.h"
#include "memdrv.h"
#include "nn.h"
#include "rec_probe.h"
#include "snd.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using testutil::burst;

// The numbers behind the names are a contract with everything that reads
// them (the listening service, the tools, logs, the trainer): they stay put.
static_assert(REC_INIT_BLOCK_ALLOC == -5 && REC_INIT_RING_ALLOC == -6 && REC_INIT_FRONT_END == -7 &&
              REC_INIT_HISTORY_ALLOC == -8 && REC_INIT_LEVEL_ALLOC == -9 && REC_INIT_WINDOW_ALLOC == -24 &&
              REC_INIT_PATTERN_ALLOC == -25 && REC_INIT_NO_SLOT == -26);
static_assert(REC_FREE_SLOT_FREE == -1 && REC_FREE_CAPTURING == -2);
static_assert(REC_START_SLOT_FREE == -2 && REC_START_CAPTURING == -3);
static_assert(REC_STOP_SLOT_FREE == -1 && REC_STOP_STOPPED == -2);
static_assert(REC_LISTEN_TOO_LONG == -2 && REC_LISTEN_SHORT_READ == -4 && REC_LISTEN_NO_INSTANCE == -5 &&
              REC_LISTEN_READ_FAILED == -6 && REC_LISTEN_STOPPED == -7);
static_assert(REC_LEVEL_SLOT_FREE == -1 && REC_GET_SNR_SLOT_FREE == -1.0f && REC_SET_SNR_OUT_OF_RANGE == -1 &&
              REC_SET_SNR_SLOT_FREE == -2 && REC_QUIET_SLOT_FREE == -1 && REC_WORD_FRAMES_NONE == -1);
static_assert(REC_BLOCK_WORD == 0 && REC_BLOCK_MORE == -1 && REC_BLOCK_TOO_LONG == -2 && REC_BLOCK_NO_INSTANCE == -5);
static_assert(SND_OPEN_BAD_MODE == -24 && SND_OPEN_NO_HANDLE == -18 && SND_OPEN_FAILED == -20 &&
              SND_START_FAILED == -1 && SND_START_HANDLE_FREE == -2 && SND_START_AGAIN == -4 &&
              SND_STOP_HANDLE_FREE == -1 && SND_READ_FAILED == -1 && SND_CLOSE_HANDLE_FREE == -1 &&
              SND_WHEN_UNKNOWN == -1 && SND_REGISTER_BAD_DRIVER == -1);
static_assert(REC_SNR_DEFAULT == 30.0f && REC_SNR_MAX == 70.0f && REC_SNR_STEP == 5.0f);

// A driver that serves silence and counts reads; reads can be made to fail.
struct FakeDevice {
    int reads = 0;
    int result = FE_BLOCK_BYTES;  // what read returns
} fake;

int fake_open(void **h, unsigned, int, const char *) { *h = &fake; return 0; }
int fake_close(void *) { return 0; }
int fake_start(void *) { return 0; }
int fake_stop(void *) { return 0; }
int fake_read(void *, void *buf, int bytes) {
    fake.reads++;
    std::fill_n(static_cast<char *>(buf), bytes, 0);
    return fake.result;
}
constexpr int kFakeDriver = 3;
const SndDriver kFakeOps = {fake_open, fake_close, fake_start, fake_stop, fake_read, nullptr};

class Recogniser : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp re-registers the fake under number 3 for each test. It then resets the global
        // fake, so read counts and a forced read result never carry over from an earlier test.
        ASSERT_EQ(snd_register(kFakeDriver, &kFakeOps), 0);
        fake = FakeDevice{};
    }
    void TearDown() override {
        // Instance numbers start at 1, so this walks every slot. It ignores the codes because most
        // slots are already free or stopped by then.
        for (int n = 1; n <= REC_MAX_INSTANCES; ++n) {
            rec_stop(n);
            rec_free(n);
        }
        // Withdraws both networks and the memory source, so the next test starts with none. The
        // first check of the memory driver test relies on no source being set.
        nn_install_image(0, nullptr, 0);
        nn_install_image(1, nullptr, 0);
        memdrv_set_source(nullptr, 0);
    }
    // Test networks: speech when the middle of the window is loud; every
    // word is class 7.
    void install_test_networks() {
        const std::vector<float> n0 = testutil::middle_loud_net0(), n1 = testutil::constant_net1(7);
        ASSERT_EQ(nn_install_image(0, n0.data(), n0.size()), 0);
        ASSERT_EQ(nn_install_image(1, n1.data(), n1.size()), 0);
    }
    // Returns the instance number even when an EXPECT fails, so the test goes on and reports its
    // own mismatch.
    int open_on(const std::vector<int16_t> &samples) {
        memdrv_set_source(samples.data(), samples.size());
        const int n = rec_init(MEMDRV_DRIVER, "");
        EXPECT_GT(n, 0);
        EXPECT_EQ(rec_start(n, 0), 0);
        return n;
    }
};

TEST_F(Recogniser, LifecycleCodes) {
    // Driver 4 was never registered, so rec_init passes on the device table's SND_OPEN_FAILED.
    EXPECT_EQ(rec_init(kFakeDriver + 1, ""), SND_OPEN_FAILED) << "unregistered driver";
    // Slots are handed out in order from 1, and the test expects a fourth rec_init to find no free
    // slot.
    const int a = rec_init(kFakeDriver, ""), b = rec_init(kFakeDriver, ""), c = rec_init(kFakeDriver, "");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(rec_init(kFakeDriver, ""), REC_INIT_NO_SLOT);

    // A fresh instance is not capturing, so both listen and stop report that before any start.
    EXPECT_EQ(rec_listen(a), REC_LISTEN_STOPPED) << "not capturing yet";
    EXPECT_EQ(rec_stop(a), REC_STOP_STOPPED);
    EXPECT_EQ(rec_start(a, 0), 0);
    // A second start while capturing is refused, and so is freeing a capturing instance.
    EXPECT_EQ(rec_start(a, 0), REC_START_CAPTURING);
    EXPECT_EQ(rec_free(a), REC_FREE_CAPTURING);
    EXPECT_EQ(rec_stop(a), 0);
    EXPECT_EQ(rec_stop(a), REC_STOP_STOPPED);

    // Freeing one instance keeps the shared tables for the others.
    EXPECT_EQ(rec_free(b), 0);
    EXPECT_EQ(rec_free(b), REC_FREE_SLOT_FREE);
    EXPECT_EQ(rec_start(c, 0), 0);
    // A read of 100 bytes instead of a full block counts as a short read. A negative read result
    // counts as a failed read.
    fake.result = 100;
    EXPECT_EQ(rec_listen(c), REC_LISTEN_SHORT_READ) << "short read";
    fake.result = SND_READ_FAILED;
    EXPECT_EQ(rec_listen(c), REC_LISTEN_READ_FAILED);
    EXPECT_EQ(rec_stop(c), 0);

    // Every per-slot call on the freed b reports its own slot-free code. Instance 0 is never
    // valid.
    EXPECT_EQ(rec_start(b, 0), REC_START_SLOT_FREE);
    EXPECT_EQ(rec_listen(b), REC_LISTEN_NO_INSTANCE);
    EXPECT_EQ(rec_listen(0), REC_LISTEN_NO_INSTANCE);
    EXPECT_EQ(rec_level(b), REC_LEVEL_SLOT_FREE);
    EXPECT_EQ(rec_get_snr(b), REC_GET_SNR_SLOT_FREE);
    EXPECT_EQ(rec_set_snr(b, 20.0f), REC_SET_SNR_SLOT_FREE);
}

TEST_F(Recogniser, SnrThresholdRange) {
    const int n = rec_init(kFakeDriver, "");
    EXPECT_EQ(rec_get_snr(n), REC_SNR_DEFAULT);
    // Zero, negatives, anything above REC_SNR_MAX and NaN are refused. A refused value leaves the
    // threshold where it was, so it still reads REC_SNR_DEFAULT.
    for (float bad : {0.0f, -5.0f, 70.5f, NAN}) {
        EXPECT_EQ(rec_set_snr(n, bad), REC_SET_SNR_OUT_OF_RANGE) << bad;
        EXPECT_EQ(rec_get_snr(n), REC_SNR_DEFAULT);
    }
    // REC_SNR_MAX itself is accepted, so the upper bound is inclusive.
    EXPECT_EQ(rec_set_snr(n, 70.0f), 0);
    EXPECT_EQ(rec_get_snr(n), 70.0f);
}

TEST_F(Recogniser, ThreeSecondBudgetEndsAtTheTwentyFourthBlock) {
    const int n = rec_init(kFakeDriver, "");
    ASSERT_EQ(rec_start(n, 3), 0);
    EXPECT_EQ(rec_listen(n), REC_LISTEN_SHORT_READ);
    // The fake always returns full blocks of silence, so only the three-second budget can end this
    // listen. The test expects it to end on the 24th read.
    EXPECT_EQ(fake.reads, 24);
    EXPECT_EQ(rec_listen(n), REC_LISTEN_SHORT_READ) << "the budget stays spent";
    // Each later call makes one more read and reports the spent budget again.
    EXPECT_EQ(fake.reads, 25);
}

TEST_F(Recogniser, LevelFollowsTheLoudestRecentFrame) {
    const int n = rec_init(kFakeDriver, "");
    RecInstance *r = rec_instance(n);
    auto level_with = [&](float energy) {
        for (int i = 0; i < REC_RING_FRAMES; ++i) r->energy_ring[i].store(0.0f);
        r->energy_ring[395].store(energy);  // ring index 0: looks at 390..399
        r->energy_ring[5].store(256e12f);   // not among the last ten
        return rec_level(n);
    };
    // With the listening flag clear the level is 0, however loud the ring is.
    EXPECT_EQ(level_with(256e9f), 0) << "not listening";
    r->listening.store(1);
    EXPECT_EQ(level_with(256e9f), 100);
    // The same energy reads 59 at the default 30 dB threshold and 79 at 60 dB, so the threshold
    // enters the scale. 256e5 reads 0.
    EXPECT_EQ(level_with(256 * std::pow(10.0f, 7.5f)), 59);
    EXPECT_EQ(level_with(256e5f), 0);
    EXPECT_EQ(level_with(0.0f), 0);
    ASSERT_EQ(rec_set_snr(n, 60.0f), 0);
    EXPECT_EQ(level_with(256 * std::pow(10.0f, 7.5f)), 79);
    // Clears the flag that was set by hand, so the fixture's stop and free see an instance that is
    // not listening.
    r->listening.store(0);
}

TEST_F(Recogniser, DeviceTableCodes) {
    // Mode 3 is a bad mode while mode 2 is accepted. Driver numbers 0 and SND_MAX_DRIVERS are
    // outside the table and fail to open.
    EXPECT_EQ(snd_open(kFakeDriver, 3, 20000, 5120, ""), SND_OPEN_BAD_MODE);
    EXPECT_EQ(snd_open(0, 2, 20000, 5120, ""), SND_OPEN_FAILED);
    EXPECT_EQ(snd_open(SND_MAX_DRIVERS, 2, 20000, 5120, ""), SND_OPEN_FAILED);
    std::vector<int> handles;
    for (int i = 0; i < SND_MAX_HANDLES; ++i) handles.push_back(snd_open(kFakeDriver, 2, 20000, 5120, ""));
    // Handles are numbered 1 to SND_MAX_HANDLES in order, and one more open finds no handle.
    for (int i = 0; i < SND_MAX_HANDLES; ++i) EXPECT_EQ(handles[i], i + 1);
    EXPECT_EQ(snd_open(kFakeDriver, 2, 20000, 5120, ""), SND_OPEN_NO_HANDLE);
    for (int h : handles) EXPECT_EQ(snd_close(h), 0);
    // After all handles are closed, handle 1 is free, so close, start, stop and read each return
    // their handle-free code. Handle 0 fails to read as well.
    EXPECT_EQ(snd_close(1), SND_CLOSE_HANDLE_FREE);
    EXPECT_EQ(snd_start(1), SND_START_HANDLE_FREE);
    EXPECT_EQ(snd_stop(1), SND_STOP_HANDLE_FREE);
    char buf[4];
    EXPECT_EQ(snd_read(1, buf, 4), SND_READ_FAILED);
    EXPECT_EQ(snd_read(0, buf, 4), SND_READ_FAILED);
    EXPECT_EQ(snd_register(0, &kFakeOps), SND_REGISTER_BAD_DRIVER);
    EXPECT_EQ(snd_register(SND_MAX_DRIVERS, &kFakeOps), SND_REGISTER_BAD_DRIVER);
}

TEST_F(Recogniser, MemoryDriverServesDataThenOneSecondOfSilenceThenShortReads) {
    EXPECT_EQ(snd_open(MEMDRV_DRIVER, 2, 20000, 5120, ""), SND_OPEN_FAILED) << "no source handed over";
    std::vector<int16_t> data(3000, 7);
    memdrv_set_source(data.data(), data.size());
    const int h = snd_open(MEMDRV_DRIVER, 2, 20000, 5120, "");
    ASSERT_GT(h, 0);
    std::vector<int16_t> buf(FE_BLOCK_SAMPLES);
    size_t served = 0, sevens = 0;
    int rc;
    while ((rc = snd_read(h, buf.data(), FE_BLOCK_BYTES)) == FE_BLOCK_BYTES) {
        for (int16_t s : buf) sevens += s == 7;
        served += FE_BLOCK_SAMPLES;
    }
    for (int i = 0; i < rc / 2; ++i) EXPECT_EQ(buf[i], 0);
    served += rc / 2;
    // Everything served is the data followed by MEMDRV_TAIL_SAMPLES zeros. Only the data carries
    // the value 7.
    EXPECT_EQ(served, data.size() + MEMDRV_TAIL_SAMPLES);
    EXPECT_EQ(sevens, data.size());
    // Once the tail is spent, a read returns 0 bytes.
    EXPECT_EQ(snd_read(h, buf.data(), FE_BLOCK_BYTES), 0);
    EXPECT_EQ(snd_close(h), 0);
}

// A pull source that hands out a buffer in pieces of the given sizes, in
// turn, and counts the calls made after it said the data had ended.
struct Pieces {
    const std::vector<int16_t> *data;
    std::vector<size_t> sizes;
    size_t position = 0, turn = 0;
    int calls_after_end = 0;
    bool ended = false;
    long fail_after = -1;  // samples after which pull fails; -1 never

    // When the previous call returned 0, this call is counted in calls_after_end. From fail_after
    // samples on, it returns -1. Otherwise it serves the smallest of max, the current piece size
    // and what remains. With sizes {7, 2560, 13}, 3000 samples left and max 2560, successive calls
    // serve 7, 2560, 13, then 7 again.
    static long pull(void *ctx, int16_t *out, size_t max) {
        Pieces &p = *static_cast<Pieces *>(ctx);
        if (p.ended) ++p.calls_after_end;
        if (p.fail_after >= 0 && p.position >= static_cast<size_t>(p.fail_after)) return -1;
        // turn cycles through sizes, so pieces repeat in the given order until the data runs out.
        size_t n = std::min({max, p.sizes[p.turn++ % p.sizes.size()], p.data->size() - p.position});
        std::copy_n(p.data->begin() + static_cast<long>(p.position), n, out);
        p.position += n;
        // ended becomes true only on an empty piece. It is reset if a later call finds data.
        p.ended = n == 0;
        return static_cast<long>(n);
    }
};

// Every read of an open memory device until it returns 0: its result and
// the samples it served.
std::vector<std::vector<int16_t>> drain(int handle, int bytes) {
    std::vector<std::vector<int16_t>> reads;
    // The buffer holds bytes/2 + 1 samples, so an odd request fits. For 333 bytes that is 167
    // samples, or 334 bytes.
    std::vector<int16_t> buf(static_cast<size_t>(bytes) / 2 + 1);
    // The loop stops after 1000 reads, so a device that never returns 0 cannot hang the test. It
    // also stops on a negative result without recording it.
    for (int rc = -1; rc != 0 && reads.size() < 1000;) {
        rc = snd_read(handle, buf.data(), bytes);
        if (rc < 0) break;
        reads.emplace_back(buf.begin(), buf.begin() + rc / 2);
    }
    return reads;
}

TEST_F(Recogniser, MemoryDriverPullSourceServesExactlyWhatABufferDoes) {
    std::vector<int16_t> data(3 * FE_BLOCK_SAMPLES + 1234);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(i * 37 % 60001 - 30000);
    // Piece sizes of 1, a mix, and one larger than any read. Counts of the whole data, none, and
    // exactly two blocks. Reads of a full block and of an odd 333 bytes.
    for (const std::vector<size_t> &sizes : {std::vector<size_t>{1}, {7, 2560, 13}, {100000}}) {
        for (const size_t count : {data.size(), size_t{0}, size_t{2 * FE_BLOCK_SAMPLES}}) {
            const std::vector<int16_t> part(data.begin(), data.begin() + static_cast<long>(count));
            for (const int bytes : {int{FE_BLOCK_BYTES}, 333}) {
                memdrv_set_source(data.data(), count);  // never nullptr, even for 0
                int h = snd_open(MEMDRV_DRIVER, 2, 20000, 5120, "");
                ASSERT_GT(h, 0);
                const auto from_buffer = drain(h, bytes);
                snd_close(h);
                // The pull source sees only the first count samples, the same span the buffer
                // source was given.
                Pieces p{&part, sizes};
                memdrv_set_pull(Pieces::pull, &p);
                h = snd_open(MEMDRV_DRIVER, 2, 20000, 5120, "");
                ASSERT_GT(h, 0);
                // Comparing read by read checks that each read's length matches, not only the
                // total.
                EXPECT_EQ(drain(h, bytes), from_buffer) << count << " samples, reads of " << bytes << " bytes";
                EXPECT_EQ(p.calls_after_end, 0) << "pull is not asked again once it said the data ended";
                snd_close(h);
            }
        }
    }
    // A pull function with a null context, then a null function, leaves no source. The open then
    // fails with -20, which is SND_OPEN_FAILED.
    memdrv_set_pull(Pieces::pull, nullptr);
    memdrv_set_pull(nullptr, nullptr);
    EXPECT_EQ(snd_open(MEMDRV_DRIVER, 2, 20000, 5120, ""), -20) << "a withdrawn pull source";
}

TEST_F(Recogniser, PullSourceFeedsTheRecogniserAndItsFailureEndsListening) {
    install_test_networks();
    const std::vector<int16_t> sound = burst(400, 100, 160, 30000);
    // Pieces of 1000, 3 and 2560 samples make each block from several pulls of uneven size.
    Pieces p{&sound, {1000, 3, 2560}};
    memdrv_set_pull(Pieces::pull, &p);
    int n = rec_init(MEMDRV_DRIVER, "");
    ASSERT_GT(n, 0);
    ASSERT_EQ(rec_start(n, 0), 0);
    EXPECT_EQ(rec_listen(n), 7);
    int64_t a = 0, b = 0;
    ASSERT_EQ(rec_word_frames(n, &a, &b), 0);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 160);
    // -4 is REC_LISTEN_SHORT_READ. The stream ends after the data and the silent tail.
    EXPECT_EQ(rec_listen(n), -4) << "then the data and the second of silence end";
    rec_stop(n);
    rec_free(n);

    Pieces failing{&sound, {2560}};
    // Pulls fail once 50 frames' worth of samples have been served. That is before frame 100,
    // where the burst starts, so no word is found. The result is -6, REC_LISTEN_READ_FAILED.
    failing.fail_after = 50 * FE_FRAME_LEN;
    memdrv_set_pull(Pieces::pull, &failing);
    n = rec_init(MEMDRV_DRIVER, "");
    ASSERT_GT(n, 0);
    ASSERT_EQ(rec_start(n, 0), 0);
    EXPECT_EQ(rec_listen(n), -6) << "a failing source is a failed read, before the burst";
    EXPECT_EQ(rec_listen(n), -6) << "and stays failed";
}

TEST_F(Recogniser, FindsANoiseBurstAndClassifiesIt) {
    install_test_networks();
    const int first = 100, last = 160;
    const std::vector<int16_t> sound = burst(400, first, last, 30000);
    const int n = open_on(sound);
    EXPECT_EQ(rec_listen(n), 7);
    int64_t a = 0, b = 0;
    ASSERT_EQ(rec_word_frames(n, &a, &b), 0);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, last);
    // After the stream ends, no word remains, so rec_word_frames reports REC_WORD_FRAMES_NONE.
    EXPECT_EQ(rec_listen(n), REC_LISTEN_SHORT_READ) << "then the stream ends";
    EXPECT_EQ(rec_word_frames(n, &a, &b), REC_WORD_FRAMES_NONE);
}

TEST_F(Recogniser, LevelGateIgnoresQuietSoundBelowTheThreshold) {
    install_test_networks();
    // Noise of amplitude 8 is roughly 60 dB below full scale.
    const std::vector<int16_t> sound = burst(300, 50, 150, 8);
    int n = open_on(sound);
    EXPECT_EQ(rec_listen(n), REC_LISTEN_SHORT_READ) << "30 dB threshold: nothing heard";
    rec_stop(n);
    rec_free(n);
    n = open_on(sound);
    ASSERT_EQ(rec_set_snr(n, 70.0f), 0);
    EXPECT_EQ(rec_listen(n), 7) << "70 dB threshold: the gate never blocks";
}

TEST_F(Recogniser, WordLongerThanTheRingReportsOverflow) {
    install_test_networks();
    // The burst runs from frame 20 to 520. rec_listen reports REC_LISTEN_TOO_LONG, yet
    // rec_word_frames still gives the whole span.
    const std::vector<int16_t> sound = burst(700, 20, 520, 30000);
    const int n = open_on(sound);
    EXPECT_EQ(rec_listen(n), REC_LISTEN_TOO_LONG);
    int64_t a = 0, b = 0;
    ASSERT_EQ(rec_word_frames(n, &a, &b), 0);
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 520);
    EXPECT_EQ(rec_listen(n), REC_LISTEN_SHORT_READ);
}

TEST_F(Recogniser, FrameHookSeesEveryFrame) {
    install_test_networks();
    const std::vector<int16_t> sound = burst(100, 30, 60, 30000);
    struct Seen { int frames = 0, speech = 0; int64_t last = -1; bool in_order = true; } seen;
    rec_set_frame_hook(
        [](void *ctx, const RecFrameInfo *f) {
            auto &s = *static_cast<Seen *>(ctx);
            // Frames must arrive numbered from 0 without gaps. Each ring_pos must be the frame
            // number modulo REC_RING_FRAMES.
            s.in_order = s.in_order && f->frame == s.last + 1 && f->ring_pos == f->frame % REC_RING_FRAMES;
            s.last = f->frame;
            s.frames++;
            s.speech += f->speech;
        },
        &seen);
    const int n = open_on(sound);
    // Listens until a negative result, which here is the end of the stream.
    while (rec_listen(n) >= 0) {
    }
    // The hook is set for all instances and holds the address of the local seen. It is cleared
    // before seen goes out of scope.
    rec_set_frame_hook(nullptr, nullptr);
    EXPECT_TRUE(seen.in_order);
    // Only whole blocks yield frames. The integer division drops the final partial block of data
    // plus tail.
    EXPECT_EQ(seen.frames, (100 * FE_FRAME_LEN + MEMDRV_TAIL_SAMPLES) / FE_BLOCK_SAMPLES * FE_FRAMES_PER_BLOCK);
    // 31 speech frames are frames 30 to 60, counted inclusively.
    EXPECT_EQ(seen.speech, 31);
}

}  // namespace
