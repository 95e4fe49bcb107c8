// GameWindow.h — the single main window that owns everything.
//
// A caption-less frame (id 5999): the title strip on top, the board control
// (id 6000) below it, the floating "Tipp" window beside it. It owns the
// board view, the dialogue with its game model, the prompt player, the
// level-meter timer (id 10080), the settings and the help window, builds
// them in a fixed order in its constructor and takes them down in the
// reverse order: the prompt thread is joined first (it still says what is
// queued), then listening stops, then the settings are saved. The windows
// disappear from the screen as soon as the close begins (a confirmed quit,
// Alt+F4, the window manager's close): the game window, the "Tipp" window
// and the help window are hidden at once, while the queued prompts are
// still being said; what is saved is where they were before they went.
//
// Keys reach the game wherever the focus is in the window (char hook);
// each one becomes the same WordEvent a spoken word would, queued to this
// window. Pressing anywhere on the board or the title strip and dragging
// moves the window.
//
// TARKABAB_STATE_DUMP=<path>: when set, after every handled word the window
// writes a small text file (written to <path>.tmp, then renamed) with one
// key=value per line: state, entry, row, status, revealed, secret (zeros
// while hidden), pardons (words answered with "Tessék?"), row<N>=<guess> |
// <pegs> for every row so far, and tip=<the "Tipp" text with line breaks
// written as \n>. It is also written when a hint about held-back speech
// appears. External tests read it.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <atomic>
#include <memory>
#include <string>

#include "BoardView.h"
#include "Dialogue.h"
#include "LevelMeter.h"
#include "QuietHint.h"
#include "TuneWindow.h"
#include "speech/sensitivity.h"

class HelpWindow;
class Listener;
class PromptPlayer;
class TipWindow;
class TitlePanel;
class wxFont;
class wxPen;
class wxBrush;

class GameWindow : public wxFrame, public DialogueView, public TuneHost {
public:
    enum ListeningState { kStarting = 0, kListening = 1, kStopping = 2, kStopped = 3 };

    static constexpr const char *kTitle = "Tarkabab 1.5";
    static constexpr int kHelpOffsetX = 230;  // help window opens this far right of the game
    // A stored help window size is kept between these and the work area of
    // the display it opens on (a first run: HelpWindow::kDefaultWidth x
    // kDefaultHeight).
    static constexpr int kHelpMinWidth = 200;
    static constexpr int kHelpMinHeight = 150;

    GameWindow(wxWindow *parent, const wxString &title, int x, int y, int width, int height);
    ~GameWindow() override;

    void StartListening();
    void StopListening();
    void ToggleHelp();
    void OpenTuning();  // F2: the voice tuning window (raised if open)
    TuneWindow *Tuning() const { return tune_; }

    // Read-outs for tests and the state dump.
    const wxBitmap &BoardBitmap() const { return board_.Bitmap(); }
    const BoardView &Board() const { return board_; }
    const Dialogue *GetDialogue() const { return dialogue_.get(); }
    TipWindow *Tip() const { return tip_; }
    HelpWindow *Help() const { return help_; }
    TitlePanel *Title() const { return title_; }
    wxWindow *BoardControl() const;
    float Sensitivity() const { return sensitivity_; }
    int GetListeningState() const { return listeningState_.load(std::memory_order_relaxed); }
    const LevelMeter &Meter() const { return meter_; }
    void QueueWord(int code);

    // DialogueView
    void RedrawBoard() override;
    void DrawBall(int row, int position, int value) override;
    void DrawSecretBall(int position, int value) override;
    void DrawRowMarker(int row, bool current) override;
    void DrawPeg(int row, int slot, int value) override;
    void SetTip(const std::string &text) override;
    void SetTipStacked(const std::string &text) override;
    void AddTip(const std::string &text) override;
    void SetTipAnchor(int y) override;
    int BoardTop() const override;
    void Play(const std::string &name) override;
    void PlayOnce(const std::string &name) override;
    void StartMeterTimer() override;
    void CloseWindow() override;

    // TuneHost
    Listener *TuneListener() override { return listener_; }
    void TuneSensitivityStep(int steps) override { ChangeSensitivity(steps); }
    bool TuneSave(const float *image, float sensitivity_db) override;
    void TuneReset() override;
    bool TuneInUse() const override { return tuned_; }
    void TuneClosed() override { tune_ = nullptr; }

private:
    void LoadTuning();
    // Where the windows are, as the settings store keeps it; a minimised
    // window's place is not known (its stored place is left as it was).
    struct WindowPlaces {
        bool gameKnown = false;
        wxPoint game;
        bool helpKnown = false;
        bool helpPlaced = false;  // its position means something (not on Wayland)
        wxPoint helpPosition;
        wxSize helpSize;
    };

    void Shutdown();
    void BeginClosing();
    WindowPlaces CurrentPlaces() const;
    void LoadSettings();
    void SaveSettings(const WindowPlaces &places);
    void ArrangeWindow();
    void ShowBoardPart(const wxRect &rect);
    void CreateHelpWindow();
    void RunHelpLink(const wxString &target);
    void WriteStateDump() const;
    void ChangeSensitivity(int steps);
    void CheckHeldBackSpeech();

    void OnWord(wxCommandEvent &event);
    void OnListenStarted(wxCommandEvent &event);
    void OnListenEnded(wxCommandEvent &event);
    void OnHelpToggle(wxCommandEvent &event);
    void OnHelpLink(wxCommandEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnMove(wxMoveEvent &event);
    void OnClose(wxCloseEvent &event);
    void OnMeterTick(wxTimerEvent &event);
    void OnEraseBackground(wxEraseEvent &event);
    void OnDragStart(wxMouseEvent &event);

    BoardView board_;
    TitlePanel *title_ = nullptr;
    BoardImage *boardImage_ = nullptr;
    wxTimer *meterTimer_ = nullptr;
    TipWindow *tip_ = nullptr;
    Listener *listener_ = nullptr;
    std::atomic<int> listeningState_{kStopped};
    float sensitivity_ = REC_SNR_DEFAULT;
    LevelMeter meter_;
    HelpWindow *help_ = nullptr;
    std::unique_ptr<Dialogue> dialogue_;
    std::unique_ptr<PromptPlayer> player_;
    wxFont *font_ = nullptr;
    bool destroying_ = false;
    bool closing_ = false;     // the windows have been hidden for the close
    WindowPlaces closingPlaces_;  // taken just before they were hidden
    wxPen *meterPen_ = nullptr;
    wxBrush *meterBrush_ = nullptr;
    std::string dumpPath_;
    QuietHint quietHint_;
    TuneWindow *tune_ = nullptr;
    bool tuned_ = false;  // network 1 is the player's saved tuning

    wxDECLARE_EVENT_TABLE();
};
