// sound_file.h — reading a sound file as the recogniser hears it.
//
// Any format libsndfile reads, any sample rate and channel count: the
// channels are mixed down to mono and the sound resampled to 20000 Hz
// (libsamplerate, best quality), then turned into signed 16-bit samples.
// Used by tarkabab-recognise and tarkabab-tune.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads path into samples. False, with a short reason in why (missing,
// unreadable, empty, truncated, not sound; "longer than N s" when
// max_seconds > 0 and the file lasts longer, refused before decoding).
bool sound_file_load(const char *path, std::vector<int16_t> &samples, std::string &why, double max_seconds = 0);
