// sound_file.h — reading a sound file as the recogniser hears it.
//
// The whole file at once, for short takes: the samples SoundStream
// (sound_stream.h) hands out, with the same checks and reasons. Used by
// tarkabab-tune; tarkabab-recognise streams instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads path into samples. False, with a short reason in why (missing,
// unreadable, empty, truncated, not sound; "longer than N s" when
// max_seconds > 0 and the file lasts longer, refused before decoding).
bool sound_file_load(const char *path, std::vector<int16_t> &samples, std::string &why, double max_seconds = 0);
