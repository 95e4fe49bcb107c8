// The listening service: states, retries, events, and words through the
// real thread, with fake and memory drivers and the live capture driver.
#include "Listener.h"

#include "TakeRecorder.h"

#include "WordEvents.h"
#include "events.h"
#include "memdrv.h"
#include "nn.h"
#include "pulse_server.h"
#include "snd.h"
#include "test_util.h"
#include "words.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/log.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <algorithm>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Returns elapsed milliseconds as a double, measured on steady_clock so that wall-clock changes
// cannot skew the timing checks (Start under 50 ms, ending under 300 or 400 ms).
double MsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One received event: its type, the window id it carried and its integer payload.
// DeliverWordMapsEveryClass compares all three for each class.
struct Posted {
    wxEventType type;
    int id;
    int value;
};

// Records the service's events as the GameWindow would receive them.
class EventLog : public wxEvtHandler {
public:
    // Binds all four event types the service can post to one handler, so `events` keeps them in
    // arrival order and a test can check both counts and the last event.
    EventLog() {
        for (wxEventType t : {kWordEvent, kListenStartedEvent, kListenEndedEvent, kHelpToggleEvent})
            Bind(wxEventTypeTag<wxCommandEvent>(t), &EventLog::OnEvent, this);
    }
    std::vector<Posted> events;
    // Linear count over every event recorded so far. Tests call it only from the test thread,
    // between or inside Pump calls, which is where the handler appends.
    int Count(wxEventType t) const {
        int n = 0;
        for (const Posted &p : events) n += p.type == t;
        return n;
    }

private:
    void OnEvent(wxCommandEvent &e) { events.push_back({e.GetEventType(), e.GetId(), e.GetInt()}); }
};

// Runs the GUI thread's event loop: timers, then queued events.
void Pump(int ms) {
    // Each pass gives the active loop up to 5 ms to run timers, such as the one-second start
    // retries. It then delivers events queued from the listening thread. The final call after the
    // loop means Pump(0) still drains the queue once.
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        wxEventLoopBase::GetActive()->DispatchTimeout(5);
        wxTheApp->ProcessPendingEvents();
    }
    wxTheApp->ProcessPendingEvents();
}

// Pumps in 5 ms steps until done holds or the timeout passes. It returns done() evaluated once
// more, so a condition met during the last pump still counts as success.
bool PumpUntil(const std::function<bool()> &done, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done() && Clock::now() < end) Pump(5);
    return done();
}

// The started and ended event types handed to every Listener in these tests.
const ListenerEvents kEvents = {kListenStartedEvent, kListenEndedEvent};

// The owner's ending sequence: Stop, join, destroy.
void EndListening(Listener *listener) {
    // Stop comes first, then Delete, then delete. The join tests time this whole sequence against
    // 300 to 400 ms limits, so the listening thread must leave promptly after Stop.
    listener->Stop();
    listener->Delete();
    delete listener;
}

// A microphone driver under the test's control: silence in real-time-ish
// blocks, a start result to fail or succeed with, call counts.
constexpr int kReadFullBlock = -2;  // read_result: a full block of silence
// Every field is atomic because the listening thread reads them in mic_start and mic_read while
// the test thread changes them mid-test.
struct FakeMic {
    std::atomic<int> open_result{0};
    std::atomic<int> start_result{0};
    std::atomic<int> start_ms{0};      // how long a start takes (a slow server)
    std::atomic<int> read_result{kReadFullBlock};  // else what read returns
    std::atomic<int> starts{0};
    std::atomic<int> reads{0};
    // Each read sleeps this long. At 20 ms the thread is paced without slowing the tests;
    // JoinAfterStopIsPrompt raises it to 128.
    std::atomic<int> block_ms{20};
} mic;

// Every handle is the single global mic. A nonzero open_result leaves the Listener in
// kNoRecogniser, as WithoutRecogniserEverythingIsHarmless expects.
int mic_open(void **h, unsigned, int, const char *) {
    *h = &mic;
    return mic.open_result;
}
int mic_close(void *) { return 0; }
// Sleeps before counting, so `starts` only counts attempts that have finished.
// StartNeverWaitsForTheServer sets start_ms to 1000 to check that this wait stays on the listening
// thread.
int mic_start(void *) {
    std::this_thread::sleep_for(std::chrono::milliseconds(mic.start_ms.load()));
    mic.starts++;
    return mic.start_result;
}
int mic_stop(void *) { return 0; }
// Fills the buffer with zeros, which is silence, so Level reads 0. It returns the full byte count
// unless read_result holds another value; read_result 0 is how a lost server is simulated.
int mic_read(void *, void *buf, int bytes) {
    mic.reads++;
    std::this_thread::sleep_for(std::chrono::milliseconds(mic.block_ms.load()));
    std::memset(buf, 0, bytes);
    const int result = mic.read_result;
    return result == kReadFullBlock ? bytes : result;
}
// The driver number registered in SetUp and passed to each Listener that uses the fake microphone.
constexpr int kFakeMicDriver = 3;
// Operation table for snd_register: open, close, start, stop and read, with a null last entry.
const SndDriver kFakeMicOps = {mic_open, mic_close, mic_start, mic_stop, mic_read, nullptr};

class ListenerTest : public ::testing::Test {
protected:
    // mic is a global shared by all tests, so every field is reset here. Otherwise a test that
    // leaves start_result failing would break the next one. The assert requires that registering
    // number 3 again succeeds each time.
    void SetUp() override {
        mic.open_result = 0;
        mic.start_result = 0;
        mic.start_ms = 0;
        mic.read_result = kReadFullBlock;
        mic.starts = 0;
        mic.reads = 0;
        mic.block_ms = 20;
        ASSERT_EQ(snd_register(kFakeMicDriver, &kFakeMicOps), 0);
    }
    // Uninstalls both network images and the memory source so the next test starts without them.
    // Pump(0) then drains events still queued for log_ while it exists.
    void TearDown() override {
        nn_install_image(0, nullptr, 0);
        nn_install_image(1, nullptr, 0);
        memdrv_set_source(nullptr, 0);
        Pump(0);
    }
    EventLog log_;
};

// Expected mapping from class to event. Classes 1 to 11 keep their number, 12 to 18 become 0 or
// negative codes, 19 and 20 toggle help, and 0, 21 and -1 all give -7. For example class 16 gives
// -4, the value SpokenWordArrivesAsWordEvent checks as kWordEvaluate.
TEST_F(ListenerTest, DeliverWordMapsEveryClass) {
    struct Case {
        int cls;
        wxEventType type;
        int value;
    } cases[] = {
        {1, kWordEvent, 1},   {8, kWordEvent, 8},   {11, kWordEvent, 11},  {12, kWordEvent, 0},
        {13, kWordEvent, -3}, {14, kWordEvent, -2}, {15, kWordEvent, -1},  {16, kWordEvent, -4},
        {17, kWordEvent, -6}, {18, kWordEvent, -5}, {19, kHelpToggleEvent, 0},
        {20, kHelpToggleEvent, 0}, {0, kWordEvent, -7}, {21, kWordEvent, -7}, {-1, kWordEvent, -7},
    };
    for (const Case &c : cases) DeliverWord(&log_, c.cls);
    // The size check below counts only the table's cases, which proves a null target posts
    // nothing.
    DeliverWord(nullptr, 5);  // no target: nothing, no crash
    Pump(0);
    ASSERT_EQ(log_.events.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("class " + std::to_string(cases[i].cls));
        EXPECT_EQ(log_.events[i].type, cases[i].type);
        // Whatever the class, the event is addressed to kGameWindowId.
        EXPECT_EQ(log_.events[i].id, kGameWindowId);
        EXPECT_EQ(log_.events[i].value, cases[i].value);
    }
}

// With start failing, attempts happen at 0, 1 and 2 s, so there are 3 by 2.5 s. Once start
// succeeds, the attempt near 3 s is the fourth and posts ListenStarted.
TEST_F(ListenerTest, FailedStartRetriesEverySecondUntilItSucceeds) {
    mic.start_result = SND_START_FAILED;
    auto *l = new Listener(kEvents, kFakeMicDriver);
    ASSERT_EQ(l->GetState(), Listener::kReady);
    l->SetWordSink(&log_, DeliverWord);
    l->Start();
    EXPECT_EQ(l->GetState(), Listener::kStartPending);
    Pump(2500);
    EXPECT_EQ(mic.starts.load(), 3) << "the first start and a retry after 1 s and 2 s";
    EXPECT_EQ(l->GetState(), Listener::kStartPending);
    EXPECT_EQ(log_.Count(kListenStartedEvent), 0);

    mic.start_result = 0;  // the microphone appears
    ASSERT_TRUE(PumpUntil([&] { return log_.Count(kListenStartedEvent) == 1; }, 1500));
    EXPECT_EQ(l->GetState(), Listener::kListening);
    EXPECT_EQ(mic.starts.load(), 4);
    // The last event here is ListenStarted, and its id must be nonzero.
    EXPECT_NE(log_.events.back().id, 0) << "ListenStarted carries the thread id";
    // 1200 ms is longer than one retry period, so a retry still running would raise the count
    // above 4.
    Pump(1200);
    EXPECT_EQ(mic.starts.load(), 4) << "no retry once listening";

    EndListening(l);
    // The ended event is queued by EndListening and only delivered by this pump.
    Pump(0);
    EXPECT_EQ(log_.Count(kListenEndedEvent), 1);
    EXPECT_EQ(log_.Count(kListenStartedEvent), 1);
}

TEST_F(ListenerTest, StopEndsRetriesAndStartStopOnlyActInTheirStates) {
    mic.start_result = SND_START_FAILED;
    auto *l = new Listener(kEvents, kFakeMicDriver);
    l->SetWordSink(&log_, DeliverWord);
    l->Stop();  // state 1: nothing
    EXPECT_EQ(l->GetState(), Listener::kReady);
    l->Start();
    // Waits for the first failed attempt, so Stop lands while a retry is pending rather than
    // before the thread has tried.
    ASSERT_TRUE(PumpUntil([] { return mic.starts == 1; }, 500));
    l->Stop();
    EXPECT_EQ(l->GetState(), Listener::kReady);
    // 1300 ms covers a full retry period after Stop.
    Pump(1300);
    EXPECT_EQ(mic.starts.load(), 1) << "Stop ends the retries";

    mic.start_result = 0;
    l->Start();
    ASSERT_TRUE(PumpUntil([&] { return l->GetState() == Listener::kListening; }, 500));
    l->Start();  // state 3: nothing
    Pump(200);
    // Two starts: the failed one and the successful one. The extra Start while listening added
    // none.
    EXPECT_EQ(mic.starts.load(), 2);
    EXPECT_EQ(log_.Count(kListenStartedEvent), 1);
    EndListening(l);
}

// A sound server that takes a second to answer must not hold up the
// window: Start only asks, the listening thread waits.
TEST_F(ListenerTest, StartNeverWaitsForTheServer) {
    mic.start_ms = 1000;
    auto *l = new Listener(kEvents, kFakeMicDriver);
    l->SetWordSink(&log_, DeliverWord);
    const auto t0 = Clock::now();
    l->Start();
    // Start must return within 50 ms even though mic_start sleeps for 1000 ms.
    EXPECT_LT(MsSince(t0), 50.0);
    EXPECT_EQ(l->GetState(), Listener::kStartPending);
    ASSERT_TRUE(PumpUntil([&] { return log_.Count(kListenStartedEvent) == 1; }, 2500));
    EXPECT_EQ(l->GetState(), Listener::kListening);
    EndListening(l);
}

// The server goes away while listening and comes back: the window hears
// that listening ended, and that it started again once capture reopened.
TEST_F(ListenerTest, LostCaptureIsAnnouncedAndReopenedEverySecond) {
    auto *l = new Listener(kEvents, kFakeMicDriver);
    l->SetWordSink(&log_, DeliverWord);
    l->Start();
    ASSERT_TRUE(PumpUntil([&] { return log_.Count(kListenStartedEvent) == 1; }, 1000));

    // A read of 0 ends capture, and the failing start keeps each reopen failing.
    mic.start_result = SND_START_FAILED;  // the server is gone: reads fail, reopening fails
    mic.read_result = 0;
    ASSERT_TRUE(PumpUntil([&] { return log_.Count(kListenEndedEvent) == 1; }, 1000));
    EXPECT_EQ(l->GetState(), Listener::kStartPending);
    const int starts = mic.starts;
    // 2100 ms fits two or three one-second retries, depending on where the timer stands, hence the
    // bounds 2 to 3 below.
    Pump(2100);
    EXPECT_GE(mic.starts - starts, 2) << "tried again every second";
    EXPECT_LE(mic.starts - starts, 3);
    EXPECT_EQ(log_.Count(kListenEndedEvent), 1) << "the end is announced once";

    mic.start_result = 0;  // the server is back
    mic.read_result = kReadFullBlock;
    // Both fake settings are restored, so the next one-second retry reopens capture and posts a
    // second ListenStarted.
    ASSERT_TRUE(PumpUntil([&] { return log_.Count(kListenStartedEvent) == 2; }, 1500));
    EXPECT_EQ(l->GetState(), Listener::kListening);
    Pump(300);
    EXPECT_EQ(log_.Count(kListenEndedEvent), 1);
    EndListening(l);
}

// First half: ending by default announces the end once. Second half: SetAnnounceEnd(false) before
// ending posts nothing. It uses its own EventLog so the counts from the first half stay out.
TEST_F(ListenerTest, DestroyAfterStopAnnouncesEndOnceUnlessCleared) {
    auto *l = new Listener(kEvents, kFakeMicDriver);
    l->SetWordSink(&log_, DeliverWord);
    l->Start();
    ASSERT_TRUE(PumpUntil([&] { return log_.Count(kListenStartedEvent) == 1; }, 1000));
    EndListening(l);
    Pump(0);
    EXPECT_EQ(log_.Count(kListenEndedEvent), 1);

    EventLog quiet;
    l = new Listener(kEvents, kFakeMicDriver);
    l->SetWordSink(&quiet, DeliverWord);
    l->Start();
    ASSERT_TRUE(PumpUntil([&] { return quiet.Count(kListenStartedEvent) == 1; }, 1000));
    l->SetAnnounceEnd(false);  // application shutdown
    EndListening(l);
    Pump(0);
    EXPECT_EQ(quiet.Count(kListenEndedEvent), 0);
    EXPECT_EQ(quiet.Count(kListenStartedEvent), 1);
}

TEST_F(ListenerTest, JoinAfterStopIsPrompt) {
    // Long reads mean Stop can only be noticed between slow blocks. Ending within 400 ms still
    // bounds how long the thread may take to leave.
    mic.block_ms = 128;  // blocks arrive at capture pace
    auto *l = new Listener(kEvents, kFakeMicDriver);
    l->SetWordSink(&log_, DeliverWord);
    l->Start();
    Pump(300);
    EXPECT_GT(mic.reads.load(), 0);
    const auto t0 = Clock::now();
    EndListening(l);
    EXPECT_LT(MsSince(t0), 400.0);
}

TEST_F(ListenerTest, WithoutRecogniserEverythingIsHarmless) {
    // Opening fails, so every call must stay harmless. Start and Stop leave kNoRecogniser, the
    // queries return the slot-free codes, and no start is ever tried.
    mic.open_result = SND_OPEN_FAILED;
    auto *l = new Listener(kEvents, kFakeMicDriver);
    EXPECT_EQ(l->GetState(), Listener::kNoRecogniser);
    l->SetWordSink(&log_, DeliverWord);
    l->Start();
    l->Stop();
    EXPECT_EQ(l->GetState(), Listener::kNoRecogniser);
    EXPECT_EQ(l->Level(), REC_LEVEL_SLOT_FREE);
    EXPECT_EQ(l->Sensitivity(), REC_GET_SNR_SLOT_FREE);
    EXPECT_EQ(l->SetSensitivity(20.0f), REC_SET_SNR_SLOT_FREE);
    RecQuiet quiet{};
    EXPECT_FALSE(l->HeldBack(&quiet));
    EXPECT_EQ(mic.starts.load(), 0);
    EndListening(l);
    // 1200 ms is longer than a retry period, so any retry or late event would show up in the log.
    Pump(1200);
    EXPECT_TRUE(log_.events.empty());
}

TEST_F(ListenerTest, SensitivityAndLevelPassThrough) {
    // Sensitivity starts at REC_SNR_DEFAULT. 45 is accepted, while 0 and 70.5 are rejected and
    // leave 45 in place.
    auto *l = new Listener(kEvents, kFakeMicDriver);
    EXPECT_EQ(l->Sensitivity(), REC_SNR_DEFAULT);
    EXPECT_EQ(l->SetSensitivity(45.0f), 0);
    EXPECT_EQ(l->Sensitivity(), 45.0f);
    EXPECT_EQ(l->SetSensitivity(0.0f), REC_SET_SNR_OUT_OF_RANGE);
    EXPECT_EQ(l->SetSensitivity(70.5f), REC_SET_SNR_OUT_OF_RANGE);
    EXPECT_EQ(l->Sensitivity(), 45.0f);
    l->Start();
    Pump(200);
    // After 200 ms of zero-filled blocks the level is 0.
    EXPECT_EQ(l->Level(), 0) << "silence";
    EndListening(l);
}

// A noise burst through the memory driver with test networks that call
// every word `cls`; the thread delivers it, then the driver's short reads
// end capture, which the Listener announces.
void HearOneWord(EventLog &log, int cls) {
    // With net1 constant, every utterance is classed as `cls`. The burst's loud part spans frames
    // 100 to 160, as the utterance bounds checked in the take-sink test show.
    const std::vector<float> n0 = testutil::middle_loud_net0(), n1 = testutil::constant_net1(cls);
    ASSERT_EQ(nn_install_image(0, n0.data(), n0.size()), 0);
    ASSERT_EQ(nn_install_image(1, n1.data(), n1.size()), 0);
    const std::vector<int16_t> sound = testutil::burst(300, 100, 160, 30000);
    memdrv_set_source(sound.data(), sound.size());
    auto *l = new Listener(kEvents, MEMDRV_DRIVER);
    ASSERT_EQ(l->GetState(), Listener::kReady);
    l->SetWordSink(&log, DeliverWord);
    l->Start();
    // The ended event comes when the memory source runs out. The wait allows 5 s for the whole
    // capture to be processed.
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kListenEndedEvent) == 1; }, 5000));
    // The source has already ended capture, so this keeps destruction from announcing a second
    // end; the tests expect exactly one.
    l->SetAnnounceEnd(false);
    EndListening(l);
    Pump(0);
}

TEST_F(ListenerTest, SpokenWordArrivesAsWordEvent) {
    // Class 16 maps to kWordEvaluate, which is -4 in the mapping table.
    HearOneWord(log_, 16);  // "rendben"
    ASSERT_EQ(log_.Count(kWordEvent), 1);
    for (const Posted &p : log_.events) {
        if (p.type == kWordEvent) {
            EXPECT_EQ(p.value, kWordEvaluate);
        }
    }
    EXPECT_EQ(log_.Count(kListenStartedEvent), 1);
    EXPECT_EQ(log_.Count(kListenEndedEvent), 1);
}

TEST_F(ListenerTest, HelpWordArrivesAsHelpToggle) {
    // Class 20 is one of the two help classes, so no word event is posted.
    HearOneWord(log_, 20);  // "segítség"
    EXPECT_EQ(log_.Count(kHelpToggleEvent), 1);
    EXPECT_EQ(log_.Count(kWordEvent), 0);
}

// Voice tuning: while a take sink is set, the sink gets every block of the
// audio and the utterance, and the game gets no word.
TEST_F(ListenerTest, TakeSinkGetsTheAudioAndTheUtteranceInsteadOfTheGame) {
    // Callbacks arrive on the listening thread, so each one takes the mutex. OnAudio checks that
    // each block starts at the frame where the last one ended. For example, a block of 2 *
    // FE_FRAME_LEN samples at frame 0 means the next block must start at frame 2.
    struct Takes : TakeSink {
        std::mutex lock;
        std::vector<int16_t> audio;
        int64_t next_frame = 0;
        bool contiguous = true;
        std::vector<std::vector<int64_t>> utterances;
        void OnAudio(const int16_t *samples, int count, int64_t first_frame) override {
            std::lock_guard<std::mutex> g(lock);
            contiguous = contiguous && first_frame == next_frame;
            next_frame = first_frame + count / FE_FRAME_LEN;
            audio.insert(audio.end(), samples, samples + count);
        }
        void OnUtterance(int result, int64_t first, int64_t last) override {
            std::lock_guard<std::mutex> g(lock);
            utterances.push_back({result, first, last});
        }
        int speech_frames = 0;
        // Sums the speech flags; the check below expects 61, one for each frame from 100 to 160
        // inclusive.
        void OnSpeech(int64_t, int speech) override {
            std::lock_guard<std::mutex> g(lock);
            speech_frames += speech;
        }
    } takes;
    const std::vector<float> n0 = testutil::middle_loud_net0(), n1 = testutil::constant_net1(16);
    ASSERT_EQ(nn_install_image(0, n0.data(), n0.size()), 0);
    ASSERT_EQ(nn_install_image(1, n1.data(), n1.size()), 0);
    const std::vector<int16_t> sound = testutil::burst(300, 100, 160, 30000);
    memdrv_set_source(sound.data(), sound.size());
    auto *l = new Listener(kEvents, MEMDRV_DRIVER);
    l->SetWordSink(&log_, DeliverWord);
    l->SetTakeSink(&takes);
    l->Start();
    ASSERT_TRUE(PumpUntil([&] { return log_.Count(kListenEndedEvent) == 1; }, 5000));
    // Clears the sink before ending, so no callback can reach `takes` after this point.
    l->SetTakeSink(nullptr);
    l->SetAnnounceEnd(false);
    EndListening(l);
    Pump(0);
    EXPECT_EQ(log_.Count(kWordEvent), 0) << "a take is not a move in the game";
    ASSERT_EQ(takes.utterances.size(), 1u);
    // The fields are result, first frame and last frame: class 16, frames 100 to 160.
    EXPECT_EQ(takes.utterances[0], (std::vector<int64_t>{16, 100, 160}));
    EXPECT_TRUE(takes.contiguous);
    EXPECT_EQ(takes.speech_frames, 160 - 100 + 1) << "every speech decision of the word";
    // The captured audio may run past the source, so only the first sound.size() samples must
    // match exactly.
    ASSERT_GE(takes.audio.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), takes.audio.begin())) << "the audio as captured";
}

// The take recorder on a real Listener: one word of a scripted capture is
// one take, cut with its quiet around it.
TEST_F(ListenerTest, TakeRecorderCutsAWordFromTheCapture) {
    // The recorder calls Set once a take is complete; the test waits until this counter reaches 1.
    struct Flag {
        std::atomic<int> done{0};
        static void Set(void *ctx) { static_cast<Flag *>(ctx)->done++; }
    } flag;
    TakeRecorder recorder(Flag::Set, &flag);
    const std::vector<float> n0 = testutil::middle_loud_net0(), n1 = testutil::constant_net1(9);
    ASSERT_EQ(nn_install_image(0, n0.data(), n0.size()), 0);
    ASSERT_EQ(nn_install_image(1, n1.data(), n1.size()), 0);
    const std::vector<int16_t> sound = testutil::burst(400, 100, 160, 30000);
    memdrv_set_source(sound.data(), sound.size());
    auto *l = new Listener(kEvents, MEMDRV_DRIVER);
    // Armed with id 42 before the sink is set, and the id comes back in the collected take.
    recorder.Arm(42);
    l->SetTakeSink(&recorder);
    l->Start();
    ASSERT_TRUE(PumpUntil([&] { return flag.done.load() == 1; }, 5000));
    l->SetTakeSink(nullptr);
    l->SetAnnounceEnd(false);
    EndListening(l);
    TakeRecorder::Take take;
    ASSERT_TRUE(recorder.Collect(&take));
    EXPECT_EQ(take.id, 42);
    EXPECT_EQ(take.outcome, TakeRecorder::kWord);
    EXPECT_EQ(take.result, 9);
    // The quiet kept on each side of the word, in samples.
    const size_t lead = static_cast<size_t>(TakeRecorder::kLeadFrames) * FE_FRAME_LEN;
    // 61 word frames (100 to 160 inclusive) plus kLeadFrames before and after, each FE_FRAME_LEN
    // samples.
    ASSERT_EQ(take.audio.size(), (61 + 2 * TakeRecorder::kLeadFrames) * static_cast<size_t>(FE_FRAME_LEN));
    // The take begins `lead` samples before frame 100 of the source.
    EXPECT_TRUE(std::equal(take.audio.begin(), take.audio.end(), sound.begin() + 100 * FE_FRAME_LEN - lead))
        << "the word's audio as captured, with 0.3 s of quiet before and after";
    // Word bounds are relative to the take: the first frame sits after the lead, and the last is
    // 60 frames later.
    EXPECT_EQ(take.word_first, TakeRecorder::kLeadFrames);
    EXPECT_EQ(take.word_last, TakeRecorder::kLeadFrames + 60);
}

TEST(ListenerNoServer, StartStaysPendingWithoutPostingStarted) {
    // With no server present, the live driver's start never succeeds. The state must stay pending
    // through two retries, and ending must still take under 300 ms.
    PulseServer::UseNoServer();
    EventLog log;
    auto *l = new Listener(kEvents);  // the live capture driver
    ASSERT_EQ(l->GetState(), Listener::kReady);
    l->SetWordSink(&log, DeliverWord);
    l->Start();
    EXPECT_EQ(l->GetState(), Listener::kStartPending);
    Pump(2200);
    EXPECT_EQ(l->GetState(), Listener::kStartPending);
    EXPECT_EQ(log.Count(kListenStartedEvent), 0);
    const auto t0 = Clock::now();
    EndListening(l);
    EXPECT_LT(MsSince(t0), 300.0);
}

// The live capture driver on a private PulseAudio server, listening.
class ListenerLive : public ::testing::Test {
protected:
    // The server's Start returns an empty string on success, or else a message for the assert.
    // Each test begins already listening, with one ListenStarted recorded.
    void SetUp() override {
        const std::string err = server.Start();
        ASSERT_TRUE(err.empty()) << err;
        l = new Listener(kEvents);
        ASSERT_EQ(l->GetState(), Listener::kReady);
        l->SetWordSink(&log, DeliverWord);
        l->Start();
        ASSERT_TRUE(PumpUntil([&] { return log.Count(kListenStartedEvent) == 1; }, 2000));
    }
    void TearDown() override {
        // Skipped when the test already ended via End, which sets l to null.
        if (l) EndListening(l);
    }
    // Ends listening as the owner does; returns how long it took (ms).
    double End() {
        const auto t0 = Clock::now();
        EndListening(l);
        l = nullptr;
        return MsSince(t0);
    }
    PulseServer server;
    EventLog log;
    Listener *l = nullptr;
};

// The sound server dies while the game listens and comes back: listening
// ends (the microphone icon goes off), then resumes by itself.
TEST_F(ListenerLive, ServerRestartEndsAndResumesListening) {
    // Loss must be noticed within 1 s. The 1500 ms pump then covers retries that fail while the
    // server is down, so no second start appears.
    server.Crash();
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kListenEndedEvent) == 1; }, 1000)) << "the loss went unnoticed";
    EXPECT_EQ(l->GetState(), Listener::kStartPending);
    Pump(1500);
    EXPECT_EQ(log.Count(kListenStartedEvent), 1) << "nothing to listen to yet";

    // Restart reports errors like Start. The next retry should reopen capture within 3 s.
    const std::string again = server.Restart();
    ASSERT_TRUE(again.empty()) << again;
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kListenStartedEvent) == 2; }, 3000));
    EXPECT_EQ(l->GetState(), Listener::kListening);
}

// A server that stops answering (SIGSTOP) is noticed too: capture stalls,
// the end is announced, and listening resumes once the server runs again.
TEST_F(ListenerLive, HangingServerIsNoticedAndOutlived) {
    // The frozen server stops answering rather than closing. Ending after the server resumes must
    // still be prompt.
    server.Freeze(true);
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kListenEndedEvent) == 1; }, 5000));
    server.Freeze(false);
    ASSERT_TRUE(PumpUntil([&] { return log.Count(kListenStartedEvent) == 2; }, 5000));
    EXPECT_LT(End(), 400.0);
}

TEST_F(ListenerLive, ListensOnPrivateServerAndJoinsPromptly) {
    EXPECT_EQ(l->GetState(), Listener::kListening);
    Pump(500);
    // The level must be a value from 0 to 100.
    const int level = l->Level();
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 100);
    EXPECT_LT(End(), 400.0);
    Pump(0);
    EXPECT_EQ(log.Count(kListenEndedEvent), 1);
}

}  // namespace

// OnInit creates no windows; the app exists only so the wx event loop and pending-event queue
// work.
class ListenerTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Defines the app object without wx's main, because the main below runs gtest.
wxIMPLEMENT_APP_NO_MAIN(ListenerTestApp);

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests needs no GUI, so discovery works without a display.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();  // test discovery, no display
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the GUI library (no display?)\n");
        return 1;
    }
    wxLog::EnableLogging(false);  // as the game does
    int rc = 0;
    {
        // Pump relies on wxEventLoopBase::GetActive(), so a GUI loop is made active for the whole
        // run. It is deactivated when this scope ends, before OnExit and cleanup.
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        rc = RUN_ALL_TESTS();
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
