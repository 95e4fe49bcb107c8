// Seeded random-mutation test of the recognise tool's sound-file reader.
//
// Sound files of many formats are damaged at random (bits flipped, header
// fields set to extremes, bytes cut, repeated or appended) and handed to the
// reader, and what it accepts is played through the memory driver into a
// recogniser. Whatever the damage: no crash (the sanitizer build checks
// memory errors and undefined behaviour), either a refusal with a one-line
// reason or samples, never more samples than the file's frames make at
// 20000 Hz, an end in a bounded number of reads, and heap use that stays
// within a fixed budget.
//
// Runs for TARKABAB_FUZZ_SECONDS (default 3) from seed TARKABAB_FUZZ_SEED
// (default fixed); a case that breaks a property is saved in the working
// folder as fuzz-failure-SEED-CASE.bin.
#include "sound_stream.h"

#include "memdrv.h"
#include "rec.h"
#include "sound_files.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// Heap accounting. The sanitizers own malloc, so there the allocator's own
// figure is sampled, and the address sanitizer refuses any single
// allocation above the budget. Elsewhere malloc and its family are wrapped
// to record the peak.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options() { return "max_allocation_size_mb=64"; }
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
namespace heap {
long long now() { return static_cast<long long>(__sanitizer_get_current_allocated_bytes()); }
long long peak_since_reset = 0;
void reset() { peak_since_reset = now(); }
long long peak() { return std::max(peak_since_reset, now()); }
void sample() { peak_since_reset = std::max(peak_since_reset, now()); }
}  // namespace heap
#else
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}
namespace heap {
std::atomic<long long> live{0}, top{0};
void *note(void *p) {
    if (p) {
        const long long n = live += static_cast<long long>(malloc_usable_size(p));
        long long t = top.load();
        while (n > t && !top.compare_exchange_weak(t, n)) {
        }
    }
    return p;
}
void unnote(void *p) {
    if (p) live -= static_cast<long long>(malloc_usable_size(p));
}
long long now() { return live.load(); }
void reset() { top = live.load(); }
long long peak() { return top.load(); }
void sample() {}
}  // namespace heap
extern "C" {
void *malloc(size_t n) { return heap::note(__libc_malloc(n)); }
void *calloc(size_t n, size_t size) { return heap::note(__libc_calloc(n, size)); }
void *realloc(void *p, size_t n) {
    heap::unnote(p);
    void *q = __libc_realloc(p, n);
    if (!q && p && n) heap::note(p);  // failed: the old block stays
    return heap::note(q);
}
void free(void *p) {
    heap::unnote(p);
    __libc_free(p);
}
void *memalign(size_t align, size_t n) { return heap::note(__libc_memalign(align, n)); }
void *aligned_alloc(size_t align, size_t n) { return heap::note(__libc_memalign(align, n)); }
int posix_memalign(void **out, size_t align, size_t n) {
    void *p = heap::note(__libc_memalign(align, n));
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace {

using soundfiles::TempDir;

// Heap a case may use beyond what was in use before it: the reader's fixed
// buffers, the converter and libsndfile's decoders come to about 2 MB.
constexpr long long kHeapBudget = 32ll << 20;
// Reads of one 2560-sample block that any accepted seed or mutant may take:
// far more than the largest file here (about 100 KB) can make.
constexpr long kMaxReads = 20000;

struct Seed {
    const char *name;
    int format;
    int rate;
    int channels;
};

const Seed kSeeds[] = {
    {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 20000, 1},
    {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1},
    {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000, 1},
    {"ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 22050, 2},
    {"msadpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 11025, 1},
    {"gsm.wav", SF_FORMAT_WAV | SF_FORMAT_GSM610, 8000, 1},
    {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 16000, 3},
    {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16000, 1},
    {"pcm16.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 22050, 1},
    {"alaw.caf", SF_FORMAT_CAF | SF_FORMAT_ALAW, 8000, 1},
    {"pcm16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 32000, 2},
    {"pcm16.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 20000, 1},
    {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1},
    {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1},
    {"opus.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1},
    {"pcm16.nist", SF_FORMAT_NIST | SF_FORMAT_PCM_16, 16000, 1},
    {"pcm16.voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 22050, 1},
    {"pcm16.ircam", SF_FORMAT_IRCAM | SF_FORMAT_PCM_16, 44100, 1},
};

// Values that header fields (rates, sizes, counts) are most likely to
// mishandle.
const uint32_t kInteresting[] = {0,          1,          2,          50,         255,        256,       3999,
                                 4000,       20000,      384000,     384001,     65535,      65536,     0x7fff,
                                 0x8000,     0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffe, 1u << 30, 1024};

class Mutator {
public:
    explicit Mutator(uint32_t seed) : rng_(seed) {}

    // One to eight random damages; what was done, for the failure message.
    std::string damage(std::vector<unsigned char> &b) {
        std::string what;
        const int count = pick(1, 8);
        for (int i = 0; i < count; ++i) what += damage_once(b) + " ";
        return what;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Positions near the start, where the headers are, half of the time.
    size_t where(size_t size) {
        if (size == 0) return 0;
        const size_t limit = pick(0, 1) ? std::min<size_t>(size, 128) : size;
        return static_cast<size_t>(pick(0, static_cast<int>(limit) - 1));
    }
    std::string damage_once(std::vector<unsigned char> &b) {
        const size_t at = where(b.size());
        switch (pick(0, 6)) {
        case 0:
            if (!b.empty()) b[at] ^= static_cast<unsigned char>(1u << pick(0, 7));
            return "flip@" + std::to_string(at);
        case 1: {
            const uint32_t v = kInteresting[pick(0, std::size(kInteresting) - 1)];
            const bool big_endian = pick(0, 1);
            for (int i = 0; i < 4 && at + i < b.size(); ++i)
                b[at + i] = static_cast<unsigned char>(v >> (8 * (big_endian ? 3 - i : i)));
            return "set32@" + std::to_string(at) + "=" + std::to_string(v);
        }
        case 2:
            if (!b.empty()) b[at] = static_cast<unsigned char>(pick(0, 255));
            return "byte@" + std::to_string(at);
        case 3:
            b.resize(at);
            return "cut@" + std::to_string(at);
        case 4: {
            const int n = pick(1, 4096);
            for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(pick(0, 255)));
            return "append" + std::to_string(n);
        }
        case 5: {
            const size_t n = std::min(b.size() - at, static_cast<size_t>(pick(1, 512)));
            const std::vector<unsigned char> piece(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
            b.insert(b.begin() + static_cast<long>(where(b.size())), piece.begin(), piece.end());
            return "repeat@" + std::to_string(at) + "+" + std::to_string(n);
        }
        default: {
            const size_t n = std::min(b.size() - at, static_cast<size_t>(pick(1, 512)));
            b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
            return "erase@" + std::to_string(at) + "+" + std::to_string(n);
        }
        }
    }
    std::mt19937 rng_;
};

double env_number(const char *name, double fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

// Plays an open stream into a recogniser until the stream ends; the last
// result of rec_listen, or +1000 when listening did not end.
int listen_to(SoundStream &s) {
    memdrv_set_pull(SoundStream::pull, &s);
    const int inst = rec_init(MEMDRV_DRIVER, "");
    if (inst < 0) return inst;
    rec_start(inst, 0);
    int rc = 0;
    for (long words = 0; words < kMaxReads; ++words) {
        rc = rec_listen(inst);
        heap::sample();
        if (rc < 0 && rc != -2) break;
    }
    rec_stop(inst);
    rec_free(inst);
    return rc < 0 && rc != -2 ? rc : 1000;
}

TEST(SoundStreamFuzz, DamagedFilesAreRefusedOrReadWithinBounds) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::vector<std::vector<unsigned char>> seeds;
    std::vector<std::string> names;
    for (const Seed &s : kSeeds) {
        const std::string path = dir.file(s.name);
        // About a quarter of a second, in whole pairs of GSM blocks (an odd
        // number leaves a WAV data chunk of odd length, which libsndfile
        // itself then calls truncated). A few formats depend on how
        // libsndfile was built (MP3, Opus).
        const int frames = (s.rate / 4 + 639) / 640 * 640;
        if (!soundfiles::write(path, s.format, s.rate, s.channels, frames)) continue;
        seeds.push_back(soundfiles::slurp(path));
        names.emplace_back(s.name);
    }
    ASSERT_GE(seeds.size(), 12u) << "libsndfile writes too few of the seed formats";

    const auto seed = static_cast<uint32_t>(env_number("TARKABAB_FUZZ_SEED", 20251213));
    const double seconds = env_number("TARKABAB_FUZZ_SECONDS", 3);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    Mutator mutate(seed);
    const std::string path = dir.file("case");
    SoundStream s;
    std::vector<int16_t> buf(FE_BLOCK_SAMPLES);
    long cases = 0, accepted = 0, listened = 0;
    int failures = 0;
    for (; (cases < static_cast<long>(seeds.size()) || std::chrono::steady_clock::now() < deadline) && failures < 5;
         ++cases) {
        // The seeds themselves first, then damaged copies in turn.
        const size_t which = static_cast<size_t>(cases) % seeds.size();
        std::vector<unsigned char> bytes = seeds[which];
        const std::string what = cases < static_cast<long>(seeds.size()) ? "none" : mutate.damage(bytes);
        soundfiles::spill(path, bytes);

        std::vector<std::string> broken;
        const long long before = heap::now();
        heap::reset();
        if (!s.open(path.c_str())) {
            if (s.error().empty() || s.error().find('\n') != std::string::npos)
                broken.push_back("refused without a one-line reason: '" + s.error() + "'");
            if (cases < static_cast<long>(seeds.size())) broken.push_back("an undamaged seed was refused: " + s.error());
        } else {
            ++accepted;
            heap::sample();
            // The converter's own allowance: the whole file's length at
            // 20000 Hz, plus 16.
            const double bound = std::ceil(static_cast<double>(s.frames()) * FE_SAMPLE_RATE / s.rate()) + 16;
            double total = 0;
            long n = 0, reads = 0;
            while (reads < kMaxReads && (n = s.read(buf.data(), buf.size())) > 0) {
                total += static_cast<double>(n);
                ++reads;
                heap::sample();
            }
            if (reads == kMaxReads) broken.push_back("the stream did not end");
            if (n < 0 && s.error().empty()) broken.push_back("a failed read without a reason");
            if (total > bound)
                broken.push_back("served " + std::to_string(total) + " samples, more than " + std::to_string(bound));
            // Through the recogniser, as the tool plays it: it ends when the
            // stream does (-4), or on the stream's failure (-6).
            if (accepted <= static_cast<long>(seeds.size()) || accepted % 8 == 0) {
                ++listened;
                if (!s.open(path.c_str())) {
                    broken.push_back("refused the second time: " + s.error());
                } else {
                    const int rc = listen_to(s);
                    if (rc != (n < 0 ? -6 : -4))
                        broken.push_back("rec_listen ended with " + std::to_string(rc) + " (stream ended " +
                                         std::to_string(n) + ")");
                }
            }
        }
        s.close();
        const long long used = heap::peak() - before;
        if (used > kHeapBudget) broken.push_back("heap peak " + std::to_string(used >> 20) + " MB above the start");
        if (!broken.empty()) {
            ++failures;
            const std::string keep = "fuzz-failure-" + std::to_string(seed) + "-" + std::to_string(cases) + ".bin";
            soundfiles::spill(keep, bytes);
            std::string all;
            for (const std::string &b : broken) all += "\n  " + b;
            ADD_FAILURE() << "seed " << names[which] << ", damage " << what << "(saved as " << keep << ")" << all;
        }
    }
    std::printf("%ld cases from seed %u in %.0f s: %ld read, %ld of them through the recogniser\n", cases, seed,
                seconds, accepted, listened);
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, cases) << "no damage was ever refused: the mutations do nothing";
}

}  // namespace
