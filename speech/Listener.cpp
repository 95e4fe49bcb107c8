// Listener.cpp — the listening thread and its owner-side controls.
#include "Listener.h"

#include "rec_probe.h"

#include <chrono>

namespace {

constexpr int kListenPriority = 100;   // highest band: reading must keep pace with capture
constexpr int kNoBudget = 0;           // rec_start: listen without a time limit

}  // namespace

Listener::Listener(const ListenerEvents &events, int driver)
    : wxThread(wxTHREAD_JOINABLE), events_(events) {
    const int instance = rec_init(driver, "");
    if (instance < 0) return;  // state 0: no thread
    instance_ = instance;
    announce_end_ = true;
    state_ = kReady;
    if (Create() != wxTHREAD_NO_ERROR) {
        state_ = kEnded;  // no thread to listen with; destruction still frees the instance
        return;
    }
    thread_created_ = true;
    thread_id_ = static_cast<int>(GetId());
    // Before the thread runs: it reads the hooks.
    rec_set_block_hook(OnBlock, this);
    rec_set_frame_hook(OnFrame, this);
    SetPriority(kListenPriority);
    if (Run() != wxTHREAD_NO_ERROR) state_ = kEnded;
}

Listener::~Listener() {
    if (instance_ < 0) return;
    if (thread_created_) {
        // Normally the owner has stopped and joined the thread already; a
        // thread still running is asked to end here.
        Wake();
        Delete();
        Wait();
        rec_set_block_hook(nullptr, nullptr);
        rec_set_frame_hook(nullptr, nullptr);
    }
    rec_stop(instance_);
    rec_free(instance_);
    if (AnnounceEnd()) Post(events_.ended);
}

void Listener::SetTakeSink(TakeSink *sink) {
    std::lock_guard<std::mutex> g(take_lock_);
    take_ = sink;
}

void Listener::OnBlock(void *ctx, int instance, const int16_t *samples, int count, int64_t first_frame) {
    auto *self = static_cast<Listener *>(ctx);
    if (instance != self->instance_) return;
    std::lock_guard<std::mutex> g(self->take_lock_);
    if (self->take_) self->take_->OnAudio(samples, count, first_frame);
}

void Listener::OnFrame(void *ctx, const RecFrameInfo *frame) {
    auto *self = static_cast<Listener *>(ctx);
    if (frame->instance != self->instance_) return;
    std::lock_guard<std::mutex> g(self->take_lock_);
    if (self->take_) self->take_->OnSpeech(frame->frame, frame->speech);
}

// Listening thread: a word to the game, or an utterance to the take sink.
void Listener::Deliver(int result) {
    {
        std::lock_guard<std::mutex> g(take_lock_);
        if (take_) {
            int64_t first = 0, last = 0;
            rec_word_frames(instance_, &first, &last);
            take_->OnUtterance(result, first, last);
            return;
        }
    }
    if (result < 0) return;
    if (WordSink sink = callback_.load()) sink(target_.load(), result);
}

void Listener::SetWordSink(wxEvtHandler *target, WordSink callback) {
    target_ = target;
    callback_ = callback;
}

void Listener::Post(wxEventType type) const {
    wxEvtHandler *target = target_.load();
    if (!target) return;
    wxCommandEvent event(type, thread_id_);
    target->AddPendingEvent(event);
}

void Listener::Wake() {
    {
        std::lock_guard<std::mutex> g(wake_lock_);
        woken_ = true;
    }
    wake_.notify_all();
}

void Listener::ClearWake() {
    std::lock_guard<std::mutex> g(wake_lock_);
    woken_ = false;
}

void Listener::WaitForWake(int ms) {
    std::unique_lock<std::mutex> g(wake_lock_);
    wake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return woken_; });
    woken_ = false;
}

void Listener::Start() {
    int state = kReady;
    if (state_.compare_exchange_strong(state, kStartPending)) Wake();
}

void Listener::Stop() {
    int state = GetState();
    while (state == kStartPending || state == kListening) {
        if (state_.compare_exchange_weak(state, kReady)) {
            rec_stop(instance_);  // releases a read the thread may be blocked in
            Wake();
            return;
        }
    }
}

int Listener::Level() const { return instance_ < 0 ? REC_LEVEL_SLOT_FREE : rec_level(instance_); }

float Listener::Sensitivity() const {
    return instance_ < 0 ? REC_GET_SNR_SLOT_FREE : rec_get_snr(instance_);
}

int Listener::SetSensitivity(float db) {
    return instance_ < 0 ? REC_SET_SNR_SLOT_FREE : rec_set_snr(instance_, db);
}

bool Listener::HeldBack(RecQuiet *out) const { return instance_ >= 0 && rec_quiet(instance_, out) == 0; }

// Listening thread: opens capture; true when listening has begun.
bool Listener::OpenCapture() {
    if (rec_start(instance_, kNoBudget) != 0) return false;
    int state = kStartPending;
    if (state_.compare_exchange_strong(state, kListening)) {
        Post(events_.started);
        return true;
    }
    rec_stop(instance_);  // stopped meanwhile
    return false;
}

wxThread::ExitCode Listener::Entry() {
    bool capturing = false;
    while (!TestDestroy()) {
        const int state = GetState();
        if (state == kReady || state == kNoRecogniser) {
            if (capturing) rec_stop(instance_);
            capturing = false;
            WaitForWake(kStoppedPollMs);
            continue;
        }
        if (!capturing) {
            ClearWake();  // only a request made from now on cuts the retry wait short
            capturing = OpenCapture();
            if (!capturing && GetState() == kStartPending) WaitForWake(kRetryMs);
            continue;
        }
        const int r = rec_listen(instance_);
        if (TestDestroy()) break;  // a word heard while cancelling is dropped
        if (r >= 0 || r == REC_LISTEN_TOO_LONG) {
            Deliver(r);
            continue;
        }
        if (r == REC_LISTEN_STOPPED || r == REC_LISTEN_NO_INSTANCE) {
            // Stopped by the owner: the state says what to do next.
            capturing = false;
        } else if (r == REC_LISTEN_READ_FAILED || r == REC_LISTEN_SHORT_READ) {
            // Capture died under us: say so, then reopen it as at start-up.
            rec_stop(instance_);
            capturing = false;
            int listening = kListening;
            if (state_.compare_exchange_strong(listening, kStartPending)) Post(events_.ended);
            WaitForWake(kRetryMs);
        }
    }
    if (capturing) rec_stop(instance_);
    return nullptr;
}
