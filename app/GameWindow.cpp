/*
 * Builds the main game frame and wires speech, keys, help, tuning and settings to the dialogue,
 * which drives play through the DialogueView calls at the end. Words come from the Listener or the
 * char hook, are queued as word events, and are handed to the dialogue in OnWord, after which the
 * state dump is rewritten. The constructor needs its fixed order: the help window must exist
 * before LoadSettings moves it, and the dialogue starts only after listening has begun and the
 * prompt player exists. Shutdown runs once, guarded by destroying_, and tears the parts down in
 * roughly reverse order. BeginClosing hides the windows first and records where they stood.
 */
#include "GameWindow.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stattext.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "HelpPage.h"
#include "HelpWindow.h"
#include "KeyMap.h"
#include "Mixer.h"
#include "PromptPlayer.h"
#include "Prompts.h"
#include "Settings.h"
#include "TipWindow.h"
#include "TitlePanel.h"
#include "WindowSystem.h"
#include "WordEvents.h"
#include "events.h"
#include "resource_image.h"
#include "words.h"
#include "Listener.h"
#include "adapt.h"
#include "nn.h"

namespace {
const wxColour kMeterColour(0, 128, 0);
const wxColour kTitleBackground(140, 66, 66);
constexpr int kFontPoints = 11;
constexpr const char *kFontFace = "helvetica";
constexpr const char *kNotice = "© 2026 Vextorn";
// A stored position counts when this point of the window lies on a display.
const wxPoint kGrip(16, 8);

// Returns a default-constructed icon when the resource image fails to load.
wxIcon ProgramIcon() {
    wxIcon icon;
    wxImage image = ResourceImage("tarkabab.png");
    if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

// Used to reject a stored position whose grip point falls on no connected display, for example one
// saved on a monitor that has since been removed.
bool OnSomeDisplay(const wxPoint &topLeft) {
    return wxDisplay::GetFromPoint(topLeft + kGrip) != wxNOT_FOUND;
}

// A stored coordinate or size; one that does not fit a window coordinate
// is as bad as one that does not parse.
int StoredInt(const SettingsStore &store, const char *key, int fallback) {
    // The INT_MIN..INT_MAX bounds make ReadLong return the fallback for any value outside int, so
    // the cast never truncates.
    return static_cast<int>(store.ReadLong(key, fallback, INT_MIN, INT_MAX));
}

// size, kept between least and the work area of the display at topLeft
// (the first display when topLeft is on none).
wxSize FittedOnDisplay(const wxPoint &topLeft, const wxSize &size, const wxSize &least) {
    // Display 0 is used when the grip point is on no display. Example: with least 200x150 and a
    // 1920x1050 work area, a stored 3000x100 becomes 1920x150. std::max keeps the upper bound at
    // least as large as least, so clamp's lo<=hi precondition holds even on a tiny work area.
    const int index = wxDisplay::GetFromPoint(topLeft + kGrip);
    const wxRect area = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    return wxSize(std::clamp(size.x, least.x, std::max(least.x, area.width)),
                  std::clamp(size.y, least.y, std::max(least.y, area.height)));
}

// Where a kept voice tuning lives, beside the settings.
wxString TuningFile() { return SettingsStore::TuningPath(wxTheApp->GetAppName()); }

// Monotonic milliseconds, passed to quietHint_.Update as the current time, so changes to the wall
// clock do not disturb it.
int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Each line feed becomes backslash-n so the tip stays on the single tip= line of the dump; "A\nB"
// is written as A\nB. Other characters, CR and backslash included, pass through unchanged.
std::string Escaped(const wxString &text) {
    std::string out;
    for (char c : std::string(text.utf8_str())) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
}  // namespace

// Word events match only the frame's own id, kGameWindowId, which QueueWord gives them; the other
// commands match any id.
wxBEGIN_EVENT_TABLE(GameWindow, wxFrame)
    EVT_COMMAND(wxID_ANY, kListenStartedEvent, GameWindow::OnListenStarted)
    EVT_COMMAND(wxID_ANY, kListenEndedEvent, GameWindow::OnListenEnded)
    EVT_COMMAND(wxID_ANY, kHelpLinkEvent, GameWindow::OnHelpLink)
    EVT_COMMAND(wxID_ANY, kHelpToggleEvent, GameWindow::OnHelpToggle)
    EVT_MOVE(GameWindow::OnMove)
    EVT_CLOSE(GameWindow::OnClose)
    EVT_CHAR_HOOK(GameWindow::OnCharHook)
    EVT_COMMAND(kGameWindowId, kWordEvent, GameWindow::OnWord)
    EVT_TIMER(kMeterTimerId, GameWindow::OnMeterTick)
    EVT_ERASE_BACKGROUND(GameWindow::OnEraseBackground)
wxEND_EVENT_TABLE()

GameWindow::GameWindow(wxWindow *parent, const wxString &title, int x, int y, int width, int height)
    : wxFrame(parent, kGameWindowId, title, wxPoint(x, y), wxSize(width, height),
              wxSYSTEM_MENU | wxCLIP_CHILDREN) {
    destroying_ = false;
    SetIcon(ProgramIcon());
    // EnableLogging is static, so this turns wxLog off for the whole process, and failures below
    // are not reported through it.
    wxLog::EnableLogging(false);

    meterPen_ = new wxPen(kMeterColour, 1, wxPENSTYLE_SOLID);
    meterBrush_ = new wxBrush(kMeterColour, wxBRUSHSTYLE_SOLID);
    meterTimer_ = new wxTimer(this, kMeterTimerId);

    // The bitmaps must load before BoardImage is created, since it is given the board bitmap's
    // address.
    board_.LoadBitmaps();

    RegisterHelpMemoryFiles();

    // The help window must exist before LoadSettings, which moves it, sizes it and may toggle it.
    CreateHelpWindow();

    boardImage_ = new BoardImage(this, kBoardControlId, &board_.Bitmap());

    font_ = new wxFont(*wxNORMAL_FONT);
    font_->SetPointSize(kFontPoints);
    // If the face is missing, the Swiss (sans-serif) family is used instead.
    if (!font_->SetFaceName(kFontFace)) font_->SetFamily(wxFONTFAMILY_SWISS);
    SetFont(*font_);

    title_ = new TitlePanel(this, wxPoint(0, 0), wxSize(1, 1));
    title_->SetBackgroundColour(kTitleBackground);
    title_->SetForegroundColour(*wxLIGHT_GREY);
    title_->SetFonts(font_->Bold(), *font_);
    title_->SetTexts(kTitle, wxString::FromUTF8(kNotice));
    title_->FitHeight();

    // Mouse events do not propagate to the parent, so each child is bound separately for the drag.
    for (wxWindow *w : {static_cast<wxWindow *>(boardImage_), static_cast<wxWindow *>(title_),
                        static_cast<wxWindow *>(title_->LeftLabel()),
                        static_cast<wxWindow *>(title_->RightLabel())})
        w->Bind(wxEVT_LEFT_DOWN, &GameWindow::OnDragStart, this);

    listener_ = nullptr;

    tip_ = new TipWindow(this);
    tip_->SetTextFont(*font_);

    // Settings are loaded before StartListening, so a stored SNR is pushed into the new Listener
    // rather than read from it.
    LoadSettings();
    LoadTuning();

    // StartListening returns at once unless the state is kStopped.
    listeningState_ = kStopped;
    StartListening();

    player_ = std::make_unique<PromptPlayer>();

    if (const char *dump = std::getenv("TARKABAB_STATE_DUMP")) dumpPath_ = dump;
    dialogue_ = std::make_unique<Dialogue>(*this, board_.Geometry());
    dialogue_->StartGame();

    // A first dump is written so a test can read the opening state before any word arrives.
    meter_.Layout(board_.Geometry());
    WriteStateDump();
}

GameWindow::~GameWindow() { Shutdown(); }

// destroying_ makes a second call return at once and makes the event handlers ignore late events.
// The order matters. The player is shut down, and its queued prompts are said, before listening
// stops. The tune window abandons the Listener before StopListening deletes it.
void GameWindow::Shutdown() {
    if (destroying_) return;
    BeginClosing();
    destroying_ = true;
    if (meterTimer_) meterTimer_->Stop();
    dialogue_.reset();
    board_.FreeBitmaps();
    if (player_) {
        player_->Shutdown();
        player_.reset();
    }
    if (tune_) {
        tune_->Abandon();  // before listening stops: it borrows the Listener
        tune_->Destroy();
        tune_ = nullptr;
    }
    if (listener_) listener_->SetAnnounceEnd(false);
    StopListening();
    // The places taken in BeginClosing are saved, because by now the windows are hidden.
    SaveSettings(closingPlaces_);
    delete meterTimer_;
    meterTimer_ = nullptr;
    if (help_) {
        help_->Destroy();
        help_ = nullptr;
    }
    delete meterPen_;
    delete meterBrush_;
    delete font_;
    meterPen_ = nullptr;
    meterBrush_ = nullptr;
    font_ = nullptr;
}

wxWindow *GameWindow::BoardControl() const { return boardImage_; }

// Shutdown waits for the queued prompts on this thread; a window left on
// the screen meanwhile would look frozen. So the windows go first, and the
// display connection is flushed so the X server unmaps them now rather
// than when this thread next returns to its event loop.
void GameWindow::BeginClosing() {
    // Only the first close hides the windows and records their places. A later call, such as
    // Shutdown after OnClose, keeps the places taken while the windows were still shown.
    if (closing_) return;
    closing_ = true;
    closingPlaces_ = CurrentPlaces();
    for (wxWindow *window : {static_cast<wxWindow *>(tip_), static_cast<wxWindow *>(help_),
                             static_cast<wxWindow *>(tune_), static_cast<wxWindow *>(this)})
        if (window) window->Hide();
#ifdef __WXGTK__
    if (GdkDisplay *display = gdk_display_get_default()) gdk_display_flush(display);
#endif
}

void GameWindow::OnClose(wxCloseEvent &event) {
    BeginClosing();
    event.Skip();  // the frame's own handling destroys it
}

// ---- listening ----------------------------------------------------------

void GameWindow::StartListening() {
    // This guard keeps a second call from starting another Listener while one is starting, running
    // or stopping.
    if (destroying_ || listeningState_ != kStopped) return;
    listeningState_ = kStarting;
    // An existing Listener is reused. It reports back through kListenStartedEvent and
    // kListenEndedEvent.
    if (!listener_) listener_ = new Listener(ListenerEvents{kListenStartedEvent, kListenEndedEvent});
    listener_->SetWordSink(this, DeliverWord);
    listener_->Start();
    // A negative sensitivity_ means none is known, so the Listener's own value is adopted instead.
    if (sensitivity_ >= 0.0f)
        listener_->SetSensitivity(sensitivity_);
    else
        sensitivity_ = listener_->Sensitivity();
}

void GameWindow::StopListening() {
    listeningState_ = kStopping;
    if (listener_) {
        // The sensitivity is read before the Listener is deleted, so SaveSettings stores the value
        // in use.
        sensitivity_ = listener_->Sensitivity();
        listener_->Stop();
        listener_->Delete();  // joins the listening thread
        delete listener_;
        listener_ = nullptr;
    }
    listeningState_ = kStopped;
}

void GameWindow::ChangeSensitivity(int steps) {
    if (!listener_ || !dialogue_) return;
    // Each step moves the sensitivity by REC_SNR_STEP dB. With a step of 3, two steps up from 10
    // give 16; negative steps lower it.
    listener_->SetSensitivity(listener_->Sensitivity() + steps * REC_SNR_STEP);
    dialogue_->ShowNotice(SensitivityText(listener_->Sensitivity()));
}

void GameWindow::OnListenStarted(wxCommandEvent &) {
    if (destroying_) return;
    // Only this event sets kListening, which the meter tick and RedrawBoard check.
    listeningState_ = kListening;
    ShowBoardPart(board_.DrawMicIndicator(true));
}

// The state is left as it is; only StopListening sets kStopped.
void GameWindow::OnListenEnded(wxCommandEvent &) {
    if (destroying_) return;
    ShowBoardPart(board_.DrawMicIndicator(false));
}

// A word the sensitivity held back gets a hint instead of silence.
void GameWindow::CheckHeldBackSpeech() {
    RecQuiet quiet{};
    if (!listener_ || !dialogue_ || !listener_->HeldBack(&quiet)) return;
    const std::string hint =
        quietHint_.Update(quiet.words, quiet.needed_db, listener_->Sensitivity(), SteadyMs());
    // An empty text from quietHint_ means no notice and no pardon prompt this time.
    if (hint.empty()) return;
    dialogue_->ShowNotice(hint);
    PlayOnce(prompt::kPardon);
    WriteStateDump();
}

// Every 50 ms; the screen is touched only when the bar's height changed
// (a steady bar in a quiet room costs nothing but the tick).
void GameWindow::OnMeterTick(wxTimerEvent &) {
    if (GetListeningState() != kListening || destroying_) return;
    CheckHeldBackSpeech();
    // -1 is passed when there is no Listener.
    meter_.Step(listener_ ? listener_->Level() : -1);
    if (!meter_.NeedsDrawing()) return;
    // The meter is drawn straight into the board bitmap, and only its refresh rectangle is
    // repainted, without erasing.
    wxBitmap &board = const_cast<wxBitmap &>(board_.Bitmap());
    meter_.Draw(board, *meterPen_, *meterBrush_);
    boardImage_->RefreshRect(meter_.refresh, false);
}

// ---- help ---------------------------------------------------------------

void GameWindow::CreateHelpWindow() {
    help_ = new HelpWindow(this);
    help_->SetIcon(ProgramIcon());
    // The page is set once here; LoadSettings later places the window and toggles it on a first
    // run.
    help_->Html()->SetPage(BuildHelpPage());
}

// The leading :: calls the free function; calling the member here would recurse.
void GameWindow::ToggleHelp() { ::ToggleHelp(help_); }

void GameWindow::RunHelpLink(const wxString &target) {
    if (target == kHelpLinkTune)
        OpenTuning();
    else
        HandleHelpLink(target);
}

// ---- voice tuning ---------------------------------------------------------

void GameWindow::OpenTuning() {
    if (destroying_) return;
    // A second request raises the open window instead of making another. TuneClosed clears tune_
    // when that window goes.
    if (tune_) {
        tune_->Raise();
        return;
    }
    tune_ = new TuneWindow(this, *this);
    tune_->SetIcon(ProgramIcon());
    tune_->CentreOnParent();
    tune_->Show();
}

// A saved tuning replaces the built-in word network; a missing, corrupt or
// foreign file is passed over without a word (the built-in one stays).
void GameWindow::LoadTuning() {
    std::vector<float> image(ADAPT_IMAGE_FLOATS);
    const wxString path = TuningFile();
    // tuned_ is true only when the read and the install as network 1 both return success.
    tuned_ = adapt_read_image(path.fn_str(), image.data()) == ADAPT_IMAGE_OK &&
             nn_install_image(1, image.data(), image.size()) == 0;
}

bool GameWindow::TuneSave(const float *image, float sensitivity_db) {
    const wxString path = TuningFile();
    // The settings folder is created with owner-only rights; if that fails, the failure shows up
    // as a failed write below.
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0700, wxPATH_MKDIR_FULL);
    if (adapt_write_image(path.fn_str(), image) != ADAPT_IMAGE_OK) return false;
    // Network 1 is replaced at once, even while listening (nn.h).
    if (nn_install_image(1, image, ADAPT_IMAGE_FLOATS) != 0 || nn_load(1) != 0) return false;
    tuned_ = true;
    // A sensitivity of zero or below keeps the current one. sensitivity_ changes only when the
    // Listener accepts the new value by returning 0.
    if (sensitivity_db > 0 && listener_ && listener_->SetSensitivity(sensitivity_db) == 0)
        sensitivity_ = sensitivity_db;
    return true;
}

void GameWindow::TuneReset() {
    // Removing the file, installing no image and reloading network 1 goes back to the built-in
    // network. Failures are ignored.
    wxRemoveFile(TuningFile());
    nn_install_image(1, nullptr, 0);
    nn_load(1);
    tuned_ = false;
}

void GameWindow::OnHelpToggle(wxCommandEvent &) { ToggleHelp(); }

void GameWindow::OnHelpLink(wxCommandEvent &event) {
    if (destroying_) return;
    RunHelpLink(event.GetString());
}

// ---- settings -----------------------------------------------------------

void GameWindow::LoadSettings() {
    SettingsStore store(SettingsStore::FilePath(wxTheApp->GetAppName()));
    wxPoint here = GetPosition();
    wxPoint pos(StoredInt(store, "PosX", here.x), StoredInt(store, "PosY", here.y));
    // A stored position with its grip point on no display is replaced by the current position.
    if (!OnSomeDisplay(pos)) pos = here;
    Move(pos);

    // The help default is derived from where the game window now stands, kHelpOffsetX to its
    // right.
    pos = GetPosition();
    wxPoint helpDefault(pos.x + kHelpOffsetX, pos.y);
    wxPoint helpPos(StoredInt(store, "HelpPosX", helpDefault.x), StoredInt(store, "HelpPosY", helpDefault.y));
    if (!OnSomeDisplay(helpPos)) helpPos = helpDefault;
    help_->Move(helpPos);
    wxSize helpSize(StoredInt(store, "HelpSizeX", HelpWindow::kDefaultWidth),
                    StoredInt(store, "HelpSizeY", HelpWindow::kDefaultHeight));
    help_->SetSize(FittedOnDisplay(helpPos, helpSize, wxSize(kHelpMinWidth, kHelpMinHeight)));

    // A missing or unparsable SNR falls back to REC_SNR_DEFAULT.
    sensitivity_ = static_cast<float>(store.ReadLong("SNR", static_cast<long>(REC_SNR_DEFAULT)));

    // Every save writes Sugo as 1, so the help window is toggled only when no settings have been
    // saved before.
    if (!store.ReadBool("Sugo", false)) ToggleHelp();
}

GameWindow::WindowPlaces GameWindow::CurrentPlaces() const {
    WindowPlaces places;
    // Positions read back on Wayland mean nothing: the stored ones stay.
    const bool placed = CanPlaceTopLevelWindows();
    // A minimised game window, or any window where top-level placement is impossible, leaves its
    // stored position untouched.
    places.gameKnown = placed && !IsIconized();
    places.game = GetPosition();
    // The help size is known even on Wayland; only its position is skipped there.
    places.helpKnown = help_ && !help_->IsIconized();
    places.helpPlaced = placed;
    if (help_) {
        places.helpPosition = help_->GetPosition();
        places.helpSize = help_->GetSize();
    }
    return places;
}

void GameWindow::SaveSettings(const WindowPlaces &places) {
    SettingsStore store(SettingsStore::FilePath(wxTheApp->GetAppName()));
    if (places.gameKnown) {
        store.WriteLong("PosX", places.game.x);
        store.WriteLong("PosY", places.game.y);
    }
    if (places.helpKnown) {
        if (places.helpPlaced) {
            store.WriteLong("HelpPosX", places.helpPosition.x);
            store.WriteLong("HelpPosY", places.helpPosition.y);
        }
        store.WriteLong("HelpSizeX", places.helpSize.x);
        store.WriteLong("HelpSizeY", places.helpSize.y);
    }
    // The sensitivity is stored truncated towards zero, so 12.7 is saved as 12.
    store.WriteLong("SNR", static_cast<long>(sensitivity_));
    store.WriteBool("Sugo", true);
    store.Save();
}

// ---- words and keys -----------------------------------------------------

void GameWindow::QueueWord(int code) {
    // The word is posted rather than handled here, so keys and spoken words reach the dialogue
    // through the same OnWord path on the event loop.
    wxCommandEvent word(kWordEvent, kGameWindowId);
    word.SetInt(code);
    GetEventHandler()->AddPendingEvent(word);
}

void GameWindow::OnWord(wxCommandEvent &event) {
    if (destroying_ || !dialogue_) return;
    dialogue_->OnWord(event.GetInt());
    WriteStateDump();
}

void GameWindow::OnCharHook(wxKeyEvent &event) {
    // Alt and Ctrl combinations go on untouched, so Alt+F4 still closes the window.
    if (event.AltDown() || event.ControlDown() || !dialogue_) {
        event.Skip();
        return;
    }
    // MapKey decides by the dialogue's state, so the same key may be a word in one state and
    // skipped in another.
    KeyAction action = MapKey(event.GetKeyCode(), dialogue_->State());
    switch (action.kind) {
    case KeyAction::kWord:
        QueueWord(action.value);
        break;
    case KeyAction::kSensitivity:
        ChangeSensitivity(action.value);
        break;
    case KeyAction::kHelp:
        ToggleHelp();
        break;
    case KeyAction::kTune:
        OpenTuning();
        break;
    case KeyAction::kSkip:
        event.Skip();
        break;
    }
}

void GameWindow::WriteStateDump() const {
    if (dumpPath_.empty() || !dialogue_) return;
    // false means no fsync, since the dump is rewritten after every word; the rename still ensures
    // a reader sees a whole file.
    WriteFileAtomically(dumpPath_,
                        dialogue_->DumpState() + "tip=" + Escaped(tip_ ? tip_->TipText() : wxString()) + "\n",
                        false);
}

// ---- window -------------------------------------------------------------

void GameWindow::OnMove(wxMoveEvent &event) {
    // The tip window follows the game window. Skip lets the frame's default move handling run as
    // well.
    if (tip_) tip_->Reposition();
    event.Skip();
}

// Nothing is erased, because the title strip and the board together cover the whole client area
// set in ArrangeWindow.
void GameWindow::OnEraseBackground(wxEraseEvent &) {}

void GameWindow::OnDragStart(wxMouseEvent &event) {
#ifdef __WXGTK__
    wxWindow *pressed = wxDynamicCast(event.GetEventObject(), wxWindow);
    // The press point is turned into screen coordinates for GTK's move drag with mouse button 1.
    // The mouse position is used when the source is not a window.
    wxPoint at = pressed ? pressed->ClientToScreen(event.GetPosition()) : wxGetMousePosition();
    gtk_window_begin_move_drag(GTK_WINDOW(GetHandle()), 1, at.x, at.y, gtk_get_current_event_time());
#else
    event.Skip();
#endif
}

void GameWindow::ArrangeWindow() {
    const BoardGeometry &g = board_.Geometry();
    int strip = title_->GetSize().y;
    // The client area is the board plus the strip; a 400x600 board under a 24-pixel strip gives
    // 400x624.
    SetClientSize(g.Width(), g.Height() + strip);
    title_->SetSize(0, 0, g.Width(), strip);
    boardImage_->SetSize(0, strip, g.Width(), g.Height());
    boardImage_->SetBitmap(&board_.Bitmap());
    boardImage_->Refresh(false);
}

void GameWindow::ShowBoardPart(const wxRect &rect) {
    // An empty rectangle triggers no refresh.
    if (boardImage_ && !rect.IsEmpty()) boardImage_->RefreshRect(rect, false);
}

// ---- DialogueView -------------------------------------------------------

void GameWindow::RedrawBoard() {
    // Without a model the board is redrawn with no colours; the mic indicator follows whether the
    // state is kListening.
    const GameModel *model = dialogue_ ? dialogue_->Model() : nullptr;
    if (model) board_.SetLimits(model->Positions(), model->RowCount());
    board_.Redraw(GetListeningState() == kListening, model ? model->ColourCount() : 0);
    meter_.Forget();  // the redraw painted over the bar
    ArrangeWindow();
}

void GameWindow::DrawBall(int row, int position, int value) {
    ShowBoardPart(board_.DrawBall(row, position, value));
}

void GameWindow::DrawSecretBall(int position, int value) {
    ShowBoardPart(board_.DrawSecretBall(position, value));
}

void GameWindow::DrawRowMarker(int row, bool current) {
    ShowBoardPart(board_.DrawRowMarker(row, current));
}

void GameWindow::DrawPeg(int row, int slot, int value) { ShowBoardPart(board_.DrawPeg(row, slot, value)); }

void GameWindow::SetTip(const std::string &text) { tip_->SetTip(wxString::FromUTF8(text)); }

void GameWindow::SetTipStacked(const std::string &text) { tip_->SetTipStacked(wxString::FromUTF8(text)); }

void GameWindow::AddTip(const std::string &text) { tip_->AddTip(wxString::FromUTF8(text)); }

void GameWindow::SetTipAnchor(int y) { tip_->SetTipAnchor(y); }

int GameWindow::BoardTop() const { return boardImage_ ? boardImage_->GetPosition().y : 0; }

void GameWindow::Play(const std::string &name) {
    if (player_) player_->Play(name);
}

void GameWindow::PlayOnce(const std::string &name) {
    if (player_) player_->PlayOnce(name);
}

// The meter ticks only once the dialogue asks for it, and repeats every LevelMeter::kTickMs.
void GameWindow::StartMeterTimer() { meterTimer_->Start(LevelMeter::kTickMs, wxTIMER_CONTINUOUS); }

void GameWindow::CloseWindow() {
    // Close(false) goes through OnClose, which hides the windows while the queued prompts are
    // still said.
    SetCursor(wxCursor(wxCURSOR_WAIT));
    Close(false);
}
