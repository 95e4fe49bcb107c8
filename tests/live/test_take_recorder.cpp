// The voice tuning's takes: when one is complete, what it is, and the
// audio it holds, from a capture scripted block by block.
#include "TakeRecorder.h"

#include "rec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kBlockFrames = 10;
constexpr int kBlockSamples = kBlockFrames * TakeRecorder::kFrameSamples;

// Feeds blocks whose samples say their absolute frame number (frame % 30000),
// so the test can tell which audio a take holds, and each frame's speech
// decision: speech for the frames the test names.
class Capture {
public:
    explicit Capture(TakeRecorder &r) : r_(r) {}
    void Blocks(int n, int64_t speech_from = -1, int64_t speech_to = -1) {
        for (int b = 0; b < n; ++b) {
            std::vector<int16_t> s(kBlockSamples);
            for (int i = 0; i < kBlockSamples; ++i)
                s[i] = static_cast<int16_t>((frame_ + i / TakeRecorder::kFrameSamples) % 30000);
            r_.OnAudio(s.data(), kBlockSamples, frame_);
            for (int f = 0; f < kBlockFrames; ++f, ++frame_)
                r_.OnSpeech(frame_, frame_ >= speech_from && frame_ <= speech_to);
        }
    }
    void Restart() { frame_ = 0; }
    int64_t Frame() const { return frame_; }

private:
    TakeRecorder &r_;
    int64_t frame_ = 0;
};

struct Done {
    int calls = 0;
    static void Count(void *ctx) { static_cast<Done *>(ctx)->calls++; }
};

class Recorder : public ::testing::Test {
protected:
    Done done;
    TakeRecorder rec{Done::Count, &done};
    Capture cap{rec};
    TakeRecorder::Take take;
};

// The recogniser reports a word 29 frames after its last frame; the take
// waits until the decisions about the 0.6 s after the word show no second
// word beginning (56 frames after it, judged 10 frames late).
TEST_F(Recorder, AWordIsCompleteOnceNoSecondOneBeganAndHoldsItsLeadAndTail) {
    cap.Blocks(5);
    rec.Arm(7);
    cap.Blocks(10, 90, 130);              // frames 50..149, speech decided for 80..120
    rec.OnUtterance(3, 80, 120);
    cap.Blocks(3);                        // decisions about frames up to 169
    EXPECT_FALSE(rec.Collect(&take));
    EXPECT_EQ(done.calls, 0);
    cap.Blocks(1);                        // ... up to 179 >= 120 + 47 + 9
    EXPECT_EQ(done.calls, 1);
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.id, 7);
    EXPECT_EQ(take.outcome, TakeRecorder::kWord);
    EXPECT_EQ(take.result, 3);
    const int first = 80 - TakeRecorder::kLeadFrames, last = 120 + TakeRecorder::kTailFrames;
    ASSERT_EQ(take.audio.size(), static_cast<size_t>(last - first + 1) * TakeRecorder::kFrameSamples);
    EXPECT_EQ(take.audio.front(), first);
    EXPECT_EQ(take.audio.back(), last);
    EXPECT_EQ(take.word_first, TakeRecorder::kLeadFrames);
    EXPECT_EQ(take.word_last, 120 - first);
    EXPECT_FALSE(rec.Collect(&take)) << "handed over once";
    cap.Blocks(60, 300, 400);
    EXPECT_EQ(done.calls, 1) << "no more takes until armed again";
}

TEST_F(Recorder, ASecondWordBeginningSoonAfterCutsTheTake) {
    rec.Arm(1);
    rec.OnUtterance(5, -40, -5);          // ended before the take began: not part of it
    cap.Blocks(10, 30, 60);               // a word at 20..50 (decided 10 frames late)
    rec.OnUtterance(4, 20, 50);
    cap.Blocks(1, 102, 200);              // a second word from 92 on (decided from 102)
    EXPECT_FALSE(rec.Collect(&take)) << "eight speech frames are not a word yet";
    cap.Blocks(1, 102, 200);
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.outcome, TakeRecorder::kTwoWords);
    EXPECT_EQ(take.result, 4);
    EXPECT_EQ(take.audio.back(), 119) << "the second word as far as it got";

    rec.Arm(2);                           // speech long after the word is the next take's
    cap.Blocks(5, 130, 160);
    rec.OnUtterance(6, 120, 150);
    cap.Blocks(10, 220, 300);             // speech about frames from 210: 60 after the word
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.outcome, TakeRecorder::kWord);

    rec.Arm(3);                           // or the recogniser reports a second utterance
    rec.OnUtterance(7, 250, 270);
    rec.OnUtterance(8, 280, 300);
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.outcome, TakeRecorder::kTwoWords);

    rec.Arm(4);
    cap.Blocks(3);
    rec.OnUtterance(REC_LISTEN_TOO_LONG, cap.Frame() - 400, cap.Frame() - 30);
    ASSERT_TRUE(rec.Collect(&take)) << "at once";
    EXPECT_EQ(take.outcome, TakeRecorder::kTooLong);
}

TEST_F(Recorder, NothingHeardHeldBackAndLost) {
    rec.Arm(3);
    cap.Blocks(TakeRecorder::kTimeoutFrames / kBlockFrames);
    EXPECT_FALSE(rec.Collect(&take));
    cap.Blocks(1);
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.outcome, TakeRecorder::kNothing);
    EXPECT_GE(take.audio.size(), static_cast<size_t>(TakeRecorder::kTimeoutFrames) * TakeRecorder::kFrameSamples);
    EXPECT_EQ(take.word_first, -1);

    rec.Arm(4);
    cap.Blocks(20);
    rec.HeldBack();
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.outcome, TakeRecorder::kHeldBack);
    EXPECT_EQ(take.audio.size(), static_cast<size_t>(20 * kBlockSamples)) << "what the take had heard";

    rec.Arm(5);
    cap.Blocks(5);
    cap.Restart();  // the sound server came back: capture counts from 0
    cap.Blocks(1);
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.outcome, TakeRecorder::kLost);

    rec.Arm(6);  // and takes go on after the restart
    cap.Blocks(2);
    rec.OnUtterance(2, 5, 15);
    cap.Blocks(9);
    ASSERT_TRUE(rec.Collect(&take));
    EXPECT_EQ(take.outcome, TakeRecorder::kWord);
    EXPECT_EQ(take.audio.front(), 0) << "the ring holds nothing from before the restart's frame 0";
}

TEST_F(Recorder, DisarmedItKeepsListeningButTakesNothing) {
    cap.Blocks(3);
    rec.OnUtterance(1, 2, 20);
    rec.HeldBack();
    cap.Blocks(60);
    EXPECT_EQ(done.calls, 0);
    rec.Arm(8);
    rec.Disarm();
    cap.Blocks(60);
    EXPECT_FALSE(rec.Collect(&take));
}

}  // namespace
