// TitlePanel.h — the coloured strip above the board: the program's name on
// the left, a notice on the right.
//
// Margins: 3 pixels above and below the labels, 5 left and right. The name
// always shows whole; the notice gets what room is left beside it, at least
// kLabelGap pixels away: whole when it fits, else cut short with "..." at
// its end, else not at all. So the labels never overlap, whatever the font.
// The strip takes no keyboard focus; the game window drags itself when the
// strip or a label is pressed. Setting the strip's colours sets the labels'
// too.
#pragma once

#include <wx/panel.h>

class wxStaticText;

class TitlePanel : public wxPanel {
public:
    static constexpr int kMarginTop = 3;
    static constexpr int kMarginBottom = 3;
    static constexpr int kMarginLeft = 5;
    static constexpr int kMarginRight = 5;
    static constexpr int kLabelGap = 8;  // least room between name and notice

    TitlePanel(wxWindow *parent, const wxPoint &pos, const wxSize &size);

    void SetTexts(const wxString &left, const wxString &right);
    void SetFonts(const wxFont &left, const wxFont &right);
    void FitHeight();  // client height = taller label + margins

    bool SetBackgroundColour(const wxColour &colour) override;
    bool SetForegroundColour(const wxColour &colour) override;
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    wxStaticText *LeftLabel() const { return left_; }
    wxStaticText *RightLabel() const { return right_; }  // shows the notice as far as it fits
    const wxString &Notice() const { return notice_; }     // the whole notice

private:
    void LayoutLabels();
    void FitNotice();
    void OnSize(wxSizeEvent &event);

    wxStaticText *left_;
    wxStaticText *right_;
    wxString notice_;

    wxDECLARE_EVENT_TABLE();
};
