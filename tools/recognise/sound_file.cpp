// sound_file.cpp — a whole sound file, read through SoundStream.
#include "sound_file.h"

#include "sound_stream.h"

#include <cstdio>

namespace {
constexpr std::size_t kChunk = 4096;  // samples per read
}  // namespace

// The length check uses the stream's frames and rate: 441000 frames at 44100 Hz is 10 s, refused
// against max_seconds 5.
bool sound_file_load(const char *path, std::vector<int16_t> &samples, std::string &why, double max_seconds) {
    samples.clear();
    SoundStream stream;
    if (!stream.open(path)) return why = stream.error(), false;
    if (max_seconds > 0 && static_cast<double>(stream.frames()) > max_seconds * stream.rate()) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "longer than %g s", max_seconds);
        return why = buf, false;
    }
    int16_t chunk[kChunk];
    long n;
    while ((n = stream.read(chunk, kChunk)) > 0) samples.insert(samples.end(), chunk, chunk + n);
    if (n < 0) return why = stream.error(), false;
    return true;
}
