// The "Tipp" window's texts and placement, the title strip and the level meter.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/brush.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/pen.h>
#include <wx/stattext.h>

#include "BoardGeometry.h"
#include "LevelMeter.h"
#include "TipWindow.h"
#include "TitlePanel.h"

namespace {

// Literals here hold accented Hungarian text, so they are read as UTF-8 explicitly; otherwise a
// plain char pointer is converted with the current locale's encoding and the comparisons against
// the window's text could fail.
wxString U(const char *utf8) { return wxString::FromUTF8(utf8); }

// The frame host, as on X11, beside a game window already on screen.
class Tip : public ::testing::Test {
protected:
    // The default keeps the frame host and a shown game window. The second constructor lets a
    // derived fixture pick the host and whether the game is on screen before the tip is created.
    Tip() = default;
    Tip(TipWindow::Host host, bool gameShown) : host_(host), gameShown_(gameShown) {}

    wxFrame *game = nullptr;
    TipWindow *tip = nullptr;
    // The game window sits at (400, 100) and is 222 wide. The placement tests compute their
    // expected tip positions from these numbers.
    void SetUp() override {
        game = new wxFrame(nullptr, wxID_ANY, "game", wxPoint(400, 100), wxSize(222, 437));
        if (gameShown_) game->Show();
        tip = new TipWindow(game, host_);
    }
    // Only the game window is destroyed here, and the tip is created as its child. Pending events
    // are processed so the next test does not inherit queued work from this one.
    void TearDown() override {
        game->Destroy();
        wxTheApp->ProcessPendingEvents();
    }

private:
    TipWindow::Host host_ = TipWindow::Host::kFrame;
    bool gameShown_ = true;
};

// Show() refuses while there is no text. Text shows the window. Stacked empty text hides it again
// and leaves TipText empty.
TEST_F(Tip, StartsHiddenAndShowsOnlyWithText) {
    EXPECT_FALSE(tip->IsShown());
    EXPECT_FALSE(tip->Show());
    EXPECT_FALSE(tip->IsShown());
    tip->SetTip(U("Tessék?"));
    EXPECT_TRUE(tip->IsShown());
    tip->SetTipStacked("");
    EXPECT_FALSE(tip->IsShown());
    EXPECT_EQ(tip->TipText(), "");
}

// AddTip puts its line above stacked text, and a repeated identical line is not added twice. After
// a plain SetTip, AddTip replaces the message. With empty stacked text, no newline is added.
TEST_F(Tip, StackedAdditionGoesOnTopOnce) {
    tip->SetTipStacked(U("Lehetőségek:"));
    tip->AddTip(U("Tessék?"));
    tip->AddTip(U("Tessék?"));
    EXPECT_EQ(tip->TipText(), U("Tessék?\nLehetőségek:"));
    tip->SetTip("Szia!");
    tip->AddTip(U("Tessék?"));
    EXPECT_EQ(tip->TipText(), U("Tessék?")) << "a message is replaced, not stacked";
    tip->SetTipStacked("");
    tip->AddTip(U("Tessék?"));
    EXPECT_EQ(tip->TipText(), U("Tessék?")) << "no line break before an empty text";
}

// Shorter text must shrink the window in both directions. Setting identical text again must
// neither move nor resize it; the Move to (5, 5) makes that detectable.
TEST_F(Tip, SizeFollowsTheTextAndTheSameTextLeavesItAlone) {
    tip->SetTipAnchor(91);
    tip->SetTip(U("Biztos ki akarsz lépni?\n\"igen\"\n\"nem\""));
    wxSize big = tip->GetSize();
    tip->SetTip("Ok");
    wxSize small = tip->GetSize();
    EXPECT_LT(small.x, big.x);
    EXPECT_LT(small.y, big.y);
    tip->Move(5, 5);
    tip->SetTip("Ok");
    EXPECT_EQ(tip->GetPosition(), wxPoint(5, 5)) << "same text: not moved";
    EXPECT_EQ(tip->GetSize(), small);
}

// Worked numbers: with the game at x 400 and a tip s.x wide, the tip goes to 400 - s.x - 2,
// centred on y 100 + 91. After the game moves to x 10 the left side has no room, so the tip goes 2
// pixels right of the game's right edge.
TEST_F(Tip, PlacedLeftOfTheGameOrRightWhenNoRoom) {
    tip->SetTipAnchor(91);
    tip->SetTip(U("Szia!\nKezdheted a játékot!"));
    wxSize s = tip->GetSize();
    tip->Reposition();
    EXPECT_EQ(tip->GetPosition(), wxPoint(400 - s.x - 2, 100 + 91 - s.y / 2));
    game->Move(10, 100);
    tip->Reposition();
    EXPECT_EQ(tip->GetPosition().x, 10 + game->GetSize().x + 2);
}

// The host used on Wayland, exercised here on X11: a popup child of the
// game window carries the text; the frame itself never shows. The game
// window starts hidden.
class PopupTip : public Tip {
protected:
    // The game window starts hidden so the tests can check that the popup waits for its parent to
    // appear.
    PopupTip() : Tip(TipWindow::Host::kPopup, false) {}
};

// Surface() must be a separate window from the frame. Text set while the game is hidden must
// appear only after the game is shown and pending events run, while the frame itself stays hidden.
TEST_F(PopupTip, ShowsWithTheGameWindowAndOnlyWithText) {
    ASSERT_NE(tip->Surface(), static_cast<wxWindow *>(tip));
    tip->SetTip(U("Szia!"));
    EXPECT_FALSE(tip->IsShown()) << "no popup before its parent is on screen";
    game->Show();
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(tip->IsShown());
    EXPECT_TRUE(tip->Surface()->IsShown());
    EXPECT_FALSE(tip->wxFrame::IsShown()) << "the frame stays hidden";
    tip->SetTip("");
    EXPECT_FALSE(tip->Surface()->IsShown());
    EXPECT_FALSE(tip->Show());
    game->Hide();
    tip->SetTip("Ok");
    game->Show();
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(tip->Surface()->IsShown()) << "text set while the game was hidden";
}

// The popup is sized to the text, but the frame keeps 100x150. Even at game x 10, where the
// popup's x comes out negative, it stays on the left.
TEST_F(PopupTip, SizedToTheTextAndAlwaysLeftOfTheGame) {
    game->Show();
    tip->SetTipAnchor(91);
    tip->SetTip(U("Szia!\nKezdheted a játékot!"));
    wxWindow *popup = tip->Surface();
    wxSize s = popup->GetSize();
    EXPECT_GT(s.x, 20);
    EXPECT_GT(s.y, 20);
    EXPECT_EQ(tip->GetSize(), wxSize(100, 150)) << "the frame is not resized";
    wxPoint g = game->GetPosition();
    EXPECT_EQ(popup->GetPosition(), wxPoint(g.x - s.x - 2, g.y + 91 - s.y / 2));
    // The compositor does not say where the game window is, so the popup
    // does not flip to the right however small x reads.
    game->Move(10, 100);
    tip->Reposition();
    EXPECT_EQ(popup->GetPosition(), wxPoint(game->GetPosition().x - s.x - 2, game->GetPosition().y + 91 - s.y / 2));
    tip->SetTip("Ok");
    EXPECT_LT(popup->GetSize().x, s.x);
}

// The strip's height is the taller label plus 6, which is 3 above and 3 below. The left label sits
// at (5, 3), the right label ends 5 before the right edge, and the strip's background colour
// reaches the labels.
TEST(Title, LabelsSitInTheMarginsAndTheStripFitsThem) {
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "t", wxPoint(0, 0), wxSize(300, 200));
    TitlePanel *strip = new TitlePanel(frame, wxPoint(0, 0), wxSize(1, 1));
    strip->SetTexts("Tarkabab 1.5", "Vextorn");
    strip->SetSize(0, 0, 222, 1);
    strip->FitHeight();
    int labels = std::max(strip->LeftLabel()->GetSize().y, strip->RightLabel()->GetSize().y);
    EXPECT_GE(strip->LeftLabel()->GetSize().x, strip->LeftLabel()->GetTextExtent("Tarkabab 1.5").x);
    EXPECT_EQ(strip->GetClientSize().y, labels + 6);
    strip->SetSize(0, 0, 222, strip->GetSize().y);
    EXPECT_EQ(strip->LeftLabel()->GetPosition(), wxPoint(5, 3));
    wxStaticText *right = strip->RightLabel();
    EXPECT_EQ(right->GetPosition().x + right->GetSize().x, 222 - 5);
    strip->SetBackgroundColour(wxColour(140, 66, 66));
    EXPECT_EQ(right->GetBackgroundColour(), wxColour(140, 66, 66));
    frame->Destroy();
}


// The notice fits between the name and the right margin, whatever the
// font: whole, cut short with "...", or not at all; the name stays whole.
TEST(Title, ALargeFontNeverMakesTheLabelsOverlap) {
    // A wide 900-pixel frame lets the strip be set to any width tested below.
    wxFrame *frame = new wxFrame(nullptr, wxID_ANY, "t", wxPoint(0, 0), wxSize(900, 200));
    TitlePanel *strip = new TitlePanel(frame, wxPoint(0, 0), wxSize(1, 1));
    wxFont big(wxFontInfo(26).Family(wxFONTFAMILY_SWISS));
    const wxString notice = U("© 2026 Vextorn");
    strip->SetTexts("Tarkabab 1.5", notice);
    strip->SetFonts(big.Bold(), big);
    wxStaticText *left = strip->LeftLabel();
    wxStaticText *right = strip->RightLabel();
    const int name = left->GetTextExtent("Tarkabab 1.5").x;
    const int whole = right->GetTextExtent(notice).x;
    const int least = right->GetTextExtent(U("©…")).x;
    // At 222 pixels, the name and the whole notice must not fit together; otherwise no truncation
    // case would be reached.
    ASSERT_GT(name + whole, 222) << "the font is not large enough to test anything";
    const int fits = TitlePanel::kMarginLeft + left->GetSize().x + TitlePanel::kLabelGap + whole +
                     TitlePanel::kMarginRight;
    // At each width the name stays whole at (5, 3). A shown notice starts at least kLabelGap after
    // the name and ends at the right margin. The helper returns the notice's text, or empty when
    // it is hidden.
    auto layoutAt = [&](int width) {
        strip->SetSize(0, 0, width, 40);
        EXPECT_GE(left->GetSize().x, name) << "width " << width;
        EXPECT_EQ(left->GetPosition(), wxPoint(5, 3));
        if (!right->IsShown()) return wxString();
        EXPECT_GE(right->GetPosition().x, 5 + left->GetSize().x + TitlePanel::kLabelGap) << "width " << width;
        EXPECT_EQ(right->GetPosition().x + right->GetSize().x, width - 5) << "width " << width;
        return right->GetLabelText();
    };

    // At exactly fits the notice is whole. One pixel less gives a cut ending in "…" whose kept
    // part, trailing spaces trimmed, begins the notice. Room for just "©…" shows that, and one
    // pixel less hides it.
    EXPECT_EQ(layoutAt(fits), notice);
    wxString cut = layoutAt(fits - 1);
    ASSERT_TRUE(cut.EndsWith(U("…"))) << cut;
    EXPECT_TRUE(notice.StartsWith(cut.Left(cut.length() - 1).Trim()));
    EXPECT_EQ(layoutAt(fits - whole + least), U("©…"));
    EXPECT_EQ(layoutAt(fits - whole + least - 1), "") << "no room: no notice";
    EXPECT_EQ(layoutAt(222), "");
    // Notice() still returns the full text while the label shows a cut or nothing, so widening
    // restores the whole notice.
    EXPECT_EQ(strip->Notice(), notice);
    EXPECT_EQ(layoutAt(fits + 50), notice) << "back to the whole notice when there is room";
    frame->Destroy();
}

// On the standard board the bar sits at x 172 and its 26-pixel full height ends at y 40. The
// refresh rectangle is 6 wide and starts at 12, which is 28 rows tall.
TEST(Meter, LayoutFromTheStandardBoard) {
    LevelMeter m;
    m.Layout(BoardGeometry{});
    EXPECT_EQ(m.x, 172);
    EXPECT_EQ(m.bottom, 40);
    EXPECT_EQ(m.fullHeight, 26);
    EXPECT_EQ(m.refresh, wxRect(172, 12, 6, 28));
}

// The height is the percentage of 26, truncated and clamped: 99 gives 25 and 250 gives 26. It
// rises at once but falls at most 4 per tick, so 50 (13) after 18 reads 14. -1 reads as 0.
TEST(Meter, JumpsUpAndFallsFourPixelsATick) {
    LevelMeter m;
    m.Layout(BoardGeometry{});
    EXPECT_EQ(m.Step(-1), 0) << "no listener reads as level 0";
    EXPECT_EQ(m.Step(100), 26);
    EXPECT_EQ(m.Step(0), 22);
    EXPECT_EQ(m.Step(0), 18);
    EXPECT_EQ(m.Step(50), 14);
    EXPECT_EQ(m.Step(99), 25);
    EXPECT_EQ(m.Step(250), 26);
}

TEST(Meter, FullScaleDrawsARedCapOverAGreenBar) {
    LevelMeter m;
    m.Layout(BoardGeometry{});
    wxBitmap board(222, 414, 24);
    wxPen pen(wxColour(0, 128, 0));
    wxBrush brush(wxColour(0, 128, 0));
    auto colourAt = [&](int y) {
        wxImage img = board.ConvertToImage();
        return wxColour(img.GetRed(174, y), img.GetGreen(174, y), img.GetBlue(174, y));
    };
    m.Step(100);
    m.Draw(board, pen, brush);
    EXPECT_EQ(colourAt(12), *wxRED);
    EXPECT_EQ(colourAt(14), *wxRED);
    EXPECT_EQ(colourAt(15), *wxGREEN);  // 25 pixels of bar: 15..39
    EXPECT_EQ(colourAt(39), *wxGREEN);
    m.Step(0);
    m.Draw(board, pen, brush);
    EXPECT_EQ(colourAt(17), wxColour(0, 128, 0));  // unfilled: 12 .. 17
    EXPECT_EQ(colourAt(18), *wxGREEN);             // 22 pixels: 18..39
    EXPECT_EQ(colourAt(39), *wxGREEN);
}

// The owner draws only when the bar's height changed since it last drew,
// or after a full board redraw painted over it.
TEST(Meter, DrawingIsNeededOnlyWhenTheBarMoves) {
    // Step(1) is 0.26 pixels, which truncates to the 0 already drawn, so no draw is needed. Forget
    // makes the same height need drawing again. Layout resets the meter to the state before the
    // first tick.
    LevelMeter m;
    m.Layout(BoardGeometry{});
    wxBitmap board(222, 414, 24);
    wxPen pen(wxColour(0, 128, 0));
    wxBrush brush(wxColour(0, 128, 0));
    EXPECT_FALSE(m.NeedsDrawing()) << "nothing shown before the first tick";
    m.Step(0);
    EXPECT_TRUE(m.NeedsDrawing()) << "the first tick draws the empty bar";
    m.Draw(board, pen, brush);
    EXPECT_FALSE(m.NeedsDrawing());
    m.Step(1);  // 1 % of 26 pixels: still 0
    EXPECT_FALSE(m.NeedsDrawing());
    m.Step(50);
    EXPECT_TRUE(m.NeedsDrawing());
    m.Draw(board, pen, brush);
    m.Step(50);
    EXPECT_FALSE(m.NeedsDrawing());
    m.Forget();
    EXPECT_TRUE(m.NeedsDrawing()) << "after a full redraw the same height is drawn again";
    m.Layout(BoardGeometry{});
    EXPECT_FALSE(m.NeedsDrawing());
}

}  // namespace
