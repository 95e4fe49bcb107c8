/*
 * Runs voice tuning as a state machine over phase_: taking prompts one word at a time, judging
 * each take, tuning, then showing a result. Audio flows from the host's Listener into recorder_,
 * whose callback queues a thread event; OnTakeDone hands a clean take to a worker thread that
 * calls adapt_add_take, and OnJudged shows the verdict and asks again through AskCurrent. When the
 * script is done, StartTuning runs adapt_tune on the same worker, posting progress events until
 * OnTuned shows the figures. Worker results reach the GUI thread only through wxQueueEvent, and
 * OnJudged and OnTuned join the worker first and check phase_, so late events are ignored. Abandon
 * cancels, joins and detaches the take sink before the session is freed.
 */
#include "TuneWindow.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <chrono>
#include <vector>

#include "KeyMap.h"
#include "Listener.h"
#include "replay_resource.h"
#include "speech/sensitivity.h"

namespace {

const wxColour kBackground(221, 225, 149);  // the Tipp window's look
// With 50 ms the level bar and the held-back count are refreshed twenty times a second.
constexpr int kTickMs = 50;
constexpr int kWordFontScale = 3;
// Range of the level gauge; OnTick feeds Listener::Level() into it, with negative readings shown
// as 0.
constexpr int kLevelMax = 100;
// Resolution of the tuning bar: ReportProgress scales done/total onto it, so 3 done of 12 gives
// 250.
constexpr int kProgressSteps = 1000;

// The first four ids tag wxEVT_THREAD events; the button ids start above wxID_HIGHEST so they stay
// clear of the library's stock ids.
enum {
    kTakeDoneId = 1,  // thread events: the recorder has a take
    kJudgedId,        // the worker has judged it
    kProgressId,      // the tuning has moved on
    kTunedId,         // the tuning has ended
    kBackId = wxID_HIGHEST + 40,
    kSkipId,
    kAgainId,
    kSaveId,
    kDropId,
    kResetId,
};

// What went wrong with a take, in the player's words.
const wchar_t *const kTextSayNow = L"Mondd most!";
const wchar_t *const kTextNothing = L"Nem hallottam semmit. Mondd még egyszer, kicsit hangosabban!";
const wchar_t *const kTextTooQuiet =
    L"Túl halk volt az érzékenységhez. Beszélj hangosabban, vagy nyomd meg a ↑ nyilat!";
const wchar_t *const kTextTooLoud = L"Túl hangos volt, eltorzult. Beszélj halkabban, vagy távolabb a mikrofontól!";
const wchar_t *const kTextTooLong = L"Túl hosszú volt. Csak ezt az egy szót mondd!";
const wchar_t *const kTextTwoWords = L"Két szót hallottam, vagy a szó egy része lemaradt. Mondd egyben, egyszer!";
const wchar_t *const kTextLost = L"Megszakadt a hang. Mondd még egyszer!";
const wchar_t *const kTextUnusable = L"Ezt nem tudom használni. Mondd még egyszer!";
const wchar_t *const kTextKept = L"Rendben! Jöhet a következő.";
const wchar_t *const kTextNoMicrophone = L"Nincs használható mikrofon, így most nem tudok hangolni.";
const wchar_t *const kTextWaitingForMicrophone = L"A mikrofon most nem használható; várok rá…";
const wchar_t *const kTextNothingToTune = L"Egy szót sem sikerült felvenni, így nincs mit hangolni.";
const wchar_t *const kTextTuningNow = L"Tanulom a hangodat…";
const wchar_t *const kTextNotSaved = L"Nem sikerült elmenteni a hangolást.";
const wchar_t *const kTextBuiltIn = L"Most a gyári felismerés van használatban.";

// kNothing and kWord both fall through to the nothing-heard text; OnTakeDone calls this only for
// outcomes other than kWord.
const wchar_t *RecorderMessage(TakeRecorder::Outcome outcome) {
    switch (outcome) {
    case TakeRecorder::kTwoWords: return kTextTwoWords;
    case TakeRecorder::kTooLong: return kTextTooLong;
    case TakeRecorder::kHeldBack: return kTextTooQuiet;
    case TakeRecorder::kLost: return kTextLost;
    case TakeRecorder::kNothing:
    case TakeRecorder::kWord: break;
    }
    return kTextNothing;
}

// Any verdict not listed here, including ones added later, reads as unusable.
const wchar_t *VerdictMessage(int verdict) {
    switch (verdict) {
    case ADAPT_TAKE_NOTHING: return kTextNothing;
    case ADAPT_TAKE_TOO_QUIET: return kTextTooQuiet;
    case ADAPT_TAKE_TOO_LOUD: return kTextTooLoud;
    case ADAPT_TAKE_TOO_LONG: return kTextTooLong;
    case ADAPT_TAKE_CUT: return kTextTwoWords;
    default: return kTextUnusable;
    }
}

// The clock's tick count is truncated to unsigned; it is used only when the options give seed 0.
unsigned ClockSeed() {
    return static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Runs on the worker thread, so it only posts an event and never touches the gauge; a total of
// zero or less reports 0.
void ReportProgress(void *ctx, long done, long total) {
    auto *w = static_cast<wxEvtHandler *>(ctx);
    auto *e = new wxThreadEvent(wxEVT_THREAD, kProgressId);
    e->SetInt(total > 0 ? static_cast<int>(done * kProgressSteps / total) : 0);
    wxQueueEvent(w, e);
}

}  // namespace

wxBEGIN_EVENT_TABLE(TuneWindow, wxFrame)
    EVT_THREAD(kTakeDoneId, TuneWindow::OnTakeDone)
    EVT_THREAD(kJudgedId, TuneWindow::OnJudged)
    EVT_THREAD(kProgressId, TuneWindow::OnProgress)
    EVT_THREAD(kTunedId, TuneWindow::OnTuned)
    EVT_TIMER(wxID_ANY, TuneWindow::OnTick)
    EVT_CHAR_HOOK(TuneWindow::OnCharHook)
    EVT_CLOSE(TuneWindow::OnClose)
    EVT_BUTTON(wxID_ANY, TuneWindow::OnButton)
wxEND_EVENT_TABLE()

TuneWindow::TuneWindow(wxWindow *parent, TuneHost &host, const TuneOptions &options)
    : wxFrame(parent, wxID_ANY, wxString::FromUTF8("Hangolás"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)),
      host_(host), options_(options), recorder_(TakeDone, this), timer_(this) {
    // A fixed non-zero seed gives tests a repeatable prompt order.
    const unsigned seed = options_.seed ? options_.seed : ClockSeed();
    // Without near words the script gets a null list and a count of 0, so it holds only the
    // vocabulary words.
    script_ = std::make_unique<TuningScript>(options_.near_words ? kAdaptNearWords : nullptr,
                                             options_.near_words ? kAdaptNearWordCount : 0, seed,
                                             options_.takes_per_word);
    Layout_();

    Listener *listener = host_.TuneListener();
    // The replay set is loaded from the resource only when the caller supplied none.
    if (!options_.setup.replay) options_.setup.replay = replay_resource(&options_.setup.replay_bytes);
    // The short circuit keeps adapt_create from running without a usable recogniser; a failed
    // adapt_create also leads to the no-microphone branch, leaving session_ null.
    if (listener && listener->GetState() != Listener::kNoRecogniser &&
        adapt_create(&options_.setup, &session_) == ADAPT_OK) {
        RecQuiet quiet{};
        // The held-back count at opening becomes the baseline, so OnTick reacts only to later
        // increases.
        if (listener->HeldBack(&quiet)) held_back_seen_ = quiet.words;
        // From here the Listener's utterances go to the recorder instead of the game; taking_
        // tells Abandon to undo this.
        listener->SetTakeSink(&recorder_);
        taking_ = true;
        SetStatus(kTextSayNow);
        AskCurrent();
        timer_.Start(kTickMs);
    } else {
        phase_ = kNoMicrophone;
        SetStatus(kTextNoMicrophone);
        word_->SetLabel("");
        back_->Disable();
        skip_->Disable();
        again_->Disable();
    }
    // Resetting to the built-in network is offered in both branches, whenever the host has a saved
    // tuning in use.
    reset_->Enable(host_.TuneInUse());
}

// After OnClose this second Abandon finds taking_ false and session_ null.
TuneWindow::~TuneWindow() { Abandon(); }

void TuneWindow::Layout_() {
    auto *panel = new wxPanel(this);
    panel->SetBackgroundColour(kBackground);
    panel->SetForegroundColour(*wxBLUE);
    wxFont font = GetParent() ? GetParent()->GetFont() : *wxNORMAL_FONT;
    panel->SetFont(font);

    auto *top = new wxBoxSizer(wxVERTICAL);
    auto *intro = new wxStaticText(
        panel, wxID_ANY,
        wxString(L"Mondd ki a megjelenő szót úgy, ahogy játék közben mondanád.\n"
                 L"Minden szót háromszor kérek, és néhány hétköznapi szót egyszer."));
    progress_ = new wxStaticText(panel, wxID_ANY, "");
    word_ = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                             wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    wxFont big = font;
    big.SetPointSize(font.GetPointSize() * kWordFontScale);
    big.SetWeight(wxFONTWEIGHT_BOLD);
    word_->SetFont(big);
    // One and a half lines of the large font keep the layout from shrinking when the word label is
    // emptied.
    word_->SetMinSize(wxSize(-1, word_->GetCharHeight() * 3 / 2));
    level_ = new wxGauge(panel, wxID_ANY, kLevelMax, wxDefaultPosition, wxSize(-1, 10));
    // The status area is three lines tall; SetStatus wraps longer messages into it.
    status_ = new wxStaticText(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, font.GetPixelSize().y * 3));
    tuning_ = new wxGauge(panel, wxID_ANY, kProgressSteps);
    tuning_->Hide();

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    back_ = new wxButton(panel, kBackId, "Vissza");
    skip_ = new wxButton(panel, kSkipId, wxString::FromUTF8("Kihagyás"));
    again_ = new wxButton(panel, kAgainId, wxString::FromUTF8("Újra"));
    save_ = new wxButton(panel, kSaveId, wxString::FromUTF8("Mentés"));
    drop_ = new wxButton(panel, kDropId, wxString::FromUTF8("Elvetés"));
    reset_ = new wxButton(panel, kResetId, wxString::FromUTF8("Alapbeállítás"));
    for (wxButton *b : {back_, skip_, again_, save_, drop_, reset_}) buttons->Add(b, 0, wxRIGHT, 6);
    save_->Hide();
    drop_->Hide();

    for (wxWindow *w : {static_cast<wxWindow *>(intro), static_cast<wxWindow *>(progress_)})
        top->Add(w, 0, wxALL, 8);
    top->Add(word_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(level_, 0, wxEXPAND | wxALL, 8);
    top->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    top->Add(tuning_, 0, wxEXPAND | wxALL, 8);
    top->Add(buttons, 0, wxALL, 8);
    panel->SetSizer(top);
    // The frame has no resize border, so the sizer's minimum becomes its fixed size.
    top->SetSizeHints(this);
    SetClientSize(top->GetMinSize());
}

wxString TuneWindow::Status() const { return status_->GetLabel(); }

wxString TuneWindow::Word() const { return word_->GetLabel(); }

void TuneWindow::SetStatus(const wxString &text) {
    status_->SetLabel(text);
    // Wraps at the client width less 16, the 8-pixel left and right margins the sizer gives the
    // label.
    status_->Wrap(GetClientSize().x - 16);
}

void TuneWindow::JoinWorker() {
    // Assigning a new thread to a joinable std::thread would call std::terminate, so every restart
    // of the worker joins the old one first.
    if (worker_.joinable()) worker_.join();
}

void TuneWindow::Abandon() {
    // Order matters: the timer stops, cancel_ makes a running adapt_tune return, the join waits
    // for that step, the sink is unhooked so no TakeDone follows, and only then is the session
    // freed, never under the worker.
    timer_.Stop();
    cancel_ = 1;
    JoinWorker();
    if (taking_) {
        if (Listener *listener = host_.TuneListener()) listener->SetTakeSink(nullptr);
        taking_ = false;
    }
    recorder_.Disarm();
    adapt_free(session_);
    session_ = nullptr;
}

// The recorder's callback, on the listening thread.
void TuneWindow::TakeDone(void *ctx) {
    // Called on the listening thread, so it only queues an event for the GUI thread.
    wxQueueEvent(static_cast<TuneWindow *>(ctx), new wxThreadEvent(wxEVT_THREAD, kTakeDoneId));
}

void TuneWindow::AskCurrent() {
    if (script_->Done()) {
        StartTuning();
        return;
    }
    const TuningPrompt &p = *script_->Current();
    phase_ = kTaking;
    word_->SetLabel(wxString::FromUTF8(p.word));
    progress_->SetLabel(wxString::Format(wxString::FromUTF8("Szó: %d / %d"), script_->Position() + 1,
                                         script_->Count()));
    back_->Enable(script_->Position() > 0);
    // Each ask re-arms the recorder for the prompt's slot, so a rejected take is simply followed
    // by a fresh one.
    recorder_.Arm(p.slot);
}

void TuneWindow::OnTakeDone(wxThreadEvent &) {
    TakeRecorder::Take take;
    // A late event after leaving kTaking, or one with nothing to collect, is dropped.
    if (phase_ != kTaking || !recorder_.Collect(&take)) return;
    if (take.outcome != TakeRecorder::kWord) {
        SetStatus(RecorderMessage(take.outcome));
        AskCurrent();
        return;
    }
    phase_ = kJudging;
    SetStatus(L"Egy pillanat…");
    // The take is moved into a member so its audio outlives this handler; the worker reads take_
    // and the GUI thread leaves it alone until OnJudged.
    take_ = std::move(take);
    // The prompt is copied by value so the worker does not depend on the script while it runs.
    const TuningPrompt prompt = *script_->Current();
    Listener *listener = host_.TuneListener();
    // The take is judged at the sensitivity in force now, as the game would hear it.
    const float snr = listener ? listener->Sensitivity() : REC_SNR_DEFAULT;
    JoinWorker();
    // The worker writes judge_rc_ and verdict_; OnJudged reads them only after joining, which
    // orders the writes before the reads.
    worker_ = std::thread([this, prompt, snr] {
        judge_rc_ = adapt_add_take(session_, prompt.slot, prompt.cls, take_.audio.data(), take_.audio.size(), snr,
                                   &verdict_);
        wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, kJudgedId));
    });
}

void TuneWindow::OnJudged(wxThreadEvent &) {
    JoinWorker();
    if (phase_ != kJudging) return;
    if (judge_rc_ == ADAPT_OK) {
        script_->Keep();
        SetStatus(kTextKept);
    } else {
        // ADAPT_ERR_TAKE carries a verdict worth explaining; any other error reads as unusable.
        SetStatus(judge_rc_ == ADAPT_ERR_TAKE ? VerdictMessage(verdict_.verdict) : kTextUnusable);
    }
    AskCurrent();
}

void TuneWindow::GoBack() {
    if (phase_ != kTaking || !script_->Back()) return;
    SetStatus(kTextSayNow);
    AskCurrent();
}

void TuneWindow::SkipWord() {
    if (phase_ != kTaking) return;
    // Any take the session holds for this slot is dropped before the script moves past it.
    adapt_drop_take(session_, script_->Current()->slot);
    script_->Skip();
    SetStatus(kTextSayNow);
    AskCurrent();
}

void TuneWindow::AskAgain() {
    if (phase_ != kTaking) return;
    SetStatus(kTextSayNow);
    AskCurrent();
}

void TuneWindow::StartTuning() {
    // Disarming first stops further takes from being recorded while tuning runs.
    recorder_.Disarm();
    back_->Disable();
    skip_->Disable();
    again_->Disable();
    word_->SetLabel("");
    // With no kept word there is nothing to tune: the result phase is entered with Mentés and
    // Elvetés still hidden.
    if (script_->KeptWords() == 0) {
        phase_ = kResult;
        SetStatus(kTextNothingToTune);
        return;
    }
    phase_ = kTuning;
    SetStatus(kTextTuningNow);
    tuning_->SetValue(0);
    tuning_->Show();
    // The first child is the panel; laying it out again makes room for the now shown tuning bar.
    GetChildren().front()->Layout();
    JoinWorker();
    worker_ = std::thread([this] {
        auto *done = new wxThreadEvent(wxEVT_THREAD, kTunedId);
        done->SetInt(adapt_tune(session_, ReportProgress, this, &cancel_));
        wxQueueEvent(this, done);
    });
}

void TuneWindow::OnProgress(wxThreadEvent &event) {
    // Progress arriving after the phase has moved on is ignored.
    if (phase_ == kTuning) tuning_->SetValue(event.GetInt());
}

void TuneWindow::OnTuned(wxThreadEvent &event) {
    JoinWorker();
    if (phase_ != kTuning) return;
    // A failed or cancelled tuning both end with the nothing-to-tune message and no save offered.
    if (event.GetInt() != ADAPT_OK) {
        phase_ = kResult;
        SetStatus(kTextNothingToTune);
        return;
    }
    ShowResult();
}

void TuneWindow::ShowResult() {
    phase_ = kResult;
    tuning_->SetValue(kProgressSteps);
    AdaptFigures f{};
    adapt_figures(session_, &f);
    proposed_db_ = adapt_propose_snr(session_);
    Listener *listener = host_.TuneListener();
    const float now_db = listener ? listener->Sensitivity() : REC_SNR_DEFAULT;
    // For example words_before 20, words_after 41 and words 45 give "Előtte 20/45, most 41/45.".
    wxString text = wxString::Format(wxString::FromUTF8("Előtte %d/%d, most %d/%d."), f.words_before, f.words,
                                     f.words_after, f.words);
    // The near-word line appears only when some near words were recorded.
    if (f.negatives > 0)
        text += wxString::Format(wxString::FromUTF8("\nA hétköznapi szavakból szónak vettem előtte %d, most %d."),
                                 f.negatives_before, f.negatives_after);
    // A proposal of 0 dB or less is not shown, though SaveTuning still passes proposed_db_ to the
    // host.
    if (proposed_db_ > 0)
        text += wxString::Format(wxString::FromUTF8("\nJavasolt érzékenység: %.0f dB (most %.0f dB)."),
                                 proposed_db_, now_db);
    SetStatus(text);
    save_->Show();
    drop_->Show();
    GetChildren().front()->Layout();
}

void TuneWindow::SaveTuning() {
    if (phase_ != kResult || !session_) return;
    std::vector<float> image(ADAPT_IMAGE_FLOATS);
    if (adapt_image(session_, image.data(), image.size()) != ADAPT_OK ||
        !host_.TuneSave(image.data(), proposed_db_)) {
        SetStatus(kTextNotSaved);
        return;
    }
    // The window closes only on success, so a failed save stays visible with its message.
    Close();
}

void TuneWindow::DropTuning() { Close(); }

void TuneWindow::ResetTuning() {
    host_.TuneReset();
    // Asked again after the reset, since the host decides whether a tuning is still in use.
    reset_->Enable(host_.TuneInUse());
    SetStatus(kTextBuiltIn);
}

void TuneWindow::OnTick(wxTimerEvent &) {
    Listener *listener = host_.TuneListener();
    if (!listener) return;
    const int level = listener->Level();
    level_->SetValue(level < 0 ? 0 : level);
    RecQuiet quiet{};
    if (listener->HeldBack(&quiet)) {
        // A count below the baseline means the Listener's counting began again, so the baseline
        // restarts at 0 and the next increase counts.
        if (quiet.words < held_back_seen_) held_back_seen_ = 0;  // capture restarted
        if (quiet.words > held_back_seen_) {
            held_back_seen_ = quiet.words;
            // The baseline advances in every phase, but only while taking does an increase reach
            // the recorder.
            if (phase_ == kTaking) recorder_.HeldBack();
        }
    }
    // Comparing the status text keeps the label from being rewritten on every tick.
    if (phase_ == kTaking && listener->GetState() != Listener::kListening && Status() != kTextWaitingForMicrophone)
        SetStatus(kTextWaitingForMicrophone);
}

void TuneWindow::OnCharHook(wxKeyEvent &event) {
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        Close();
        return;
    default:
        break;
    }
    // Up and Down change the sensitivity as in the game.
    const KeyAction action = MapKey(event.GetKeyCode(), 0);
    if (action.kind != KeyAction::kSensitivity) {
        event.Skip();
        return;
    }
    // The host performs the step; the status then shows the sensitivity the Listener now holds.
    host_.TuneSensitivityStep(action.value);
    if (Listener *listener = host_.TuneListener())
        SetStatus(wxString::FromUTF8(SensitivityText(listener->Sensitivity())));
}

void TuneWindow::OnButton(wxCommandEvent &event) {
    switch (event.GetId()) {
    case kBackId: GoBack(); break;
    case kSkipId: SkipWord(); break;
    case kAgainId: AskAgain(); break;
    case kSaveId: SaveTuning(); break;
    case kDropId: DropTuning(); break;
    case kResetId: ResetTuning(); break;
    // Unknown ids are skipped so other handlers may see them.
    default: event.Skip();
    }
}

void TuneWindow::OnClose(wxCloseEvent &) {
    // Abandon runs before TuneClosed, so the host is told only after all callbacks have stopped;
    // the close is never vetoed.
    Abandon();
    host_.TuneClosed();
    Destroy();
}
