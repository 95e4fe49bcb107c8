// sound_file.cpp — one sound file into the recogniser's samples.
#include "sound_file.h"

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fe.h"

namespace {

constexpr sf_count_t kReadChunk = 65536;  // frames per sf_readf_float

// libsndfile quietly shortens a WAV/AIFF whose data chunk runs past the end
// of the file; its log then says "data : N (should be M)" or similar.
bool data_chunk_short(const char *log) {
    for (const char *line = log; line && *line; line = std::strchr(line, '\n') ? std::strchr(line, '\n') + 1 : nullptr) {
        const char *eol = std::strchr(line, '\n');
        const std::string l(line, eol ? static_cast<size_t>(eol - line) : std::strlen(line));
        if ((l.compare(0, 4, "data") == 0 || l.compare(0, 4, "SSND") == 0) && l.find("should be") != std::string::npos)
            return true;
        if (l.find("past end") != std::string::npos || l.find("truncated") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

bool sound_file_load(const char *path, std::vector<int16_t> &samples, std::string &why, double max_seconds) {
    struct stat st;
    if (stat(path, &st) != 0) return why = std::strerror(errno), false;
    if (S_ISDIR(st.st_mode)) return why = "is a directory", false;
    if (st.st_size == 0) return why = "empty file", false;

    SF_INFO info{};
    SNDFILE *sf = sf_open(path, SFM_READ, &info);
    if (!sf) {
        const int err = sf_error(nullptr);
        if (err == SF_ERR_SYSTEM) why = sf_strerror(nullptr);
        else why = std::string("not a sound file libsndfile can read (") + sf_strerror(nullptr) + ")";
        return false;
    }
    char log[4096] = {};
    sf_command(sf, SFC_GET_LOG_INFO, log, sizeof log);
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        sf_close(sf);
        return why = "no samples (empty sound file)", false;
    }
    if (max_seconds > 0 && static_cast<double>(info.frames) > max_seconds * info.samplerate) {
        sf_close(sf);
        char buf[96];
        std::snprintf(buf, sizeof buf, "longer than %g s", max_seconds);
        return why = buf, false;
    }

    std::vector<float> mono;
    std::vector<float> chunk(static_cast<size_t>(kReadChunk) * info.channels);
    sf_count_t got;
    while ((got = sf_readf_float(sf, chunk.data(), kReadChunk)) > 0) {
        for (sf_count_t f = 0; f < got; ++f) {
            double sum = 0;
            for (int c = 0; c < info.channels; ++c) sum += chunk[f * info.channels + c];
            mono.push_back(static_cast<float>(sum / info.channels));
        }
    }
    const int read_err = sf_error(sf);
    sf_close(sf);
    if (read_err != SF_ERR_NO_ERROR) return why = std::string("read error: ") + sf_error_number(read_err), false;
    if (static_cast<sf_count_t>(mono.size()) < info.frames || data_chunk_short(log)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "truncated (the header announces more sound than the file holds; %zu samples readable)",
                      mono.size());
        return why = buf, false;
    }
    if (mono.empty()) return why = "no samples (empty sound file)", false;

    std::vector<float> out;
    if (info.samplerate == FE_SAMPLE_RATE) {
        out.swap(mono);
    } else {
        const double ratio = static_cast<double>(FE_SAMPLE_RATE) / info.samplerate;
        out.resize(static_cast<size_t>(std::ceil(mono.size() * ratio)) + 16);
        SRC_DATA d{};
        d.data_in = mono.data();
        d.input_frames = static_cast<long>(mono.size());
        d.data_out = out.data();
        d.output_frames = static_cast<long>(out.size());
        d.src_ratio = ratio;
        const int rc = src_simple(&d, SRC_SINC_BEST_QUALITY, 1);
        if (rc != 0) return why = std::string("cannot resample: ") + src_strerror(rc), false;
        out.resize(static_cast<size_t>(d.output_frames_gen));
        if (out.empty()) return why = "too short to resample", false;
    }
    samples.resize(out.size());
    src_float_to_short_array(out.data(), samples.data(), static_cast<int>(out.size()));
    return true;
}

