// TakeRecorder.cpp — the player's takes, cut from the captured audio.
#include "TakeRecorder.h"

#include <algorithm>

#include "rec.h"

namespace {
// The ring holds kRingSeconds × 20000 = 200000 samples; CopyOut treats it as 200000 / 256 = 781
// whole frames (integer division), so it never reads back further than that.
constexpr int kSampleRate = 20000;
}  // namespace

// The ring is zero-filled here and never resized, so OnAudio on the listening thread only writes
// into it.
TakeRecorder::TakeRecorder(DoneFn done, void *ctx)
    : done_(done), ctx_(ctx), ring_(static_cast<size_t>(kRingSeconds) * kSampleRate, 0) {}

// The take begins at end_frame_, the frame the next block starts at while capture continues.
// Resetting take_ drops any complete take not yet collected; first_word_ and last_word_end_ at -1
// mean no utterance yet.
void TakeRecorder::Arm(int id) {
    std::lock_guard<std::mutex> g(lock_);
    armed_ = true;
    complete_ = false;
    start_frame_ = end_frame_;
    first_word_ = last_word_end_ = -1;
    take_ = Take{};
    take_.id = id;
}

// Only the flags change: take_ keeps its contents until the next Arm, but Collect refuses it while
// armed_ is false.
void TakeRecorder::Disarm() {
    std::lock_guard<std::mutex> g(lock_);
    armed_ = complete_ = false;
}

// Moving out hands the audio over without a copy; clearing armed_ makes every later call return
// false until the next Arm.
bool TakeRecorder::Collect(Take *out) {
    std::lock_guard<std::mutex> g(lock_);
    if (!armed_ || !complete_) return false;
    *out = std::move(take_);
    armed_ = complete_ = false;
    return true;
}

// A hold-back ends the take only while no utterance has arrived; after one, the take finishes by
// its own rules. done_ runs after the lock is released, so a callback that takes this lock does
// not deadlock.
void TakeRecorder::HeldBack() {
    bool finished = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (armed_ && !complete_ && take_.utterances == 0) {
            Finish(kHeldBack);
            finished = true;
        }
    }
    if (finished && done_) done_(ctx_);
}

// Clamps the range to what the ring still holds. Example: end_frame_ 1000, ring 781 frames: from
// 100 becomes 219; to 1200 becomes 1000. Word bounds are made relative to from_frame: first word
// at 300, from 276 gives word_first 24.
void TakeRecorder::CopyOut(int64_t from_frame, int64_t to_frame) {
    const int64_t ring_frames = static_cast<int64_t>(ring_.size()) / kFrameSamples;
    from_frame = std::max({from_frame, end_frame_ - ring_frames, int64_t{0}});
    to_frame = std::min(to_frame, end_frame_);
    take_.audio.clear();
    if (to_frame <= from_frame) return;
    const size_t ring = ring_.size();
    take_.audio.reserve(static_cast<size_t>(to_frame - from_frame) * kFrameSamples);
    for (int64_t i = from_frame * kFrameSamples; i < to_frame * kFrameSamples; ++i)
        take_.audio.push_back(ring_[static_cast<size_t>(i) % ring]);
    if (first_word_ >= 0 || take_.utterances > 0) {
        take_.word_first = static_cast<int>(std::max(first_word_, from_frame) - from_frame);
        take_.word_last = static_cast<int>(std::min(last_word_end_, to_frame - 1) - from_frame);
    }
}

// kLost copies nothing: take_.audio was emptied by Arm, and the ring no longer holds the take's
// frames. Other takes without an utterance copy everything since start_frame_. The tail past
// last_word_end_ is limited by CopyOut to what was captured.
void TakeRecorder::Finish(Outcome outcome) {
    take_.outcome = outcome;
    if (outcome == kTwoWords)
        CopyOut(first_word_ - kLeadFrames, end_frame_);  // the second word as far as it got
    else if (take_.utterances > 0 && outcome != kLost)
        CopyOut(first_word_ - kLeadFrames, last_word_end_ + 1 + kTailFrames);
    else if (outcome != kLost)
        CopyOut(start_frame_, end_frame_);
    complete_ = true;
}

// Block frame numbers that go backwards mark a new capture. Samples are stored by absolute sample
// index modulo the ring size. end_frame_ grows by whole frames only (count / 256), so a partial
// frame at the end of a block is written but not yet counted. The timeout is 547 frames × 12.8 ms
// ≈ 7 s.
void TakeRecorder::OnAudio(const int16_t *samples, int count, int64_t first_frame) {
    bool finished = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (first_frame < end_frame_) {
            // Capture started again (a new stream counts from 0): what the
            // take had is gone.
            if (armed_ && !complete_) {
                Finish(kLost);
                finished = true;
            }
            end_frame_ = first_frame;
            start_frame_ = std::min(start_frame_, end_frame_);
        }
        const size_t ring = ring_.size();
        const int64_t first_sample = first_frame * kFrameSamples;
        for (int i = 0; i < count; ++i) ring_[static_cast<size_t>(first_sample + i) % ring] = samples[i];
        end_frame_ = first_frame + count / kFrameSamples;

        if (armed_ && !complete_ && take_.utterances == 0 && end_frame_ - start_frame_ >= kTimeoutFrames) {
            Finish(kNothing);
            finished = true;
        }
    }
    if (finished && done_) done_(ctx_);
}

// The first utterance fixes the take's result and first_word_. Every utterance moves
// last_word_end_ and resets speech_run_, so OnSpeech counts afresh after it. A too-long utterance
// or a second utterance ends the take at once.
void TakeRecorder::OnUtterance(int result, int64_t first_frame, int64_t last_frame) {
    bool finished = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // An utterance that ended before the take began belongs to no take.
        if (!armed_ || complete_ || last_frame < start_frame_) return;
        if (take_.utterances++ == 0) {
            take_.result = result;
            first_word_ = first_frame;
        }
        last_word_end_ = last_frame;
        speech_run_ = 0;
        if (result == REC_LISTEN_TOO_LONG) {
            Finish(kTooLong);
            finished = true;
        } else if (take_.utterances > 1) {
            Finish(kTwoWords);
            finished = true;
        }
    }
    if (finished && done_) done_(ctx_);
}

// Decisions start counting only after the first utterance, and only for judged frames past it.
// Example: last word ends at 500. Nine speech decisions judged 547..555 give run_start 547 ≤ 500 +
// 47, so the take becomes kTwoWords at 555. Without such a run, judged 556 (500 + 47 + 9) gives
// kWord. The extra kStartFrames leaves a run that begins at the last settle frame time to reach
// nine frames.
void TakeRecorder::OnSpeech(int64_t frame, int speech) {
    bool finished = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        const int64_t judged = frame - kDecisionLag;
        if (!armed_ || complete_ || take_.utterances == 0 || judged <= last_word_end_) return;
        speech_run_ = speech ? speech_run_ + 1 : 0;
        const int64_t run_start = judged - speech_run_ + 1;
        if (speech_run_ >= kStartFrames && run_start <= last_word_end_ + kSettleFrames) {
            Finish(kTwoWords);  // a second word has begun: the take holds it up to now
            finished = true;
        } else if (judged >= last_word_end_ + kSettleFrames + kStartFrames) {
            Finish(kWord);
            finished = true;
        }
    }
    if (finished && done_) done_(ctx_);
}
