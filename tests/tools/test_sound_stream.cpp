// The recognise tool's sound-file reader: the samples it hands out a piece
// at a time must be those of converting the whole file at once, and the
// files it refuses are refused at open, each with its reason.
#include "sound_stream.h"

#include "sound_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using soundfiles::TempDir;

// Everything the stream hands out, in reads of the given sizes in turn.
std::vector<int16_t> read_all(SoundStream &s, const std::vector<size_t> &sizes, long *last = nullptr) {
    std::vector<int16_t> out;
    // The buffer is sized for the largest read in the cycle, so every requested size fits in it.
    std::vector<int16_t> buf(*std::max_element(sizes.begin(), sizes.end()));
    long n;
    // Read sizes repeat in turn, for example 1, 997, 2560, 1, 997, and so on. The loop stops on
    // the first read that returns 0 or less, and that value stays in n.
    for (size_t turn = 0; (n = s.read(buf.data(), sizes[turn % sizes.size()])) > 0; ++turn)
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    // The final return lets a caller tell a clean end (0) from a failure (-1).
    if (last) *last = n;
    return out;
}

// Index of the first difference, or -1.
long first_difference(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
    const auto m = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // The result is -1 only when both vectors end together with no differing element. If a is a
    // strict prefix of b, the result is a.size().
    return m.first == a.end() && m.second == b.end() ? -1 : static_cast<long>(m.first - a.begin());
}

// format holds libsndfile SF_FORMAT_* container and encoding bits. seconds times rate gives the
// frame count written.
struct Case {
    const char *name;
    int format;
    int rate;
    int channels;
    double seconds;
};

// The rates run from 4000 to 384000 Hz, the same bounds the open-time rate check enforces below.
const Case kCases[] = {
    {"wav16-20000-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20000, 1, 4.0},  // more than one 65536-sample read
    {"wav16-20000-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20000, 2, 3.0},
    {"float-44100-stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 3.0},
    {"wav16-8000-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 3.0},
    {"wav24-48000-6ch", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 6, 2.0},
    {"wav16-4000-lowest", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4000, 1, 2.0},
    {"wav16-384000-highest", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 384000, 1, 0.4},
    {"wav16-96000-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 1, 1.0},
    {"flac-16000-mono", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1, 5.0},
    {"ogg-22050-stereo", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 2, 3.0},
    {"aiff-11025-mono", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 11025, 1, 2.0},
};

TEST(SoundStream, HandsOutWhatConvertingTheWholeFileGivesWhateverThePieces) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    // One stream is reused for every case and every read pattern, so each open must discard the
    // previous file's state.
    SoundStream s;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // For example, 3.0 s at 22050 Hz gives 66150 frames.
        const auto frames = static_cast<int64_t>(c.seconds * c.rate);
        ASSERT_TRUE(soundfiles::write(path, c.format, c.rate, c.channels, frames));
        const std::vector<int16_t> expected = soundfiles::whole_file_samples(path);
        ASSERT_GT(expected.size(), 0u);
        // There are three read patterns: a fixed 2560, an odd-sized cycle, and a single read of 1
        // << 20 samples that is larger than any of these files.
        for (const std::vector<size_t> &sizes :
             {std::vector<size_t>{2560}, {1, 997, 2560}, {size_t{1} << 20}}) {
            ASSERT_TRUE(s.open(path.c_str())) << s.error();
            EXPECT_EQ(s.rate(), c.rate);
            EXPECT_EQ(s.channels(), c.channels);
            // The frame count is checked for every format except Ogg Vorbis.
            if ((c.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG) {
                EXPECT_EQ(s.frames(), frames);
            }
            long last = 1;
            const std::vector<int16_t> got = read_all(s, sizes, &last);
            // A final return of 0 means the reads ran to the end. A -1 would mean a failure, whose
            // reason is in error().
            EXPECT_EQ(last, 0) << s.error();
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_EQ(first_difference(got, expected), -1) << "reads of " << sizes.front() << " samples first";
            // A null buffer is passed here; only the return value at the end is checked.
            EXPECT_EQ(s.read(nullptr, 10), 0) << "the end stays the end";
        }
    }
}

TEST(SoundStream, ANewFileStartsAfresh) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string a = dir.file("a.wav"), b = dir.file("b.wav");
    ASSERT_TRUE(soundfiles::write(a, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 50000, 1));
    ASSERT_TRUE(soundfiles::write(b, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 30000, 2));
    SoundStream s;
    ASSERT_TRUE(s.open(a.c_str()));
    // With the file in stereo, 5000 samples are 2500 frames.
    int16_t some[5000];
    ASSERT_EQ(s.read(some, 5000), 5000);
    ASSERT_TRUE(s.open(b.c_str())) << "halfway through the first";
    EXPECT_EQ(first_difference(read_all(s, {2560}), soundfiles::whole_file_samples(b)), -1);
    s.close();
    // After close, read returns -1 rather than 0, so "nothing open" is kept apart from "at the
    // end".
    EXPECT_EQ(s.read(some, 10), -1) << "nothing open";
}

// Writes a 20000 Hz WAV and then makes its header claim another rate.
void write_with_claimed_rate(const std::string &path, uint32_t rate) {
    // The file has 20000 mono 16-bit frames, one second of sound at 20000 Hz.
    ASSERT_TRUE(soundfiles::write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20000, 1, 20000));
    std::vector<unsigned char> bytes = soundfiles::slurp(path);
    // The canonical WAV header is 44 bytes; the check requires sample data after it.
    ASSERT_GT(bytes.size(), 44u);
    // The loop writes the value little-endian, byte by byte. Offset 24 is the sample rate, and
    // offset 28 is the byte rate, which is rate times 2 for mono 16-bit.
    for (int i = 0; i < 4; ++i) {
        bytes[24 + i] = static_cast<unsigned char>(rate >> (8 * i));            // sample rate
        bytes[28 + i] = static_cast<unsigned char>((rate * 2u) >> (8 * i));      // bytes per second
    }
    soundfiles::spill(path, bytes);
}

TEST(SoundStream, RefusesSampleRatesOutsideTheRangeAtOpen) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    SoundStream s;
    // These are values just outside each bound plus far-off extremes. Each must fail at open, not
    // at read.
    for (const uint32_t rate : {1u, 50u, 3999u, 384001u, 2147483647u}) {
        const std::string path = dir.file("r" + std::to_string(rate) + ".wav");
        write_with_claimed_rate(path, rate);
        EXPECT_FALSE(s.open(path.c_str()));
        EXPECT_EQ(s.error(), "sample rate " + std::to_string(rate) + " Hz is outside the 4000 to 384000 Hz this tool reads");
        EXPECT_EQ(s.read(nullptr, 10), -1);
    }
    // Both bounds themselves are accepted.
    for (const uint32_t rate : {4000u, 384000u}) {
        const std::string path = dir.file("r" + std::to_string(rate) + ".wav");
        write_with_claimed_rate(path, rate);
        ASSERT_TRUE(s.open(path.c_str())) << rate << ": " << s.error();
        const size_t n = read_all(s, {2560}).size();
        // The expected count is 20000 input samples times 20000 over the claimed rate. At 4000 Hz
        // that gives 100000; at 384000 Hz it gives about 1042, within 2 either way.
        EXPECT_NEAR(static_cast<double>(n), 20000.0 * 20000 / rate, 2) << rate;
    }
}

TEST(SoundStream, RefusesUnusableFilesAtOpenWithTheirReason) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string good = dir.file("good.wav"), flac = dir.file("good.flac");
    ASSERT_TRUE(soundfiles::write(good, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20000, 1, 30000));
    ASSERT_TRUE(soundfiles::write(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1, 80000));
    const std::vector<unsigned char> wav_bytes = soundfiles::slurp(good), flac_bytes = soundfiles::slurp(flac);
    // cut writes only the first keep bytes of bytes under the given name.
    auto cut = [&](const std::string &name, const std::vector<unsigned char> &bytes, size_t keep) {
        soundfiles::spill(dir.file(name), std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<long>(keep)));
    };
    // 20000 bytes minus the 44-byte header leaves 19956 bytes, which is 9978 16-bit samples, the
    // count in the expected reason.
    cut("short.wav", wav_bytes, 20000);
    // Only the header is kept, so the file announces sound but holds none.
    cut("header-only.wav", wav_bytes, 44);
    cut("short.flac", flac_bytes, flac_bytes.size() / 3);
    cut("empty.wav", wav_bytes, 0);
    soundfiles::spill(dir.file("text.wav"), {'n', 'o', 't', ' ', 's', 'o', 'u', 'n', 'd', '\n'});
    // A directory is given a sound-file name to check the open-time refusal.
    mkdir(dir.file("folder.wav").c_str(), 0700);

    // Each reason is a prefix of the expected error. Entries ending in "(" or "; " leave the rest
    // of the message unchecked.
    const struct {
        const char *name, *reason;
    } refused[] = {
        {"missing.wav", "No such file or directory"},
        {"folder.wav", "is a directory"},
        {"empty.wav", "empty file"},
        {"text.wav", "not a sound file libsndfile can read ("},
        {"short.wav", "truncated (the header announces more sound than the file holds; 9978 samples readable)"},
        {"header-only.wav", "no samples (empty sound file)"},
        {"short.flac", "truncated (the header announces more sound than the file holds; "},
    };
    SoundStream s;
    for (const auto &r : refused) {
        EXPECT_FALSE(s.open(dir.file(r.name).c_str())) << r.name;
        // compare at position 0 with the prefix length checks only the beginning of error().
        EXPECT_EQ(s.error().compare(0, std::strlen(r.reason), r.reason), 0) << r.name << ": " << s.error();
        // Every reason must fit on one line.
        EXPECT_EQ(s.error().find('\n'), std::string::npos);
        // A refused open leaves nothing open, so read returns -1.
        EXPECT_EQ(s.read(nullptr, 10), -1) << r.name;
    }
}

TEST(SoundStream, ASoundTooShortToResampleFailsOnReading) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir.file("one.wav");
    // The file holds a single frame of sound.
    ASSERT_TRUE(soundfiles::write(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1));
    ASSERT_TRUE(soundfiles::whole_file_samples(path).empty()) << "the converter makes nothing of one sample";
    SoundStream s;
    ASSERT_TRUE(s.open(path.c_str())) << s.error();
    int16_t buf[2560];
    // Here open succeeds, and the failure only shows on the first read: -1, with the reason in
    // error().
    EXPECT_EQ(s.read(buf, 2560), -1);
    EXPECT_EQ(s.error(), "too short to resample");
}

}  // namespace
