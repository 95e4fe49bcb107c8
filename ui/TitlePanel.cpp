#include "TitlePanel.h"

#include <wx/stattext.h>

#include <algorithm>

namespace {
const wxString kEllipsis = wxString::FromUTF8("\xE2\x80\xA6");  // "…"

// Sets the label's text and sizes it to fit. Measured with the label's own
// font too: GTK may report the best size before a new font has reached the
// widget.
wxSize SetAndMeasure(wxStaticText *label, const wxString &text) {
    label->SetLabelText(text);
    label->InvalidateBestSize();
    wxSize extent = label->GetTextExtent(text);
    wxSize best = label->GetBestSize();
    return wxSize(std::max(extent.x, best.x), std::max(extent.y, best.y));
}
}  // namespace

wxBEGIN_EVENT_TABLE(TitlePanel, wxPanel)
    EVT_SIZE(TitlePanel::OnSize)
wxEND_EVENT_TABLE()

TitlePanel::TitlePanel(wxWindow *parent, const wxPoint &pos, const wxSize &size)
    : wxPanel(parent, wxID_ANY, pos, size, wxCLIP_CHILDREN | wxBORDER_NONE) {
    left_ = new wxStaticText(this, wxID_ANY, "", wxPoint(kMarginLeft, kMarginTop), wxDefaultSize, 0,
                             "staticText");
    right_ = new wxStaticText(this, wxID_ANY, "", wxPoint(kMarginLeft, kMarginTop), wxDefaultSize, 0,
                              "staticText");
}

void TitlePanel::SetTexts(const wxString &left, const wxString &right) {
    left_->SetLabelText(left);
    notice_ = right;
    LayoutLabels();
}

void TitlePanel::SetFonts(const wxFont &left, const wxFont &right) {
    left_->SetFont(left);
    right_->SetFont(right);
    LayoutLabels();
}

void TitlePanel::FitHeight() {
    int labels = std::max(left_->GetSize().y, right_->GetSize().y);
    SetClientSize(GetClientSize().x, labels + kMarginTop + kMarginBottom);
}

bool TitlePanel::SetBackgroundColour(const wxColour &colour) {
    left_->SetBackgroundColour(colour);
    right_->SetBackgroundColour(colour);
    return wxPanel::SetBackgroundColour(colour);
}

bool TitlePanel::SetForegroundColour(const wxColour &colour) {
    left_->SetForegroundColour(colour);
    right_->SetForegroundColour(colour);
    return wxPanel::SetForegroundColour(colour);
}

void TitlePanel::LayoutLabels() {
    left_->SetSize(SetAndMeasure(left_, left_->GetLabelText()));
    left_->Move(kMarginLeft, kMarginTop);
    FitNotice();
}

// The notice as far as it fits between the name and the right margin: its
// height always that of the whole notice, so the strip's height does not
// depend on the window's width.
void TitlePanel::FitNotice() {
    const int end = GetClientSize().x - kMarginRight;
    const int room = end - (kMarginLeft + left_->GetSize().x + kLabelGap);
    const int height = SetAndMeasure(right_, notice_).y;
    wxString shown;
    for (size_t n = notice_.length(); n > 0 && shown.empty(); --n) {
        wxString candidate = notice_.Left(n);
        if (n < notice_.length()) candidate = candidate.Trim() + kEllipsis;
        if (SetAndMeasure(right_, candidate).x <= room) shown = candidate;
    }
    const wxSize size = SetAndMeasure(right_, shown);
    const int width = shown.empty() ? 0 : size.x;
    right_->SetSize(width, height);
    right_->Show(!shown.empty());
    right_->Move(end - width, kMarginTop);
}

void TitlePanel::OnSize(wxSizeEvent &event) {
    LayoutLabels();
    event.Skip();
}
