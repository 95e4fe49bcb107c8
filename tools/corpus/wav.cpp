// wav.cpp — mono WAV files through libsndfile.
#include "wav.h"

#include <sndfile.h>

namespace {

// Opens path for a mono WAV file of the given sample format.
SNDFILE *open_wav(const std::string &path, int rate, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    // The container is always WAV; the caller picks the sample encoding, such as 16-bit PCM or
    // float.
    info.format = SF_FORMAT_WAV | format;
    return sf_open(path.c_str(), SFM_WRITE, &info);
}

}  // namespace

bool write_wav(const std::string &path, const std::vector<int16_t> &x, int rate) {
    SNDFILE *f = open_wav(path, rate, SF_FORMAT_PCM_16);
    if (!f) return false;
    sf_count_t n = sf_write_short(f, x.data(), (sf_count_t)x.size());
    sf_close(f);
    // True only if every sample was written; an empty vector gives true, since 0 equals 0.
    return n == (sf_count_t)x.size();
}

bool write_wav(const std::string &path, const std::vector<float> &x, int rate) {
    SNDFILE *f = open_wav(path, rate, SF_FORMAT_FLOAT);
    if (!f) return false;
    sf_count_t n = sf_write_float(f, x.data(), (sf_count_t)x.size());
    sf_close(f);
    return n == (sf_count_t)x.size();
}

bool read_wav(const std::string &path, std::vector<float> *x, int *rate) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    // Multi-channel files are rejected, closing the handle that did open.
    if (!f || info.channels != 1) { if (f) sf_close(f); return false; }
    // For mono, the frame count equals the sample count.
    x->resize(info.frames);
    sf_count_t n = sf_read_float(f, x->data(), info.frames);
    sf_close(f);
    *rate = info.samplerate;
    // A zero-frame file fails here, even though it opened cleanly.
    return n == info.frames && n > 0;
}
