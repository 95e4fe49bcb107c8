// tarkabab-imagegen — writes the game's pictures as PNG files.
//
//   tarkabab-imagegen --images DIR [--icons DIR] [--preview FILE]
//
// --images: the five board strips, logo.png (RGB) and tarkabab.png (RGBA
// 256x256) go to DIR. --icons: the icon in the hicolor sizes goes to
// DIR/<N>x<N>/apps/tarkabab.png. --preview: a board mock-up built from the
// strips the way the game lays them out, for looking at.
#include "art.h"
#include "game/GameShape.h"
#include "game/words.h"

#include <cairo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr int kLogoWidth = 100;
constexpr int kLogoHeight = 80;
constexpr int kIconSize = 256;
// Each size is drawn afresh by art_icon at that size, not scaled down from another image, and goes
// to DIR/NxN/apps/tarkabab.png.
constexpr int kHicolorSizes[] = {16, 32, 48, 64, 128, 256};

// Board layout of the preview (the game computes the same from the strips).
constexpr int kPegColumns = kGamePositions - kGamePositions / 2;
// Ball rows begin below the top groove, the top row of kBallCell and the groove under it; the top
// row itself sits at y = kMargin.
constexpr int kRowsTop = 2 * kMargin + kBallCell;
// Spans kGamePositions ball columns plus the colour column, the peg columns and three vertical
// grooves: left edge, meter groove and right edge. Pegs stack two per column, so 4 positions give
// 4 - 4/2 = 2 peg columns.
constexpr int kBoardWidth = (kGamePositions + 1) * kBallCell + kPegColumns * kPegCell + 3 * kMargin;
// One more kMargin groove closes the board below the ball rows; write_preview draws it at
// kBoardHeight - kMargin.
constexpr int kBoardHeight = kRowsTop + kBallCell * kGameRows + kMargin;

// draw_strips creates each surface, and they are owned here until free_strips destroys them;
// write_images and write_preview only read them.
struct Strips {
    cairo_surface_t *balls, *pegs, *vertical, *horizontal, *corner;
};

// Creates every prefix of path that ends before a '/', then path itself: for "a/b" it calls mkdir
// on "a", then "a/b". Starting at 1 keeps a leading '/' from giving an empty prefix. EEXIST counts
// as success, so existing parents and repeated or trailing slashes pass.
bool make_dirs(const std::string &path) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "imagegen: cannot create %s: %s\n", part.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool save(cairo_surface_t *s, const std::string &path) {
    // Flushing first makes all drawing done through cairo reach the image data before it is
    // encoded.
    cairo_surface_flush(s);
    const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "imagegen: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(st));
        return false;
    }
    return true;
}

// Runs draw for each frame with the origin moved to that frame.
template <typename Draw>
cairo_surface_t *strip(int w, int h, int frames, bool across, Draw draw) {
    // Frame size is the strip divided by frames along one axis, so w (across) or h (down) should
    // be a multiple of frames: 4 frames down a strip 80 high give fh = 20. The caller owns the
    // returned surface.
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t *cr = cairo_create(s);
    const int fw = across ? w / frames : w, fh = across ? h : h / frames;
    for (int f = 0; f < frames; ++f) {
        // save/restore around each frame undoes the translate and the clip. Each frame therefore
        // starts from the strip's origin and can draw only inside its own fw x fh box.
        cairo_save(cr);
        cairo_translate(cr, across ? f * fw : 0, across ? 0 : f * fh);
        cairo_rectangle(cr, 0, 0, fw, fh);
        cairo_clip(cr);
        draw(cr, f);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return s;
}

Strips draw_strips() {
    Strips s;
    s.balls = strip(kBallFrames * kBallCell, kBallCell, kBallFrames, true, art_ball_frame);
    s.pegs = strip(kPegFrames * kPegCell, kPegCell, kPegFrames, true, art_peg_frame);
    // b0516: groove, marker, then the meter box cut into its two halves.
    s.vertical = strip(kMargin, 4 * kGrooveLength, 4, false, [](cairo_t *cr, int f) {
        // Frames 0 and 1 are the plain and the marked groove, each kGrooveLength high.
        if (f < 2) {
            art_vgroove(cr, f == 1);
        } else if (f == 2) {
            // Frame 2 widens its clip to two frames, so art_meter_box draws across frames 2 and 3.
            // Frame 3 draws nothing and keeps the lower half, which write_preview blits as piece
            // 3.
            cairo_reset_clip(cr);
            cairo_rectangle(cr, 0, 0, kMargin, 2 * kGrooveLength);
            cairo_clip(cr);
            art_meter_box(cr);
        }
    });
    // Frame 0 is the groove. Frame 1 is filled by art_blank and saved in the strip, but the
    // preview uses only frame 0.
    s.horizontal = strip(2 * kGrooveLength, kMargin, 2, true, [](cairo_t *cr, int f) {
        if (f == 0) art_hgroove(cr); else art_blank(cr, kGrooveLength, kMargin);
    });
    s.corner = strip(kMargin, kMargin, 1, true, [](cairo_t *cr, int) { art_corner(cr); });
    return s;
}

// Destroys all five surfaces; the Strips fields must not be used afterwards.
void free_strips(Strips &s) {
    for (cairo_surface_t *x : {s.balls, s.pegs, s.vertical, s.horizontal, s.corner})
        cairo_surface_destroy(x);
}

// Copies frame f (fw x fh, laid across or down the strip) to (x, y).
void blit(cairo_t *cr, cairo_surface_t *src, int f, int fw, int fh, bool across, int x, int y) {
    // The source is shifted so the frame's corner lands at (x, y), and only its rectangle is
    // filled. For frame 2 of 32-wide frames laid across, sx = 64 and the strip is placed at x -
    // 64.
    const int sx = across ? f * fw : 0, sy = across ? 0 : f * fh;
    cairo_set_source_surface(cr, src, x - sx, y - sy);
    cairo_rectangle(cr, x, y, fw, fh);
    cairo_fill(cr);
}

// The board as the game draws it at a new game, then a few moves played.
bool write_preview(const Strips &s, const std::string &path) {
    cairo_surface_t *board = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBoardWidth, kBoardHeight);
    cairo_t *cr = cairo_create(board);
    // right is the x of the colour column, after the left groove, the ball columns, the peg
    // columns and the meter groove. meter_x is the groove just left of it, and edge_x is the
    // right-edge groove one ball cell further on.
    const int right = kPegColumns * kPegCell + kGamePositions * kBallCell + 2 * kMargin;
    const int meter_x = right - kMargin;
    const int edge_x = kBoardWidth - kMargin;
    // Ball values map to strip frames by value + 4, so -4 is frame 0 and 0 is frame 4. Pegs use
    // value + 1, so peg value 0 is frame 1, and peg frame 0 is blitted directly for the top row.
    auto ball = [&](int value, int x, int y) { blit(cr, s.balls, value + 4, kBallCell, kBallCell, true, x, y); };
    // Slot s of a row goes to peg column s / 2, in the upper or lower half of the row by s % 2:
    // slot 3 is column 1, lower half.
    auto peg = [&](int value, int row, int slot) {
        blit(cr, s.pegs, value + 1, kPegCell, kPegCell, true,
             kBallCell * kGamePositions + kMargin + (slot / 2) * kPegCell,
             kRowsTop + row * kBallCell + (slot % 2) * kPegCell);
    };
    auto vpiece = [&](int f, int x, int y) { blit(cr, s.vertical, f, kMargin, kGrooveLength, false, x, y); };
    // A row's left-edge groove is two vertical pieces, each kGrooveLength high, using the marked
    // frame for the current row.
    auto marker = [&](int row, bool current) {
        vpiece(current ? 1 : 0, 0, kRowsTop + row * kBallCell);
        vpiece(current ? 1 : 0, 0, kRowsTop + row * kBallCell + kGrooveLength);
    };

    // Draws horizontal grooves at the top, under the top row and at the bottom. Each is a run from
    // the left corner to the meter groove plus two pieces over the colour column, with corners
    // where the vertical grooves cross.
    for (int y : {0, kRowsTop - kMargin, kBoardHeight - kMargin}) {
        for (int x = kMargin; x < meter_x; x += kGrooveLength)
            blit(cr, s.horizontal, 0, kGrooveLength, kMargin, true, x, y);
        for (int x : {right, right + kGrooveLength})
            blit(cr, s.horizontal, 0, kGrooveLength, kMargin, true, x, y);
        for (int x : {0, meter_x, edge_x})
            blit(cr, s.corner, 0, kMargin, kMargin, true, x, y);
    }
    // Beside the top row, the meter groove shows the meter box (upper half from frame 2, lower
    // half from frame 3), with plain grooves on both edges.
    for (int half = 0; half < 2; ++half) {
        const int y = kMargin + half * kGrooveLength;
        vpiece(0, 0, y);
        vpiece(2 + half, meter_x, y);
        vpiece(0, edge_x, y);
    }
    // The top row holds kGamePositions balls of value -2 and peg frame 0 in two columns of two.
    for (int i = 0; i < kGamePositions; ++i) ball(-2, kMargin + i * kBallCell, kMargin);
    for (int slot = 0; slot < 2; ++slot)
        blit(cr, s.pegs, 0, kPegCell, kPegCell, true, kBallCell * kGamePositions + kMargin + slot * kPegCell, kMargin);
    for (int slot = 0; slot < 2; ++slot)
        blit(cr, s.pegs, 0, kPegCell, kPegCell, true, kBallCell * kGamePositions + kMargin + slot * kPegCell,
             kMargin + kPegCell);
    // Ball frame 0 tops the colour column.
    ball(-4, right, kMargin);
    // Draws a new game: every row has empty balls and pegs, the marker is on row 0, and the colour
    // column shows the kPalette values for the first kGameColours rows and value -1 below them.
    for (int r = 0; r < kGameRows; ++r) {
        const int y = kRowsTop + r * kBallCell;
        marker(r, r == 0);
        for (int i = 0; i < kGamePositions; ++i) ball(0, kMargin + i * kBallCell, y);
        for (int slot = 0; slot < 4; ++slot) peg(0, r, slot);
        vpiece(0, meter_x, y);
        vpiece(0, meter_x, y + kGrooveLength);
        ball(r < kGameColours ? kPalette[r].value : -1, right, y);
        vpiece(0, edge_x, y);
        vpiece(0, edge_x, y + kGrooveLength);
    }
    // Three rows played: every colour value appears once.
    const int guesses[3][kGamePositions] = {{1, 2, 8, 6}, {7, 9, 5, 3}, {10, 11, 4, 1}};
    // Peg values per slot, drawn as frames value + 1; the second row stays all 0, like an unplayed
    // row.
    const int pegs[3][4] = {{2, 1, 0, 0}, {0, 0, 0, 0}, {2, 2, 1, 1}};
    // The played rows are drawn over the new-game board with their markers unset. The marker then
    // moves to row 3, where one ball of value 5 is placed.
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < kGamePositions; ++i) ball(guesses[r][i], kMargin + i * kBallCell, kRowsTop + r * kBallCell);
        for (int slot = 0; slot < 4; ++slot) peg(pegs[r][slot], r, slot);
        marker(r, false);
    }
    marker(3, true);
    ball(5, kMargin, kRowsTop + 3 * kBallCell);
    // A level bar in the meter box, as the game draws it.
    cairo_set_source_rgb(cr, 0, 128 / 255.0, 0);
    cairo_rectangle(cr, meter_x + 2, 12, 6, 12);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, meter_x + 2, 24, 6, 16);
    cairo_fill(cr);
    cairo_destroy(cr);

    // Twice the size, so the look can be judged.
    cairo_surface_t *big = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3 * kBoardWidth, 2 * kBoardHeight);
    // The board is painted once at full size on the left, on a dark grey ground, then again 4
    // pixels to its right at twice the size.
    cr = cairo_create(big);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_paint(cr);
    cairo_set_source_surface(cr, board, 0, 0);
    cairo_paint(cr);
    cairo_translate(cr, kBoardWidth + 4, 0);
    cairo_scale(cr, 2, 2);
    cairo_set_source_surface(cr, board, 0, 0);
    // The filter is set on the pattern just installed as source; NEAREST turns each pixel into a
    // hard-edged 2x2 block instead of blending neighbours.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Both surfaces are destroyed whether or not the save succeeded.
    const bool ok = save(big, path);
    cairo_surface_destroy(big);
    cairo_surface_destroy(board);
    return ok;
}

bool write_images(const Strips &s, const std::string &dir) {
    // The && chain stops at the first failure, so later strips are not written. The logo and icon
    // are still drawn, but saved only while ok holds.
    bool ok = make_dirs(dir) && save(s.balls, dir + "/b323210.png") && save(s.pegs, dir + "/b161604.png") &&
              save(s.vertical, dir + "/b0516.png") && save(s.horizontal, dir + "/b1605.png") &&
              save(s.corner, dir + "/b0505.png");
    cairo_surface_t *logo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kLogoWidth, kLogoHeight);
    cairo_t *cr = cairo_create(logo);
    art_logo(cr, kLogoWidth, kLogoHeight);
    cairo_destroy(cr);
    ok = ok && save(logo, dir + "/logo.png");
    cairo_surface_destroy(logo);
    // The icon is ARGB32 so it keeps transparency, while the strips and logo are RGB24.
    cairo_surface_t *icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kIconSize, kIconSize);
    cr = cairo_create(icon);
    art_icon(cr, kIconSize);
    cairo_destroy(cr);
    ok = ok && save(icon, dir + "/tarkabab.png");
    cairo_surface_destroy(icon);
    return ok;
}

bool write_icons(const std::string &root) {
    // Stops at the first size whose directory or file fails; sizes already written stay on disk.
    for (int n : kHicolorSizes) {
        const std::string dir = root + "/" + std::to_string(n) + "x" + std::to_string(n) + "/apps";
        cairo_surface_t *icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, n, n);
        cairo_t *cr = cairo_create(icon);
        art_icon(cr, n);
        cairo_destroy(cr);
        const bool ok = make_dirs(dir) && save(icon, dir + "/tarkabab.png");
        cairo_surface_destroy(icon);
        if (!ok) return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: tarkabab-imagegen --images DIR [--icons DIR] [--preview FILE]\n");
    // Status 2 marks a wrong command line; main returns 1 when a write fails.
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    std::string images, icons, preview;
    // Every option takes a value, so an argument with nothing after it, even a known option, is a
    // usage error. A repeated option keeps its last value.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        if (a == "--images") images = argv[++i];
        else if (a == "--icons") icons = argv[++i];
        else if (a == "--preview") preview = argv[++i];
        else return usage();
    }
    // --icons alone is refused: --images or --preview must be given.
    if (images.empty() && preview.empty()) return usage();
    Strips s = draw_strips();
    bool ok = true;
    // Each writer is called before && ok, so one failure does not skip the later outputs.
    if (!images.empty()) ok = write_images(s, images) && ok;
    if (!icons.empty()) ok = write_icons(icons) && ok;
    if (!preview.empty()) ok = write_preview(s, preview) && ok;
    free_strips(s);
    return ok ? 0 : 1;
}
