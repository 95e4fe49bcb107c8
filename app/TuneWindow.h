// TuneWindow.h — the "Hangolás" window: the recogniser learns the
// player's own voice.
//
// It asks for one word at a time (TuningScript: every vocabulary word three
// times, a few everyday near words once), shown large with a live level
// bar. Each take is heard exactly as the game hears it: the game's Listener
// hands its audio and its utterances to a TakeRecorder instead of the game
// (so no word reaches the game while the window is open), and the voice
// tuning (speech/adapt.h) judges the take at the current sensitivity. A
// take that is not one clean word is asked for again, with the reason in
// plain words (nothing heard, too quiet, too loud, too long, two words).
// Back, skip and again work on the current word; Up and Down change the
// sensitivity as in the game; Esc or the close box ends it without
// changing anything.
//
// After the last word it tunes on a worker thread (a progress bar; the
// window stays responsive), shows how many of the player's words the
// built-in and the tuned network understand, each word decided by a
// network that did not learn from it ("Előtte 31/60, most 58/60"), and the
// sensitivity it proposes. "Mentés" keeps the tuning (the host saves and
// installs it, and applies the proposed sensitivity), "Elvetés" drops it;
// "Alapbeállítás" goes back to the built-in network at any time.
//
// The host (the game window) lends the Listener and does the saving. The
// window never blocks the GUI thread for long: judging a take and tuning
// run on a worker thread, and closing cancels the tuning and waits only for
// the step in progress.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <memory>
#include <thread>

#include "TakeRecorder.h"
#include "TuningScript.h"
#include "adapt.h"

class Listener;
class wxButton;
class wxGauge;
class wxStaticText;
class wxThreadEvent;

// What the window needs from its owner.
class TuneHost {
public:
    virtual ~TuneHost() = default;
    virtual Listener *TuneListener() = 0;              // null: no recogniser
    virtual void TuneSensitivityStep(int steps) = 0;   // Up (+1) or Down (-1)
    virtual bool TuneSave(const float *image, float sensitivity_db) = 0;  // false: not saved
    virtual void TuneReset() = 0;                      // the built-in network again
    virtual bool TuneInUse() const = 0;                // a saved tuning is in use
    virtual void TuneClosed() = 0;                     // the window is going away
};

// Choices for tests; the defaults are the game's.
struct TuneOptions {
    unsigned seed = 0;                 // 0: from the clock
    int takes_per_word = TuningScript::kTakesPerWord;
    bool near_words = true;
    AdaptSetup setup;                  // replay set filled in from the program's resource
};

class TuneWindow : public wxFrame {
public:
    TuneWindow(wxWindow *parent, TuneHost &host, const TuneOptions &options = TuneOptions());
    ~TuneWindow() override;

    // Stops everything at once (the owner is closing): no more callbacks.
    void Abandon();

    // Read-outs for tests.
    enum Phase { kNoMicrophone, kTaking, kJudging, kTuning, kResult };
    Phase GetPhase() const { return phase_; }
    const TuningScript &Script() const { return *script_; }
    wxString Status() const;
    wxString Word() const;

    // The buttons' actions (also for tests).
    void GoBack();
    void SkipWord();
    void AskAgain();
    void SaveTuning();
    void DropTuning();
    void ResetTuning();

private:
    void AskCurrent();
    void StartTuning();
    void ShowResult();
    void SetStatus(const wxString &text);
    void JoinWorker();
    void Layout_();

    static void TakeDone(void *ctx);
    void OnTakeDone(wxThreadEvent &event);
    void OnJudged(wxThreadEvent &event);
    void OnProgress(wxThreadEvent &event);
    void OnTuned(wxThreadEvent &event);
    void OnTick(wxTimerEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnClose(wxCloseEvent &event);
    void OnButton(wxCommandEvent &event);

    TuneHost &host_;
    TuneOptions options_;
    std::unique_ptr<TuningScript> script_;
    TakeRecorder recorder_;
    AdaptSession *session_ = nullptr;
    Phase phase_ = kNoMicrophone;
    bool taking_ = false;          // the take sink is set on the Listener
    int held_back_seen_ = 0;       // the Listener's held-back count already answered
    std::thread worker_;
    std::atomic<int> cancel_{0};
    TakeRecorder::Take take_;      // the take being judged (the worker's while judging)
    AdaptTake verdict_{};
    int judge_rc_ = 0;
    float proposed_db_ = 0;

    wxTimer timer_;
    wxStaticText *progress_ = nullptr;
    wxStaticText *word_ = nullptr;
    wxGauge *level_ = nullptr;
    wxStaticText *status_ = nullptr;
    wxGauge *tuning_ = nullptr;
    wxButton *back_ = nullptr, *skip_ = nullptr, *again_ = nullptr;
    wxButton *save_ = nullptr, *drop_ = nullptr, *reset_ = nullptr;

    wxDECLARE_EVENT_TABLE();
};
