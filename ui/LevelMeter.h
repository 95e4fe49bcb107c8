// LevelMeter.h — the microphone level bar drawn into the board bitmap.
//
// Layout from the board geometry: x = K*H + 2 + S*P + M, bottom = Y0 - M - 2,
// width 6, full height S - 6; with the standard strips x 172, bottom 40,
// full height 26 and refresh rectangle (172, 12, 6, 28).
//
// Every 50 ms while listening, Step(level 0..100) moves the shown height
// toward level * full / 100: up at once, down by at most 4 pixels a tick.
// Draw paints it: the unfilled part in the meter colour, the filled part in
// green from the bottom, and at full scale a red cap on top (the bar is then
// one pixel shorter).
//
// Idle cost: the tick keeps running, but the owner draws and refreshes only
// when NeedsDrawing() says the shown height differs from the one last
// drawn into the board; after a full redraw of the board (which paints the
// empty meter box over the bar) it calls Forget() so the next tick draws.
#pragma once

#include <wx/gdicmn.h>

struct BoardGeometry;
class wxBitmap;
class wxPen;
class wxBrush;

struct LevelMeter {
    static constexpr int kWidth = 6;
    static constexpr int kFallPerTick = 4;
    static constexpr int kTickMs = 50;
    static constexpr int kCapHeight = 3;

    int x = 0;
    int bottom = 0;
    int fullHeight = 0;
    int shown = -1;  // -1 before the first tick
    int drawn = -1;  // height last drawn into the board, -1 when none is there
    wxRect refresh;

    void Layout(const BoardGeometry &g);
    int Target(int level) const;  // level 0..100 (negative reads as 0)
    int Step(int level);          // new shown height
    bool NeedsDrawing() const { return shown >= 0 && shown != drawn; }
    void Forget() { drawn = -1; }
    void Draw(wxBitmap &board, const wxPen &meterPen, const wxBrush &meterBrush);  // drawn = shown
};
