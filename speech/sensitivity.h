// sensitivity.h — the recogniser's SNR threshold as the player knows it.
//
// The player calls the threshold "sensitivity": how far (in dB) below full
// scale the loudest band of a word may stay and still count as speech. A
// new recogniser instance starts at the default; rec_set_snr takes any
// value with 0 < value <= REC_SNR_MAX. The game moves it in steps of
// REC_SNR_STEP (Up/Down, keypad +/-) and stores it between runs.
//
// Header only and free of everything else in speech/, so the game, the help
// text and the settings can name the same numbers without the recogniser.
#pragma once

constexpr float REC_SNR_DEFAULT = 30.0f;  // dB, every new instance and a first run
constexpr float REC_SNR_MAX = 70.0f;      // dB, the highest threshold (the gate never blocks)
constexpr float REC_SNR_STEP = 5.0f;      // dB, one Up or Down key press
