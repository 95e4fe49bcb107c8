// GameShape.h — the shape of the game this program offers.
//
// Eleven rows to find a hidden code of four balls in eight colours (the
// first eight entries of the palette, words.h; a colour may repeat). The
// dialogue starts every game with these, the board is laid out for them,
// the help text describes them and the picture generator draws them.
// Header only: tools that draw the board include it without the game.
#pragma once

constexpr int kGameRows = 11;      // rows (guesses) to find the code in
constexpr int kGameColours = 8;    // colours in play: palette entries 0..7
constexpr int kGamePositions = 4;  // balls in the hidden code and in a row
