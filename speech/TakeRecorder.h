// TakeRecorder.h — cuts the player's takes out of what the game hears.
//
// The voice tuning asks for one word at a time. A TakeRecorder is the
// Listener's take sink (Listener::SetTakeSink): it keeps the last
// kRingSeconds of captured audio and follows the utterances the live
// recogniser finds (network 0, the level gate, the current sensitivity).
// Arm(id) starts a take at the audio captured next; the take is complete
// when one of these happens, judged by captured frames only (not by the
// clock, so a scripted capture runs it exactly):
//
//   kWord      an utterance ended, and the speech decisions of the
//              kSettleFrames after it show no second word beginning
//   kTwoWords  ... but they do (kStartFrames speech frames in a row, as
//              the recogniser opens a word), or a second utterance came
//   kTooLong   an utterance outlasted the recogniser's frame ring
//   kHeldBack  HeldBack(): the sensitivity kept a word out (the owner
//              polls Listener::HeldBack and says so)
//   kNothing   kTimeoutFrames passed without an utterance
//   kLost      capture restarted under the take (its audio is gone)
//
// A complete take holds its audio: for a word, from kLeadFrames before the
// first utterance to kTailFrames after the last one (what the ring still
// holds); otherwise everything since the take started. The done callback is
// called once, on the listening thread (post an event to the window
// there); Collect then hands the take over on the owner's thread.
//
// Threads: OnAudio and OnUtterance on the listening thread; Arm, Disarm,
// HeldBack, Collect on the owner's. One lock guards everything. The ring
// is allocated once, in the constructor.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Listener.h"

class TakeRecorder : public TakeSink {
public:
    enum Outcome { kWord, kTwoWords, kTooLong, kHeldBack, kNothing, kLost };

    static constexpr int kFrameSamples = 256;      // 12.8 ms at 20000 Hz
    static constexpr int kRingSeconds = 10;
    static constexpr int kSettleFrames = 47;       // 0.6 s: a second word would have begun
    static constexpr int kStartFrames = 9;         // speech frames in a row that open a word
    static constexpr int kDecisionLag = 10;        // a decision is about the frame 10 before
    static constexpr int kTimeoutFrames = 547;     // 7 s of nothing
    static constexpr int kLeadFrames = 24;         // 0.3 s of quiet kept before the word
    static constexpr int kTailFrames = 24;         // ... and after it

    struct Take {
        int id = -1;
        Outcome outcome = kNothing;
        int utterances = 0;
        int result = 0;                 // the first utterance's class (or REC_LISTEN_TOO_LONG)
        std::vector<int16_t> audio;     // 20000 Hz, as captured
        int word_first = -1;            // the first utterance's frames within audio; -1 none
        int word_last = -1;
    };

    using DoneFn = void (*)(void *ctx);

    TakeRecorder(DoneFn done, void *ctx);

    void Arm(int id);      // a new take begins with the next captured block
    void Disarm();         // no take (a complete one not yet collected is dropped)
    void HeldBack();       // the sensitivity has just kept a word out
    bool Collect(Take *out);  // the complete take, once; false while none

    // TakeSink, on the listening thread.
    void OnAudio(const int16_t *samples, int count, int64_t first_frame) override;
    void OnUtterance(int result, int64_t first_frame, int64_t last_frame) override;
    void OnSpeech(int64_t frame, int speech) override;

private:
    void Finish(Outcome outcome);  // lock held
    void CopyOut(int64_t from_frame, int64_t to_frame);  // lock held

    DoneFn done_;
    void *ctx_;
    std::mutex lock_;
    std::vector<int16_t> ring_;     // kRingSeconds of audio by absolute sample index
    int64_t end_frame_ = 0;         // frames captured so far (absolute)
    bool armed_ = false;
    bool complete_ = false;
    int64_t start_frame_ = 0;       // where the take began
    int64_t first_word_ = -1;       // the first utterance's frames (absolute)
    int64_t last_word_end_ = -1;    // the last utterance's last frame
    int speech_run_ = 0;            // speech decisions in a row after it
    Take take_;
};
