/*
 * Animates and paints the microphone level bar. Layout places the bar from the board geometry and
 * resets its state, Step moves the shown height once per tick, and Draw paints that height into
 * the board bitmap and records it as drawn.
 */
#include "LevelMeter.h"

#include <wx/brush.h>
#include <wx/dcmemory.h>
#include <wx/pen.h>

#include <algorithm>

#include "BoardGeometry.h"

namespace {
constexpr int kLeftGap = 2;     // bar starts 2 pixels inside the meter box
constexpr int kBottomGap = 2;
constexpr int kHeightTrim = 6;  // full height = cell - 6
constexpr int kRefreshTrim = 4;
constexpr int kFullLevel = 100;
}  // namespace

// Resetting shown and drawn to -1 keeps NeedsDrawing false until the next Step, so nothing is
// painted at an old position.
void LevelMeter::Layout(const BoardGeometry &g) {
    x = g.PegColumns() * g.half + kLeftGap + g.cell * g.positions + g.margin;
    bottom = g.FirstRowTop() - g.margin - kBottomGap;
    fullHeight = g.cell - kHeightTrim;
    shown = -1;
    drawn = -1;
    refresh = wxRect(x, bottom - fullHeight - kBottomGap, kWidth, g.cell - kRefreshTrim);
}

int LevelMeter::Target(int level) const {
    // Integer scaling truncates: with fullHeight 26, level 50 gives 13 and level 3 gives 0. Levels
    // above 100 exceed fullHeight, and Step caps them.
    return std::max(level, 0) * fullHeight / kFullLevel;
}

int LevelMeter::Step(int level) {
    int target = std::min(Target(level), fullHeight);
    // A rise jumps straight to the target, but a fall loses at most kFallPerTick: from 20 toward 0
    // the height goes 16, 12, 8. From -1 the max picks the target at once.
    if (shown != target) shown = std::max(shown - kFallPerTick, target);
    return shown;
}

void LevelMeter::Draw(wxBitmap &board, const wxPen &meterPen, const wxBrush &meterBrush) {
    if (!board.IsOk() || shown < 0) return;
    wxMemoryDC dc(board);
    const int top = bottom - fullHeight - kBottomGap;
    int filled;
    // At full scale the green part loses one pixel, and the red cap replaces the meter-coloured
    // unfilled part.
    if (shown == fullHeight) {
        filled = shown - 1;
        dc.SetPen(*wxRED_PEN);
        dc.SetBrush(*wxRED_BRUSH);
        dc.DrawRectangle(x, top, kWidth, kCapHeight);
    } else {
        filled = shown;
        dc.SetPen(meterPen);
        dc.SetBrush(meterBrush);
        dc.DrawRectangle(x, top, kWidth, fullHeight - shown + kBottomGap);
    }
    if (filled > 0) {
        dc.SetPen(*wxGREEN_PEN);
        dc.SetBrush(*wxGREEN_BRUSH);
        dc.DrawRectangle(x, bottom - filled, kWidth, filled);
    }
    // Releases the bitmap from the DC before drawn records the new height.
    dc.SelectObject(wxNullBitmap);
    drawn = shown;
}
