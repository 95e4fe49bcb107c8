// Listener.h — the listening service: microphone words as window events.
//
// A Listener owns one recogniser instance (rec.h) on the live capture
// driver and a joinable thread that asks it for one word after another.
// Every recognised class goes to the word callback the owner registers
// (the game's DeliverWord posts a WordEvent or a HelpToggleEvent); the
// window handles it later on the GUI thread. The Listener posts the
// owner's "started" event whenever capture runs and its "ended" event
// whenever capture stops running by itself (the sound server went away, the
// microphone was unplugged) and when the Listener is destroyed.
//
// Everything that talks to the sound server runs on the listening thread:
// Start only asks for capture and returns at once; the thread opens it,
// and while that fails it tries again once a second. When capture fails
// while listening, the thread announces the end and goes back to trying
// once a second, so listening resumes by itself when the server is back.
// The GUI thread never waits for the sound server, except in the
// destructor's join (at most the few seconds one connection attempt to a
// hanging server may take).
//
// States (GetState()):
//   0  no recogniser (rec_init failed); inert, every call does nothing
//   1  ready: instance open, thread running, not listening
//   2  start pending: capture is being opened, or failed and is tried
//      again every second
//   3  listening; the started event has been posted
//   4  the thread could not be started; words never come
//
// Events posted to the target (wxCommandEvent, queued):
//   events.started   id = listening thread id, int 0
//   events.ended     id = listening thread id, int 0
//
// How the owner (GameWindow) drives it, on the GUI thread, in this order:
//
//   StartListening:
//     listener = new Listener(events);      // state 1, or 0 without a recogniser
//     listener->SetWordSink(this, DeliverWord);
//     listener->Start();                    // state 2; started event follows
//     stored >= 0 ? listener->SetSensitivity(stored)
//                 : stored = listener->Sensitivity();
//   Meter timer (50 ms), while listening:  listener->Level(), HeldBack()
//   Up/Down keys:                          listener->SetSensitivity(db)
//   StopListening:
//     stored = listener->Sensitivity();
//     listener->Stop();
//     listener->Delete();                   // asks the thread to end and joins it
//     delete listener;                      // rec_free, then the ended event
//     listener = nullptr;
//   Destructor: first listener->SetAnnounceEnd(false), then StopListening,
//   so nothing is posted to a window that is being destroyed.
//
// The join in Delete() returns within about 130 ms while listening: Stop
// releases a pending read and the thread polls its state every 100 ms.
#pragma once

#include <wx/event.h>
#include <wx/thread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "rec.h"

#include <cstdint>

class wxEvtHandler;
struct RecFrameInfo;

// Word callback: called on the listening thread with each recogniser class
// (0..20); must not touch game state.
using WordSink = void (*)(wxEvtHandler *target, int cls);

// Voice tuning takes words exactly as the game hears them. While a take
// sink is set, the captured audio, every frame's speech decision and every
// utterance the recogniser finds go to it, and recognised words do not
// reach the word callback. The calls come on the listening thread; keep
// them short (copy and post).
class TakeSink {
public:
    virtual ~TakeSink() = default;
    // Every block of captured audio (20000 Hz, as captured), with the
    // absolute frame number (12.8 ms frames since capture started) of its
    // first sample. A new capture (after a restart) starts again at 0.
    virtual void OnAudio(const int16_t *samples, int count, int64_t first_frame) = 0;
    // An utterance: result is its class (0..20), or REC_LISTEN_TOO_LONG for
    // one that outlasted the frame ring; first and last are its absolute
    // frames.
    virtual void OnUtterance(int result, int64_t first_frame, int64_t last_frame) = 0;
    // Every frame's speech decision (network 0, the level gate, the echo
    // gate), for the frame at `frame`; network 0 judges the middle of its
    // window, 10 frames earlier.
    virtual void OnSpeech(int64_t frame, int speech) = 0;
};

// The event types the Listener posts; the owner chooses them.
struct ListenerEvents {
    wxEventType started;  // capture runs
    wxEventType ended;    // capture stopped by itself, or the Listener was destroyed
};

class Listener : public wxThread {
public:
    enum State { kNoRecogniser = 0, kReady = 1, kStartPending = 2, kListening = 3, kEnded = 4 };
    static constexpr int kCaptureDriver = 1;   // the live capture driver
    static constexpr int kRetryMs = 1000;      // capture that fails to open is tried again this often
    static constexpr int kStoppedPollMs = 100; // thread's poll while not listening

    // Opens a recogniser instance on the driver (tests pass a fake driver)
    // and starts the thread.
    explicit Listener(const ListenerEvents &events, int driver = kCaptureDriver);
    ~Listener() override;

    void SetWordSink(wxEvtHandler *target, WordSink callback);
    void Start();   // state 1: 2, and the thread opens capture
    void Stop();    // states 2, 3: stop capture, state 1; posts nothing

    // Without a recogniser each gives its rec_* call's code for a free slot.
    int Level() const;             // 0..100; REC_LEVEL_SLOT_FREE
    float Sensitivity() const;     // dB; REC_GET_SNR_SLOT_FREE (-1.0)
    int SetSensitivity(float db);  // 0; REC_SET_SNR_OUT_OF_RANGE (outside 0 < db <= 70);
                                   // REC_SET_SNR_SLOT_FREE
    // Speech the sensitivity held back (rec_quiet); false without a recogniser.
    bool HeldBack(RecQuiet *out) const;
    // Sends what the recogniser hears to sink instead of the word callback;
    // nullptr goes back to words. Returns once the listening thread no
    // longer uses the old sink, so it may be destroyed then. One Listener
    // per process may take (the block and frame hooks are process-wide).
    void SetTakeSink(TakeSink *sink);

    int GetState() const { return state_.load(std::memory_order_relaxed); }
    void SetAnnounceEnd(bool announce) { announce_end_.store(announce, std::memory_order_relaxed); }
    bool AnnounceEnd() const { return announce_end_.load(std::memory_order_relaxed); }

protected:
    ExitCode Entry() override;
    void OnExit() override {}

private:
    void Post(wxEventType type) const;
    void Deliver(int result);
    static void OnBlock(void *ctx, int instance, const int16_t *samples, int count, int64_t first_frame);
    static void OnFrame(void *ctx, const RecFrameInfo *frame);
    void Wake();
    void ClearWake();
    void WaitForWake(int ms);
    bool OpenCapture();

    const ListenerEvents events_;
    std::atomic<int> state_{kNoRecogniser};
    std::atomic<bool> announce_end_{false};
    std::atomic<WordSink> callback_{nullptr};
    std::atomic<wxEvtHandler *> target_{nullptr};
    int instance_ = -1;
    int thread_id_ = 0;
    bool thread_created_ = false;
    std::mutex take_lock_;
    TakeSink *take_ = nullptr;  // guarded by take_lock_
    std::mutex wake_lock_;
    std::condition_variable wake_;
    bool woken_ = false;  // guarded by wake_lock_
};
