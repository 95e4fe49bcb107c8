// The "Hangolás" window driven through whole sessions: a real Listener on
// the memory driver plays the words a player would say (espeak-ng), paced
// like a microphone, and the window judges, tunes and saves as in the game.
#include "TuneWindow.h"

#include "Listener.h"
#include "WordEvents.h"
#include "events.h"
#include "memdrv.h"
#include "words.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// At the 20000 Hz that Spoken resamples to, 2560 samples are 128 ms, and Pull never hands out more
// than this per call, whatever the driver asks for.
constexpr int kBlockSamples = 2560;
constexpr int kPaceMs = 32;          // a 128 ms block every 32 ms: four times a microphone's pace
constexpr int kLeadSamples = 4000;   // 0.2 s of quiet before each word
const ListenerEvents kEvents = {kListenStartedEvent, kListenEndedEvent};

// Runs the wx event queue on the test thread, so the window's and the Listener's posted events are
// handled while the test waits; the do-while pumps at least once even when ms is 0.
void Pump(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Clock::now() < end);
}

// Tests done before each pump, so a condition that is already true returns at once; otherwise it
// pumps in 5 ms slices and gives false once the deadline has passed, which can overshoot it by
// about one slice.
bool PumpUntil(const std::function<bool()> &done, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        Pump(5);
    }
    return true;
}

// A word as espeak-ng says it, at 20000 Hz (sox), as 16-bit samples.
std::vector<int16_t> Spoken(const std::string &word, const std::string &dir) {
    const std::string raw = dir + "/raw.wav", wav = dir + "/word.wav";
    // espeak-ng's Hungarian voice writes the word to a WAV, and sox turns that into mono 16-bit at
    // 20000 Hz; if either step fails the word comes back empty, and saying it then queues only the
    // lead silence.
    const std::string cmd = "espeak-ng -v hu -w '" + raw + "' '" + word + "' && sox '" + raw + "' -r 20000 -c 1 -b 16 '" +
                            wav + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(wav, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Walks the RIFF chunks from byte 12, just past the RIFF header; each chunk has a four-byte
    // id, a four-byte size and a body padded to an even length, so a 16-byte "fmt " chunk at 12
    // moves i to 36.
    for (size_t i = 12; i + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, &bytes[i + 4], 4);
        if (std::memcmp(&bytes[i], "data", 4) == 0) {
            // The size is clamped to the bytes left, so a truncated file gives fewer samples
            // instead of a copy past the end; an odd byte count drops its last byte.
            std::vector<int16_t> samples(std::min<size_t>(size, bytes.size() - i - 8) / 2);
            std::memcpy(samples.data(), &bytes[i + 8], samples.size() * 2);
            return samples;
        }
        i += 8 + size + (size & 1);
    }
    return {};
}

// The microphone: silence, and the words the test says, at a steady pace.
struct Mic {
    std::mutex lock;
    std::deque<int16_t> queued;
    void Say(const std::vector<int16_t> &word) {
        std::lock_guard<std::mutex> g(lock);
        queued.insert(queued.end(), kLeadSamples, 0);
        queued.insert(queued.end(), word.begin(), word.end());
    }
    bool Quiet() {
        std::lock_guard<std::mutex> g(lock);
        return queued.empty();
    }
    // The memory driver's pull callback sleeps kPaceMs before taking the lock, so Say is not
    // blocked during the pause; it then fills all n samples, using zeros once the queue runs dry,
    // so the Listener gets unbroken input.
    static long Pull(void *ctx, int16_t *out, std::size_t max) {
        auto *m = static_cast<Mic *>(ctx);
        const std::size_t n = std::min<std::size_t>(max, kBlockSamples);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPaceMs));
        std::lock_guard<std::mutex> g(m->lock);
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = m->queued.empty() ? 0 : m->queued.front();
            if (!m->queued.empty()) m->queued.pop_front();
        }
        return static_cast<long>(n);
    }
};

// Counts the words the Listener delivers to its game sink; SetUp resets it because it outlives
// each test.
std::atomic<int> game_words{0};
void CountWord(wxEvtHandler *, int) { game_words++; }

struct Host : TuneHost {
    Listener *listener = nullptr;
    int saves = 0, resets = 0, closed = 0;
    bool in_use = false;
    std::vector<float> saved;
    float saved_db = 0;
    Listener *TuneListener() override { return listener; }
    void TuneSensitivityStep(int steps) override { listener->SetSensitivity(listener->Sensitivity() + 5.0f * steps); }
    // Copies ADAPT_IMAGE_FLOATS floats from image and always reports success.
    bool TuneSave(const float *image, float db) override {
        saved.assign(image, image + ADAPT_IMAGE_FLOATS);
        saved_db = db;
        ++saves;
        return true;
    }
    void TuneReset() override {
        ++resets;
        in_use = false;
    }
    bool TuneInUse() const override { return in_use; }
    void TuneClosed() override { ++closed; }
};

class Tuning : public ::testing::Test {
protected:
    // The pull callback is registered before the Listener is built, so the memory driver reads
    // from mic_; the Listener must be kReady, and after Start it gets up to three seconds to reach
    // kListening before any window exists.
    void SetUp() override {
        char tmpl[] = "/tmp/tarkabab-tune-XXXXXX";
        dir_ = mkdtemp(tmpl);
        game_words = 0;
        memdrv_set_pull(Mic::Pull, &mic_);
        listener_ = new Listener(kEvents, MEMDRV_DRIVER);
        ASSERT_EQ(listener_->GetState(), Listener::kReady);
        listener_->SetWordSink(wxTheApp, CountWord);
        listener_->Start();
        ASSERT_TRUE(PumpUntil([&] { return listener_->GetState() == Listener::kListening; }, 3000));
        host_.listener = listener_;
        options_.seed = 5;
        options_.takes_per_word = 1;  // twenty takes: the whole session, quickly
        options_.near_words = false;
        options_.setup.epochs = 1;
        options_.setup.replay_rows = 300;
    }
    void TearDown() override {
        // Only a window whose TuneClosed has not reached the host is destroyed here; the pump lets
        // pending wx events run before the Listener the window used is stopped and deleted.
        if (window_ && host_.closed == 0) window_->Destroy();
        Pump(20);
        listener_->SetAnnounceEnd(false);
        listener_->Stop();
        listener_->Delete();
        delete listener_;
        std::system(("rm -rf " + dir_).c_str());
    }
    const std::vector<int16_t> &Audio(const wxString &word) {
        const std::string w = std::string(word.utf8_str());
        auto it = words_.find(w);
        if (it == words_.end()) it = words_.emplace(w, Spoken(w, dir_)).first;
        return it->second;
    }
    // Says the word the window shows until the window keeps it (at most three
    // times, as a player would); false if it never does.
    bool SayCurrent() {
        // A take counts as kept when the script position moves on or the phase reaches kTuning or
        // later; each attempt first waits up to 10 s for the window to be taking again.
        const int position = window_->Script().Position();
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!PumpUntil([&] { return window_->GetPhase() == TuneWindow::kTaking; }, 10000)) return false;
            mic_.Say(Audio(window_->Word()));
            if (PumpUntil([&] { return window_->Script().Position() != position || window_->GetPhase() >= TuneWindow::kTuning; },
                          6000))
                return true;
        }
        return false;
    }

    std::string dir_;
    Mic mic_;
    Listener *listener_ = nullptr;
    Host host_;
    TuneOptions options_;
    TuneWindow *window_ = nullptr;
    std::map<std::string, std::vector<int16_t>> words_;
};

TEST_F(Tuning, AWholeSessionWithAFailedTakeTunesAndSaves) {
    window_ = new TuneWindow(nullptr, host_, options_);
    window_->Show();
    ASSERT_EQ(window_->GetPhase(), TuneWindow::kTaking);
    EXPECT_EQ(window_->Script().Count(), 20);
    EXPECT_FALSE(window_->Word().empty());

    // Nothing said: after seven seconds of capture the window says so and
    // asks for the same word again.
    const wxString first = window_->Word();
    // Eight seconds leaves a second of slack over the seven of capture; on a timeout the status is
    // printed.
    ASSERT_TRUE(PumpUntil([&] { return window_->Status().StartsWith(wxString::FromUTF8("Nem hallottam")); }, 8000))
        << window_->Status();
    EXPECT_EQ(window_->Word(), first);
    EXPECT_EQ(window_->Script().Position(), 0);

    int said = 0;
    // Twenty takes need twenty kept words; the cap of 40 ends the loop if the phase never reaches
    // kTuning.
    while (window_->GetPhase() < TuneWindow::kTuning && said < 40) {
        ASSERT_TRUE(SayCurrent()) << "\"" << window_->Word() << "\" was never kept: " << window_->Status();
        ++said;
    }
    ASSERT_TRUE(PumpUntil([&] { return window_->GetPhase() == TuneWindow::kResult; }, 60000)) << window_->Status();
    EXPECT_EQ(game_words.load(), 0) << "no word reached the game while the window was open";
    EXPECT_TRUE(window_->Status().StartsWith(wxString::FromUTF8("Előtte "))) << window_->Status();
    std::printf("[ tuning ] %s\n", static_cast<const char *>(window_->Status().utf8_str()));

    // The pump lets the close that saving requests take effect; window_ is then nulled, so
    // TearDown does not destroy the window a second time.
    window_->SaveTuning();
    Pump(50);
    ASSERT_EQ(host_.saves, 1);
    EXPECT_EQ(adapt_check_image(host_.saved.data(), host_.saved.size()), ADAPT_IMAGE_OK);
    EXPECT_GE(host_.saved_db, 10.0f);
    EXPECT_EQ(host_.closed, 1) << "saving closes the window";
    window_ = nullptr;

    // Closed, the Listener hears for the game again.
    mic_.Say(Audio("piros"));
    // A word said after the window has closed must reach the game sink, which shows the Listener
    // serves the game again.
    EXPECT_TRUE(PumpUntil([] { return game_words.load() > 0; }, 5000));
}

TEST_F(Tuning, EscClosesWithoutChangingAnythingAndBackSkipAndResetWork) {
    // in_use starts true, so that ResetTuning clearing it through TuneReset can be seen.
    host_.in_use = true;
    window_ = new TuneWindow(nullptr, host_, options_);
    window_->Show();
    ASSERT_TRUE(SayCurrent());
    EXPECT_EQ(window_->Script().Position(), 1);
    window_->SkipWord();
    EXPECT_EQ(window_->Script().Position(), 2);
    EXPECT_EQ(window_->Script().AnswerAt(1), TuningScript::kSkipped);
    window_->GoBack();
    EXPECT_EQ(window_->Script().Position(), 1) << "back to the skipped word";

    window_->ResetTuning();
    EXPECT_EQ(host_.resets, 1);
    EXPECT_FALSE(host_.in_use);

    // The Esc key event goes straight to the window's handler, so no focus or real key press is
    // needed.
    wxKeyEvent esc(wxEVT_CHAR_HOOK);
    esc.m_keyCode = WXK_ESCAPE;
    esc.SetEventObject(window_);
    window_->GetEventHandler()->ProcessEvent(esc);
    Pump(50);
    EXPECT_EQ(host_.closed, 1);
    EXPECT_EQ(host_.saves, 0) << "Esc keeps nothing";
    window_ = nullptr;
    EXPECT_EQ(game_words.load(), 0);
}

TEST_F(Tuning, WithoutAMicrophoneItSaysSoAndTakesNothing) {
    // With no Listener the window starts in kNoMicrophone, and its skip and save calls leave the
    // host untouched; the window is never shown, and TearDown destroys it.
    host_.listener = nullptr;
    window_ = new TuneWindow(nullptr, host_, options_);
    EXPECT_EQ(window_->GetPhase(), TuneWindow::kNoMicrophone);
    EXPECT_TRUE(window_->Status().StartsWith(wxString::FromUTF8("Nincs használható mikrofon")));
    window_->SkipWord();
    window_->SaveTuning();
    EXPECT_EQ(host_.saves, 0);
    host_.listener = listener_;
}

}  // namespace
