// The half-duplex gate and the held-back speech report: what the
// recogniser does with frames captured while the game itself was talking,
// and with words too quiet for the sensitivity.
#include "echo.h"
#include "ep.h"
#include "memdrv.h"
#include "nn.h"
#include "rec.h"
#include "rec_probe.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testutil::burst;

constexpr int64_t kMs = 1000;

TEST(EchoSpans, HeardFromTheFirstSampleUntilTheTailHasDiedAway) {
    echo_forget();
    const int64_t now = echo_now_us();
    const int id = echo_sound_begin(now + 500 * kMs);
    EXPECT_EQ(echo_heard(now - 100 * kMs, now - 1 * kMs), 0) << "before the sound started";
    EXPECT_EQ(echo_heard(now - 100 * kMs, now + 1 * kMs), 1) << "overlapping its start";
    EXPECT_EQ(echo_heard(now + 700 * kMs, now + 740 * kMs), 1) << "inside the room's tail";
    EXPECT_EQ(echo_heard(now + 500 * kMs + kEchoTailUs + 1, now + 2000 * kMs), 0) << "after the tail";

    echo_sound_until(id, now + 100 * kMs);  // it ended early
    EXPECT_EQ(echo_heard(now + 100 * kMs + kEchoTailUs + 1, now + 2000 * kMs), 0);
    echo_sound_until(id, now - 1000 * kMs);  // an end before the start counts as the start
    EXPECT_EQ(echo_heard(now + kEchoTailUs - 1, now + kEchoTailUs), 1);
    EXPECT_EQ(echo_heard(now + kEchoTailUs + 1 * kMs, now + 2000 * kMs), 0);
    echo_forget();
    EXPECT_EQ(echo_heard(now, now), 0);
}

TEST(EchoSpans, KeepsTheLatestSpansAndIgnoresOverwrittenOnes) {
    echo_forget();
    const int64_t now = echo_now_us();
    const int first = echo_sound_begin(now + 10 * kMs);
    for (int i = 0; i < kEchoSpans; ++i) echo_sound_begin(now + 10 * kMs);
    // The first span's slot now holds a later one: moving "its" end must
    // not stretch the later span.
    echo_sound_until(first, now + 60000 * kMs);
    EXPECT_EQ(echo_heard(now + 30000 * kMs, now + 30001 * kMs), 0);
    EXPECT_EQ(echo_heard(now, now + 1 * kMs), 1);
    echo_forget();
}

// A recogniser on the memory driver with a clock, fed one sound, with the
// test networks: speech wherever the middle of the window is loud, and
// every word is class 7.
class Gate : public ::testing::Test {
protected:
    static constexpr int kWordClass = 7;

    void SetUp() override {
        echo_forget();
        const std::vector<float> n0 = testutil::middle_loud_net0(), n1 = testutil::constant_net1(kWordClass);
        ASSERT_EQ(nn_install_image(0, n0.data(), n0.size()), 0);
        ASSERT_EQ(nn_install_image(1, n1.data(), n1.size()), 0);
    }
    void TearDown() override {
        if (instance_ > 0) {
            rec_stop(instance_);
            rec_free(instance_);
        }
        nn_install_image(0, nullptr, 0);
        nn_install_image(1, nullptr, 0);
        memdrv_set_source(nullptr, 0);
        memdrv_set_start_time(-1);
        echo_forget();
    }

    // Opens the recogniser on the sound, stamped as if its frame 0 had
    // been captured at `start` (-1: no clock).
    void Open(const std::vector<int16_t> &sound, int64_t start) {
        sound_ = sound;
        memdrv_set_source(sound_.data(), sound_.size());
        memdrv_set_start_time(start);
        instance_ = rec_init(MEMDRV_DRIVER, "");
        ASSERT_GT(instance_, 0);
        ASSERT_EQ(rec_start(instance_, 0), 0);
    }

    // Declares the game's own sound over capture frames [first, last] of a
    // capture that starts now or later; returns the capture time of frame 0.
    static int64_t PromptOver(int first, int last) {
        const int64_t start = echo_now_us() - first * REC_FRAME_US;
        echo_sound_begin(start + (last + 1) * REC_FRAME_US);
        return start;
    }

    // Every word the recogniser finds in the sound, as {class, first, last}.
    std::vector<std::vector<int64_t>> Words() {
        std::vector<std::vector<int64_t>> words;
        int rc;
        while ((rc = rec_listen(instance_)) >= 0) {
            int64_t a = 0, b = 0;
            rec_word_frames(instance_, &a, &b);
            words.push_back({rc, a, b});
        }
        EXPECT_EQ(rc, REC_LISTEN_SHORT_READ) << "the memory driver's end";
        return words;
    }

    std::vector<int16_t> sound_;
    int instance_ = -1;
};

TEST_F(Gate, AWordDuringThePromptIsNotHeard) {
    Open(burst(300, 100, 160, 30000), PromptOver(90, 170));
    EXPECT_TRUE(Words().empty());
    RecQuiet quiet{};
    ASSERT_EQ(rec_quiet(instance_, &quiet), 0);
    EXPECT_EQ(quiet.words, 0) << "the game's own voice is not a quiet player either";
}

TEST_F(Gate, TheSameWordAfterThePromptIsHeardWhole) {
    // The prompt's last frame is 40: its tail (250 ms, 20 frames) and a
    // window of 21 frames later, from frame 81 on, network 0 is trusted.
    Open(burst(300, 100, 160, 30000), PromptOver(10, 40));
    const auto words = Words();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], (std::vector<int64_t>{kWordClass, 100, 160}));
}

TEST_F(Gate, WithoutCaptureTimesNothingIsMuted) {
    echo_sound_begin(echo_now_us() + 60000 * kMs);  // a prompt "now", but the sound has no clock
    Open(burst(300, 100, 160, 30000), -1);
    const auto words = Words();
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0][0], kWordClass);
}

TEST_F(Gate, APromptStartingUnderAWordClosesItThere) {
    // The player goes on talking over the game's answer: the word ends
    // where the prompt (and its window) begins, and what follows the
    // prompt's tail is a word of its own again.
    Open(burst(500, 100, 300, 30000), PromptOver(200, 220));
    const auto words = Words();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0][1], 100);
    EXPECT_LT(words[0][2], 200 - 10) << "no decision whose window meets the prompt counts as speech";
    EXPECT_GT(words[1][1], 220 + 20) << "nor one inside its tail";
    EXPECT_EQ(words[1][2], 300);
}

TEST_F(Gate, FramesShowTheEchoDecision) {
    struct Seen {
        int echo = 0, speech_in_echo = 0;
    } seen;
    rec_set_frame_hook(
        [](void *ctx, const RecFrameInfo *f) {
            auto &s = *static_cast<Seen *>(ctx);
            s.echo += f->echo;
            s.speech_in_echo += f->echo && f->speech;
        },
        &seen);
    Open(burst(300, 100, 160, 30000), PromptOver(100, 119));
    Words();
    rec_set_frame_hook(nullptr, nullptr);
    // Frames 100..119 plus the 250 ms tail (19.5 frames), and the 20 frames
    // whose windows still reach back into them.
    EXPECT_GE(seen.echo, 20 + 19 + 20);
    EXPECT_LE(seen.echo, 20 + 21 + 20);
    EXPECT_EQ(seen.speech_in_echo, 0);
}

// Noise of amplitude 100 has its loudest band nearly 60 dB below the
// reference: network 0 (the test network) hears it, the 30 dB level gate
// keeps it out.
constexpr int kQuietAmplitude = 100;

TEST_F(Gate, AQuietWordIsReportedWithTheSensitivityItNeeds) {
    const std::vector<int16_t> quiet_word = burst(300, 100, 150, kQuietAmplitude);
    Open(quiet_word, -1);
    EXPECT_TRUE(Words().empty());
    RecQuiet quiet{};
    ASSERT_EQ(rec_quiet(instance_, &quiet), 0);
    EXPECT_EQ(quiet.words, 1);
    EXPECT_GT(quiet.needed_db, REC_SNR_DEFAULT);
    EXPECT_LT(quiet.needed_db, REC_SNR_MAX);
    const float needed = quiet.needed_db;
    rec_stop(instance_);
    rec_free(instance_);

    // Just below what it needs it stays out; with what it needs it is a word.
    Open(quiet_word, -1);
    ASSERT_EQ(rec_set_snr(instance_, needed - 1.0f), 0);
    EXPECT_TRUE(Words().empty());
    rec_stop(instance_);
    rec_free(instance_);
    Open(quiet_word, -1);
    ASSERT_EQ(rec_set_snr(instance_, needed + 0.5f), 0);
    EXPECT_EQ(Words().size(), 1u);
    ASSERT_EQ(rec_quiet(instance_, &quiet), 0);
    EXPECT_EQ(quiet.words, 0) << "a word that got through was not held back";
}

TEST_F(Gate, ShortQuietSoundsAndLoudWordsAreNotHeldBackWords) {
    // Eight quiet frames are one too few for a word.
    std::vector<int16_t> sound = burst(400, 100, 100 + rec_params.startFrames - 2, kQuietAmplitude);
    const std::vector<int16_t> loud = burst(400, 250, 300, 30000, 2);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(sound[i] + loud[i]);
    Open(sound, -1);
    EXPECT_EQ(Words().size(), 1u);
    RecQuiet quiet{};
    ASSERT_EQ(rec_quiet(instance_, &quiet), 0);
    EXPECT_EQ(quiet.words, 0);
    EXPECT_EQ(rec_quiet(instance_ + 1, &quiet), REC_QUIET_SLOT_FREE) << "a free slot";
}

TEST_F(Gate, EachQuietWordCountsOnceAndRestartingClearsTheCount) {
    std::vector<int16_t> sound = burst(500, 50, 80, kQuietAmplitude);
    const std::vector<int16_t> second = burst(500, 250, 300, kQuietAmplitude, 3);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(sound[i] + second[i]);
    Open(sound, -1);
    Words();
    RecQuiet quiet{};
    ASSERT_EQ(rec_quiet(instance_, &quiet), 0);
    EXPECT_EQ(quiet.words, 2);
    rec_stop(instance_);
    ASSERT_EQ(rec_start(instance_, 0), 0);
    ASSERT_EQ(rec_quiet(instance_, &quiet), 0);
    EXPECT_EQ(quiet.words, 0);
}

}  // namespace
