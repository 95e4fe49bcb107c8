/*
 * Shows a small tip beside the game window. The tip is hosted either in this frame or, when
 * top-level windows cannot be placed, in a popup child of the parent. SetText resizes and
 * repositions that surface and shows or hides it. SetTip and SetTipStacked choose whether AddTip
 * replaces the text or puts it above the old text. After each text change and each activation, a
 * posted event gives the keyboard focus back to the parent.
 */
#include "TipWindow.h"

#include <wx/panel.h>
#include <wx/popupwin.h>
#include <wx/stattext.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include "WindowSystem.h"
#include "events.h"

namespace {
const wxColour kTipBackground(221, 225, 149);
constexpr int kFocusBackId = wxID_HIGHEST + 1;  // posted to itself: focus back to the parent
}  // namespace

// The frame is created with id kFocusBackId, so the events that ReturnFocus posts with GetId()
// reach OnReturnFocus.
wxBEGIN_EVENT_TABLE(TipWindow, wxFrame)
    EVT_COMMAND(kFocusBackId, kWordEvent, TipWindow::OnReturnFocus)
    EVT_ACTIVATE(TipWindow::OnActivate)
wxEND_EVENT_TABLE()

TipWindow::TipWindow(wxWindow *parent, Host host)
    : wxFrame(parent, kFocusBackId, "Tipp", wxPoint(500, 500), wxSize(100, 150),
              wxBORDER_SIMPLE | wxMINIMIZE_BOX | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR) {
#ifdef __WXGTK__
    // On GTK the frame neither takes focus when it is mapped nor accepts focus, so a tip appearing
    // never pulls focus from the game window.
    gtk_window_set_focus_on_map(GTK_WINDOW(GetHandle()), FALSE);
    gtk_window_set_accept_focus(GTK_WINDOW(GetHandle()), FALSE);
#endif
    // A popup needs a parent; without one, popup_ stays empty and the frame hosts the tip.
    if (host == Host::kAuto) host = CanPlaceTopLevelWindows() ? Host::kFrame : Host::kPopup;
    if (host == Host::kPopup && parent) {
        popup_ = new wxPopupWindow(parent, wxBORDER_NONE);
        parent->Bind(wxEVT_SHOW, &TipWindow::OnParentShown, this);
    }
    // The panel and label are built on Surface(), so with a popup they live there and the frame
    // stays empty.
    panel_ = new wxPanel(Surface());
    panel_->SetBackgroundColour(kTipBackground);
    panel_->SetForegroundColour(*wxBLUE);
    label_ = new wxStaticText(panel_, wxID_ANY, "", wxPoint(kLabelLeft, kLabelLeft), wxDefaultSize, 0,
                              "staticText");
    label_->SetBackgroundColour(kTipBackground);
    label_->SetForegroundColour(*wxBLUE);
}

TipWindow::~TipWindow() {
    // The show handler is bound only when a popup was created, so only then is there anything to
    // unbind.
    if (!popup_) return;
    GetParent()->Unbind(wxEVT_SHOW, &TipWindow::OnParentShown, this);
    popup_->Destroy();
}

wxWindow *TipWindow::Surface() const {
    if (popup_) return popup_.get();
    return const_cast<TipWindow *>(this);
}

void TipWindow::SetTextFont(const wxFont &font) { label_->SetFont(font); }

bool TipWindow::Show(bool show) {
    // Empty text is never shown.
    if (show && text_.empty()) return false;
    if (!popup_) return wxFrame::Show(show);
    // A popup maps as part of its parent's surface, so it waits until the
    // game window is on screen (OnParentShown).
    if (show && !GetParent()->IsShown()) return false;
    return popup_->Show(show);
}

bool TipWindow::IsShown() const { return popup_ ? popup_->IsShown() : wxFrame::IsShown(); }

void TipWindow::SetText(const wxString &text) {
    // Clearing added_ lets exactly one AddTip act after each SetText.
    added_ = false;
    wxWindow *surface = Surface();
    // Layout runs only when the text changes; the same text still gets its visibility and focus
    // refreshed.
    if (text != text_) {
        text_ = text;
        label_->SetLabelText(text);
        wxSize best = label_->GetBestSize();
        label_->SetSize(best + wxSize(kLabelGrowX, kLabelGrowY));
        wxSize wanted = best + wxSize(kWindowGrowX, kWindowGrowY);
        if (wanted != surface->GetSize()) {
            Hide();
            surface->SetSize(wanted);
            if (popup_) panel_->SetSize(popup_->GetClientSize());  // a frame lays out its panel itself
            Reposition();
        }
    }
    if (text_.empty())
        Hide();
    else
        Show();
    ReturnFocus();
}

void TipWindow::SetTip(const wxString &text) {
    stacking_ = false;
    SetText(text);
}

void TipWindow::SetTipStacked(const wxString &text) {
    stacking_ = true;
    SetText(text);
}

void TipWindow::AddTip(const wxString &text) {
    // Stacking puts the new text above the old: "B" added to "A" gives "B\nA".
    if (added_) return;
    if (!stacking_) {
        SetText(text);
    } else {
        wxString old = text_;
        if (!old.empty()) old = "\n" + old;
        SetText(text + old);
    }
    added_ = true;
}

void TipWindow::Reposition() {
    wxWindow *game = GetParent();
    if (!game) return;
    wxWindow *surface = Surface();
    wxPoint p = game->GetPosition();
    wxSize own = surface->GetSize();
    // Placed left of the game window and centred vertically on anchorY_. A frame that would start
    // left of x 0 moves to the right side, but a popup keeps the negative x.
    int x = p.x - own.x - kGap;
    if (x < 0 && !popup_) x = p.x + game->GetSize().x + kGap;
    int y = p.y + anchorY_ - own.y / 2;
    surface->Move(x, y);
}

void TipWindow::ReturnFocus() {
    wxCommandEvent focus(kWordEvent, GetId());
    // The event is posted, not processed, so the focus moves only after the current handler has
    // finished.
    GetEventHandler()->AddPendingEvent(focus);
}

void TipWindow::OnReturnFocus(wxCommandEvent &) {
    if (GetParent() && !GetParent()->IsBeingDeleted()) GetParent()->SetFocus();
}

void TipWindow::OnActivate(wxActivateEvent &event) {
    // Skip keeps the default activation handling.
    if (event.GetActive()) ReturnFocus();
    event.Skip();
}

void TipWindow::OnParentShown(wxShowEvent &event) {
    event.Skip();
    // After the parent's show has been handled, so its surface exists.
    if (event.IsShown() && !text_.empty()) CallAfter([this] { Show(); });
}
