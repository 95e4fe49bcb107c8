// sound_files.h — sound files for the sound-file reader's suites, written
// with libsndfile, and the reader's result computed the slow, obvious way.
#pragma once

#include "fe.h"

#include <samplerate.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace soundfiles {

// A sound with something in every band the recogniser hears: a gliding
// tone, white noise bursts and a pause of digital silence, different in
// every channel.
inline std::vector<float> signal(int rate, int channels, int64_t frames, uint32_t seed = 1) {
    std::vector<float> s(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    double phase = 0;
    for (int64_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        phase += 2 * M_PI * (200.0 + 3000.0 * std::fmod(t, 0.7) / 0.7) / rate;
        const bool silent = std::fmod(t, 1.1) > 0.9;
        for (int c = 0; c < channels; ++c) {
            float v = static_cast<float>(0.5 * std::sin(phase * (1 + c)));
            if (std::fmod(t, 0.5) < 0.1) v += noise(rng);
            s[static_cast<size_t>(f) * static_cast<size_t>(channels) + static_cast<size_t>(c)] = silent ? 0.0f : v;
        }
    }
    return s;
}

// Writes frames of signal() as path in libsndfile's format; false when
// libsndfile cannot write that format at that rate and channel count.
inline bool write(const std::string &path, int format, int rate, int channels, int64_t frames, uint32_t seed = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    if (!sf_format_check(&info)) return false;
    SNDFILE *sf = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!sf) return false;
    const std::vector<float> s = signal(rate, channels, frames, seed);
    const bool ok = sf_writef_float(sf, s.data(), frames) == frames;
    return sf_close(sf) == 0 && ok;
}

inline std::vector<unsigned char> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void spill(const std::string &path, const std::vector<unsigned char> &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The whole file decoded in one read, each frame's channels averaged in
// double precision, the lot resampled to 20000 Hz by one src_simple call
// (best sinc converter) and converted to 16 bits: what the reader must hand
// out, whatever the pieces it works in. Empty when any step fails.
inline std::vector<int16_t> whole_file_samples(const std::string &path) {
    SF_INFO info{};
    SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
    if (!sf) return {};
    std::vector<float> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(sf, all.data(), info.frames);
    sf_close(sf);
    if (got != info.frames) return {};
    std::vector<float> mono(static_cast<size_t>(got));
    for (size_t f = 0; f < mono.size(); ++f) {
        double sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += all[f * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
        mono[f] = static_cast<float>(sum / info.channels);
    }
    std::vector<float> out = mono;
    if (info.samplerate != FE_SAMPLE_RATE) {
        const double ratio = static_cast<double>(FE_SAMPLE_RATE) / info.samplerate;
        out.assign(static_cast<size_t>(std::ceil(static_cast<double>(mono.size()) * ratio)) + 1000, 0.0f);
        SRC_DATA d{};
        d.data_in = mono.data();
        d.input_frames = static_cast<long>(mono.size());
        d.data_out = out.data();
        d.output_frames = static_cast<long>(out.size());
        d.src_ratio = ratio;
        if (src_simple(&d, SRC_SINC_BEST_QUALITY, 1) != 0) return {};
        out.resize(static_cast<size_t>(d.output_frames_gen));
    }
    std::vector<int16_t> samples(out.size());
    src_float_to_short_array(out.data(), samples.data(), static_cast<int>(out.size()));
    return samples;
}

// A folder of its own under TMPDIR, removed with its files at the end.
class TempDir {
public:
    TempDir() {
        const char *base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/tarkabab-sound-XXXXXX";
        if (mkdtemp(templ.data())) path_ = templ;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

}  // namespace soundfiles
