// sound_stream.cpp — decode, downmix and resample a sound file a chunk at a time.
#include "sound_stream.h"

#include "fe.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Interleaved samples per read of the file: the read buffer holds this many
// whatever the channel count (at least one frame).
constexpr std::size_t kReadSamples = 65536;
// Resampled samples per call of the converter.
constexpr std::size_t kResampledChunk = 4096;
// A double, so kOutputRate / rate_ is computed in floating point: 44100 Hz input gives about
// 0.4535.
constexpr double kOutputRate = FE_SAMPLE_RATE;

// libsndfile quietly shortens a WAV/AIFF whose data chunk runs past the end
// of the file; its log then says "data : N (should be M)" or similar.
bool data_chunk_short(const char *log) {
    // Walks the log one line at a time. A data or SSND line containing "should be", or any line
    // mentioning "past end" or "truncated", marks the file as short.
    for (const char *line = log; line && *line; line = std::strchr(line, '\n') ? std::strchr(line, '\n') + 1 : nullptr) {
        const char *eol = std::strchr(line, '\n');
        const std::string l(line, eol ? static_cast<size_t>(eol - line) : std::strlen(line));
        if ((l.compare(0, 4, "data") == 0 || l.compare(0, 4, "SSND") == 0) && l.find("should be") != std::string::npos)
            return true;
        if (l.find("past end") != std::string::npos || l.find("truncated") != std::string::npos) return true;
    }
    return false;
}

// sf_open's failure as a reason.
std::string open_failure() {
    // A system error, such as a missing file, is reported as the system message alone; anything
    // else is wrapped as unreadable sound.
    if (sf_error(nullptr) == SF_ERR_SYSTEM) return sf_strerror(nullptr);
    return std::string("not a sound file libsndfile can read (") + sf_strerror(nullptr) + ")";
}

}  // namespace

SoundStream::SoundStream() = default;

SoundStream::~SoundStream() { close(); }

// Resets every member so the object can be opened again; open and fail both pass through here.
void SoundStream::close() {
    if (file_) sf_close(file_);
    if (resampler_) src_delete(resampler_);
    file_ = nullptr;
    resampler_ = nullptr;
    rate_ = channels_ = 0;
    frames_ = frames_read_ = served_ = 0;
    input_done_ = failed_ = false;
    error_.clear();
    mono_used_ = mono_len_ = ready_used_ = ready_len_ = 0;
}

bool SoundStream::fail(const std::string &why) {
    // why is copied first because it may be error_ itself, which close clears. failed_ stays set
    // until the next open or close, and read then returns -1.
    const std::string keep = why;
    close();
    error_ = keep;
    failed_ = true;
    return false;
}

bool SoundStream::open(const char *path) {
    close();
    struct stat st;
    // Missing files, directories and empty files get their own reasons before libsndfile sees
    // them.
    if (stat(path, &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail("is a directory");
    if (st.st_size == 0) return fail("empty file");

    SF_INFO info{};
    file_ = sf_open(path, SFM_READ, &info);
    if (!file_) return fail(open_failure());
    char log[4096] = {};
    // The log is taken right after opening, before any reading, and is checked after the checking
    // pass.
    sf_command(file_, SFC_GET_LOG_INFO, log, sizeof log);
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) return fail("no samples (empty sound file)");
    if (info.samplerate < kMinRate || info.samplerate > kMaxRate) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "sample rate %d Hz is outside the %d to %d Hz this tool reads", info.samplerate,
                      kMinRate, kMaxRate);
        return fail(buf);
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    // Read buffers hold kReadSamples interleaved floats whatever the channel count: 2 channels
    // give 32768 frames per read, and 100000 channels still give 1. ready_ takes the larger of the
    // two output chunk sizes.
    const std::size_t frames_per_read = std::max<std::size_t>(1, kReadSamples / static_cast<std::size_t>(channels_));
    interleaved_.resize(frames_per_read * static_cast<std::size_t>(channels_));
    mono_.resize(frames_per_read);
    resampled_.resize(kResampledChunk);
    ready_.resize(std::max(frames_per_read, kResampledChunk));

    // The checking pass: to the end, keeping nothing.
    while (read_mono() > 0) {
    }
    const int read_err = sf_error(file_);
    if (read_err != SF_ERR_NO_ERROR) return fail(std::string("read error: ") + sf_error_number(read_err));
    // Fewer frames decoded than the header announced, or a log saying the data chunk was cut, both
    // count as truncated.
    if (frames_read_ < info.frames || data_chunk_short(log)) {
        char buf[160];
        std::snprintf(buf, sizeof buf,
                      "truncated (the header announces more sound than the file holds; %lld samples readable)",
                      static_cast<long long>(frames_read_));
        return fail(buf);
    }
    // frames_ is the decoded input frame count; refill checks the reading pass against it.
    frames_ = frames_read_;

    // The reading pass, from a fresh decoder.
    sf_close(file_);
    SF_INFO again{};
    // The file is reopened for a fresh decoder, and its rate and channel count must match the
    // first pass.
    file_ = sf_open(path, SFM_READ, &again);
    if (!file_) return fail(open_failure());
    if (again.samplerate != rate_ || again.channels != channels_) return fail("the file changed while it was read");
    frames_read_ = 0;
    // The converter is made only when the rate differs; at FE_SAMPLE_RATE the mono samples pass
    // straight through.
    if (rate_ != FE_SAMPLE_RATE) {
        int err = 0;
        resampler_ = src_new(SRC_SINC_BEST_QUALITY, 1, &err);
        if (!resampler_) return fail(std::string("cannot resample: ") + src_strerror(err));
    }
    return true;
}

std::size_t SoundStream::read_mono() {
    // Averages the channels of up to mono_.size() frames: a stereo frame of 0.5 and -0.1 becomes
    // 0.2. Returns 0 at the end or on error, and callers tell the two apart with sf_error.
    const std::size_t frames = mono_.size();
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), static_cast<sf_count_t>(frames));
    if (got <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(got);
    for (std::size_t f = 0; f < n; ++f) {
        double sum = 0;
        for (int c = 0; c < channels_; ++c) sum += interleaved_[f * static_cast<std::size_t>(channels_) + c];
        mono_[f] = static_cast<float>(sum / channels_);
    }
    frames_read_ += got;
    return n;
}

bool SoundStream::refill() {
    // Loops until at least one sample is ready, because the converter can take input yet give no
    // output.
    ready_used_ = ready_len_ = 0;
    for (;;) {
        if (mono_used_ == mono_len_ && !input_done_) {
            mono_used_ = 0;
            mono_len_ = read_mono();
            // At the end of input, the reading pass must have read exactly the frames the checking
            // pass counted.
            if (mono_len_ == 0) {
                input_done_ = true;
                const int err = sf_error(file_);
                if (err != SF_ERR_NO_ERROR) return fail(std::string("read error: ") + sf_error_number(err));
                if (frames_read_ != frames_) return fail("the file changed while it was read");
            }
        }
        std::size_t got = 0;
        const float *from = nullptr;
        if (!resampler_) {
            got = mono_len_ - mono_used_;
            from = mono_.data() + mono_used_;
            mono_used_ = mono_len_;
        } else {
            // The converter keeps its place between calls, so feeding it the
            // file a chunk at a time gives the same samples as feeding it the
            // whole file at once.
            SRC_DATA d{};
            d.data_in = mono_.data() + mono_used_;
            d.input_frames = static_cast<long>(mono_len_ - mono_used_);
            d.data_out = resampled_.data();
            d.output_frames = static_cast<long>(resampled_.size());
            d.src_ratio = kOutputRate / rate_;
            // end_of_input lets the converter flush its buffered tail once the file is done.
            d.end_of_input = input_done_;
            const int rc = src_process(resampler_, &d);
            if (rc != 0) return fail(std::string("cannot resample: ") + src_strerror(rc));
            mono_used_ += static_cast<std::size_t>(d.input_frames_used);
            got = static_cast<std::size_t>(d.output_frames_gen);
            from = resampled_.data();
        }
        if (got > 0) {
            // Scales and clips the floats to 16-bit samples.
            src_float_to_short_array(from, ready_.data(), static_cast<int>(got));
            ready_len_ = got;
            return true;
        }
        if (input_done_) {
            // A file that ends before any sample was served is refused; otherwise false marks the
            // normal end.
            if (served_ == 0) return fail("too short to resample");
            return false;
        }
    }
}

long SoundStream::read(int16_t *out, std::size_t max) {
    // After a failure, read keeps returning -1 until the stream is opened again.
    if (failed_) return -1;
    if (!file_) {
        error_ = "no sound file open";
        return -1;
    }
    std::size_t n = 0;
    while (n < max) {
        // Copies what is ready and refills until max samples or the end. If refill fails mid-read,
        // the call returns -1 even though some samples were copied.
        if (ready_used_ == ready_len_ && !refill()) break;
        const std::size_t k = std::min(max - n, ready_len_ - ready_used_);
        std::memcpy(out + n, ready_.data() + ready_used_, k * sizeof(int16_t));
        ready_used_ += k;
        n += k;
        served_ += static_cast<int64_t>(k);
    }
    if (failed_) return -1;
    return static_cast<long>(n);
}

long SoundStream::pull(void *ctx, int16_t *out, std::size_t max) {
    // Adapter for a C-style callback: ctx is the SoundStream, and the result is read's.
    return static_cast<SoundStream *>(ctx)->read(out, max);
}
