// sound_stream.h — a sound file as a stream of 20000 Hz samples.
//
// Reads any file libsndfile reads (WAV, FLAC, OGG, ...), downmixes it to
// mono (the mean of the channels), resamples it to 20000 Hz with
// libsamplerate's best sinc converter and hands it out as signed 16-bit
// samples, a few at a time, ready for the memory driver's pull source
// (memdrv.h). The buffers are sized once, at open, from fixed sizes: memory
// does not grow with the file's length, sample rate or channel count, and
// the samples are those that converting the whole file in one go would give.
//
// open() refuses, with a one-line reason, a file that cannot be used:
// missing or unreadable, a directory, empty, not sound, without samples,
// with a sample rate outside kMinRate..kMaxRate, with a read error or
// truncated (its header announces more sound than it holds). libsndfile
// notices the last two only on reaching the end, so open() first decodes the
// whole file without keeping it, and then opens it afresh for reading: a bad
// file is refused before any of it has been used.
//
//   SoundStream s;
//   if (!s.open(path)) complain(s.error());
//   while ((n = s.read(buf, max)) > 0) use(buf, n);
//   if (n < 0) complain(s.error());
#pragma once

#include <samplerate.h>
#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class SoundStream {
public:
    // Sample rates read. Below 4000 Hz nothing of the 230 Hz - 3.75 kHz that
    // the recogniser listens to is left above 2 kHz; 384000 Hz is the fastest
    // that sound cards record. Outside, a header is far more likely wrong
    // than the recording.
    static constexpr int kMinRate = 4000;
    static constexpr int kMaxRate = 384000;

    SoundStream();
    ~SoundStream();
    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;

    // Opens and checks path (closing any file open before). false: error()
    // says why.
    bool open(const char *path);
    // Writes up to max samples at 20000 Hz to out and returns how many: at
    // least 1 while sound remains, 0 at the end, -1 on failure (error()).
    long read(int16_t *out, std::size_t max);
    void close();

    // Why open or read failed: one line, without the file name.
    const std::string &error() const { return error_; }
    // The open file's sample rate, channel count and frames (samples per
    // channel) as counted when it was checked.
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int64_t frames() const { return frames_; }

    // read() in the shape of the memory driver's pull function; ctx is the stream.
    static long pull(void *ctx, int16_t *out, std::size_t max);

private:
    bool fail(const std::string &why);
    std::size_t read_mono();  // next chunk of the file, downmixed into mono_
    bool refill();            // next samples into ready_; false at the end or on failure

    SNDFILE *file_ = nullptr;
    SRC_STATE *resampler_ = nullptr;  // none when the file is at 20000 Hz already
    int rate_ = 0;
    int channels_ = 0;
    int64_t frames_ = 0;
    int64_t frames_read_ = 0;  // frames decoded by this reading of the file
    int64_t served_ = 0;       // samples handed out
    bool input_done_ = false;  // the file has been read to its end
    bool failed_ = false;
    std::string error_;

    std::vector<float> interleaved_;  // one read of the file, all channels
    std::vector<float> mono_;         // the same, downmixed
    std::size_t mono_used_ = 0, mono_len_ = 0;
    std::vector<float> resampled_;    // one resampler output
    std::vector<int16_t> ready_;      // samples not yet handed out
    std::size_t ready_used_ = 0, ready_len_ = 0;
};
