// tarkabab-recognise — runs the game's recogniser over sound files.
//
// Each file is read with libsndfile, downmixed to mono, resampled to
// 20000 Hz (libsamplerate, best quality) and played through the memory
// driver into a recogniser instance, exactly as the game listens to the
// microphone.
#include "ep.h"
#include "memdrv.h"
#include "nn.h"
#include "rec.h"
#include "rec_probe.h"
#include "sound_file.h"
#include "words.h"

#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char *kProg = "tarkabab-recognise";
// Converts frame indexes to seconds (FE_FRAME_LEN samples per frame at FE_SAMPLE_RATE): frame 100
// starts at 1.28 s.
constexpr double kFrameSeconds = static_cast<double>(FE_FRAME_LEN) / FE_SAMPLE_RATE;  // 12.8 ms
// Used both for a wrong command line and for any file that failed.
constexpr int kExitFailed = 2;

// --help prints this to stdout; the no-files message prints it to stderr.
const char kUsage[] =
    "usage: tarkabab-recognise [--json] [--snr DB] [--scores | --features] [--nets DIR] FILE...\n"
    "\n"
    "Runs Tarkabab's speech recogniser over sound files, the way the game\n"
    "listens to the microphone. Any format libsndfile reads (WAV, FLAC, OGG, ...),\n"
    "any sample rate and channel count: the sound is downmixed to mono and\n"
    "resampled to 20000 Hz first. One second of silence is added after the end\n"
    "of each file so that a word running to the end is still closed.\n"
    "\n"
    "Output, one line per recognised utterance (tab-separated):\n"
    "  FILE  START  END  CLASS  WORD\n"
    "    START, END  seconds from the start of the file, three decimals: the\n"
    "                beginning of the word's first 12.8 ms frame and the end of\n"
    "                its last frame\n"
    "    CLASS       the recogniser's class 0..20, or -2 for an utterance longer\n"
    "                than the recogniser's 5-second frame ring\n"
    "    WORD        the class's word (piros, fehér, ... segítség), \"-\" for\n"
    "                class 0 (heard but not recognised) and for -2\n"
    "\n"
    "Options:\n"
    "  --json       one JSON object per line instead, with the fields\n"
    "               file, start, end, class, word (with --features: file, frame,\n"
    "               time, energy, peak, record, offset, speech)\n"
    "  --snr DB     SNR threshold in dB, the game's sensitivity, 0 < DB <= 70\n"
    "               (default 30): the loudest band of the last half second must\n"
    "               be at most DB decibels below full scale to count as speech\n"
    "  --scores     add the word network's 21 outputs (class 0..20) to every\n"
    "               utterance line (JSON: \"scores\"); a class is accepted only\n"
    "               when its output is the only positive one, so these show how\n"
    "               close a rejected word came\n"
    "  --features   instead of words, one line per 12.8 ms frame: file, frame\n"
    "               index, time (s), frame energy (sum of squares), frame peak,\n"
    "               the 21 record values (2..16 are the scaled features: 0.5 =\n"
    "               0 dB reference, 1.0 per 70 dB), the level offset and the\n"
    "               speech decision (0/1)\n"
    "  --nets DIR   use DIR/net0.f32 and DIR/net1.f32 (network images as\n"
    "               make train writes them) instead of the built-in networks\n"
    "  --help       this text\n"
    "\n"
    "Speech that the sensitivity kept out gets a note on stderr saying how\n"
    "quiet it was; a higher --snr hears it.\n"
    "\n"
    "A file that cannot be used (missing, unreadable, empty, truncated, not\n"
    "sound) gets one line on stderr; the other files are still processed.\n"
    "Exit status: 0 when every file was processed, 2 when any failed or the\n"
    "command line was wrong.\n";

// snr_set records whether --snr was given, so without it the recogniser keeps its own setting. A
// repeated --snr or --nets keeps the last value.
struct Options {
    bool json = false;
    bool features = false;
    bool scores = false;
    bool snr_set = false;
    const char *nets = nullptr;
    float snr = REC_SNR_DEFAULT;
};

// Reasons go to stderr as "prog: file: reason", one line per failed file.
void fail(const char *file, const std::string &reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kProg, file, reason.c_str());
}

// JSON string literal for s (bytes above 0x7f pass through: names are UTF-8).
std::string json_string(const char *s) {
    std::string out = "\"";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", *p);
            out += buf;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

// Reaches watch_frame through the frame hook, one per file. frames_in_file is the sample count
// rounded up to whole frames: with 256-sample frames, 300 samples give 2.
struct FeatureCtx {
    const char *file;
    const Options *opt;
    size_t frames_in_file;
    float gate;              // the level gate's largest offset, snr / 70
    int gated_frames = 0;    // frames network 0 took for speech that the gate refused
    float gated_loudest = REC_LEVEL_FLOOR;  // their loudest band (scaled)
};

// Watches every frame: counts speech the level gate kept out and, with
// --features, prints the frame.
void watch_frame(void *ctx, const RecFrameInfo *f) {
    FeatureCtx &c = *static_cast<FeatureCtx *>(ctx);
    // Frames with a negative index or past the file's last frame, such as the silence after its
    // end, are neither counted nor printed.
    if (f->frame < 0 || static_cast<size_t>(f->frame) >= c.frames_in_file) return;
    // Network 0 heard speech (class 1), but the offset is above the gate, so the gate refused the
    // frame. The frame's loudest band is REC_WINDOW_CEIL - offset, and the largest seen is kept
    // for the note.
    if (f->net_class == 1 && f->offset > c.gate) {
        ++c.gated_frames;
        c.gated_loudest = std::max(c.gated_loudest, REC_WINDOW_CEIL - f->offset);
    }
    // Without --features the hook only counts. With it, every frame in the file becomes one line,
    // as JSON or tab-separated.
    if (!c.opt->features) return;
    const double t = f->frame * kFrameSeconds;
    if (c.opt->json) {
        std::printf("{\"file\":%s,\"frame\":%lld,\"time\":%.4f,\"energy\":%.9g,\"peak\":%.9g,\"record\":[",
                    json_string(c.file).c_str(), static_cast<long long>(f->frame), t, f->energy, f->peak);
        for (int i = 0; i < FE_RECORD_VALUES; ++i) std::printf(i ? ",%.9g" : "%.9g", f->record[i]);
        std::printf("],\"offset\":%.9g,\"speech\":%d}\n", f->offset, f->speech);
    } else {
        std::printf("%s\t%lld\t%.4f\t%.9g\t%.9g", c.file, static_cast<long long>(f->frame), t, f->energy, f->peak);
        for (int i = 0; i < FE_RECORD_VALUES; ++i) std::printf("\t%.9g", f->record[i]);
        std::printf("\t%.9g\t%d\n", f->offset, f->speech);
    }
}

void print_word(const char *file, const Options &opt, int64_t first, int64_t last, int cls) {
    // A negative first frame is clamped to 0, and the end is the end of the last frame: frames 10
    // to 19 give 0.128 to 0.256 s.
    const double start = (first < 0 ? 0 : first) * kFrameSeconds;
    const double end = (last + 1) * kFrameSeconds;
    // Only classes 1 to kClassCount - 1 have words; class 0 and -2 print "-".
    const char *word = cls >= 1 && cls < kClassCount ? kClassWords[cls] : "-";
    // An utterance too long for the ring (-2) never reached the word network.
    int count = 0;
    // Scores are network 1's last outputs, read right after rec_listen returned this word. A null
    // pointer leaves count 0, so JSON prints an empty list and the text line gets no extra fields.
    const float *scores = opt.scores && cls >= 0 ? nn_last_outputs(1, &count) : nullptr;
    if (!scores) count = 0;
    if (opt.json) {
        std::printf("{\"file\":%s,\"start\":%.3f,\"end\":%.3f,\"class\":%d,\"word\":%s",
                    json_string(file).c_str(), start, end, cls, json_string(word).c_str());
        if (opt.scores) {
            std::printf(",\"scores\":[");
            for (int i = 0; i < count; ++i) std::printf(i ? ",%.6f" : "%.6f", scores[i]);
            std::printf("]");
        }
        std::printf("}\n");
    } else {
        std::printf("%s\t%.3f\t%.3f\t%d\t%s", file, start, end, cls, word);
        for (int i = 0; i < count; ++i) std::printf("\t%.6f", scores[i]);
        std::printf("\n");
    }
}

// Speech kept out by the level gate is the commonest reason for "no words":
// a recording quieter than the sensitivity expects. Says so on stderr.
void warn_too_quiet(const FeatureCtx &c, float snr) {
    // Converts the scaled level back to dB below full scale. With --snr 30 the gate is 30/70, and
    // a refused frame at offset 0.5 has its loudest band at -35 dB, short of the -30 dB needed.
    const float loudest_db = (c.gated_loudest - REC_WINDOW_CEIL) * REC_SNR_MAX;
    std::fprintf(stderr,
                 "%s: %s: note: %.2f s of speech was too quiet for the sensitivity and ignored "
                 "(its loudest band reaches %.1f dB; --snr %g needs %.0f dB or louder); "
                 "a higher --snr, like the game's Up arrow, hears it\n",
                 kProg, c.file, c.gated_frames * kFrameSeconds, loudest_db, snr, -snr);
}

// Runs one file's samples through a recogniser instance.
bool recognise(const char *file, const std::vector<int16_t> &samples, const Options &opt, std::string &why) {
    // The memory driver reads from this vector, so samples must stay unchanged until rec_free; on
    // a failed start the source is cleared.
    memdrv_set_source(samples.data(), samples.size());
    const int inst = rec_init(MEMDRV_DRIVER, "");
    if (inst < 0) {
        memdrv_set_source(nullptr, 0);
        return why = "recogniser failed to start (code " + std::to_string(inst) + ")", false;
    }
    if (opt.snr_set) rec_set_snr(inst, opt.snr);
    // The gate is taken from rec_get_snr after any rec_set_snr, so it matches the sensitivity the
    // instance actually uses.
    FeatureCtx ctx{file, &opt, (samples.size() + FE_FRAME_LEN - 1) / FE_FRAME_LEN, rec_get_snr(inst) / REC_SNR_MAX};
    // Installed before rec_start so the first frames are seen, and removed before ctx goes out of
    // scope.
    rec_set_frame_hook(watch_frame, &ctx);
    bool ok = rec_start(inst, 0) == 0;
    int rc = 0;
    // rec_listen returns a class for each utterance. -2 (too long) is still reported, any other
    // negative ends the loop, and only -4 counts as a normal end of the sound.
    while (ok) {
        rc = rec_listen(inst);
        if (rc < 0 && rc != -2) break;
        int64_t first = 0, last = 0;
        // A word is printed only when rec_word_frames gives its span; with --features no words are
        // printed.
        if (!opt.features && rec_word_frames(inst, &first, &last) == 0) print_word(file, opt, first, last, rc);
    }
    rec_set_frame_hook(nullptr, nullptr);
    // The note is given only when the refused frames reach rec_params.startFrames.
    if (ctx.gated_frames >= rec_params.startFrames) warn_too_quiet(ctx, rec_get_snr(inst));
    rec_stop(inst);
    rec_free(inst);
    if (!ok) return why = "recogniser failed to start capture", false;
    if (rc != -4) return why = "recogniser stopped with code " + std::to_string(rc), false;
    return true;
}

// Installs DIR/net0.f32 and DIR/net1.f32 in place of the built-in images.
bool install_networks(const char *dir, std::string &why) {
    // Reads each file whole as native floats and drops any trailing partial float. If net1 fails,
    // net0 stays installed and main exits.
    for (int k = 0; k < 2; ++k) {
        const std::string path = std::string(dir) + "/net" + std::to_string(k) + ".f32";
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f) return why = path + ": " + std::strerror(errno), false;
        std::vector<float> image;
        float v;
        while (std::fread(&v, sizeof v, 1, f) == 1) image.push_back(v);
        std::fclose(f);
        if (image.empty()) return why = path + ": empty", false;
        const int rc = nn_install_image(k, image.data(), image.size());
        if (rc != 0) return why = path + ": not a network image for network " + std::to_string(k) + " (code " +
                                  std::to_string(rc) + ")", false;
    }
    return true;
}

// Clearing errno keeps a stale value from refusing a good number. Refused: empty text, trailing
// characters ("30dB"), NaN (which fails the range test), 0 and anything above REC_SNR_MAX; "70" is
// accepted.
bool parse_snr(const char *text, Options &opt) {
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno || end == text || *end != '\0' || !(v > 0.0 && v <= REC_SNR_MAX)) {
        std::fprintf(stderr, "%s: --snr wants a number of decibels above 0 and at most 70, not '%s'\n", kProg,
                     text);
        return false;
    }
    opt.snr = static_cast<float>(v);
    opt.snr_set = true;
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Options opt;
    std::vector<const char *> files;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Any argument after "--", not starting with '-', or a lone "-" is a file name, and
        // options and files may be mixed.
        if (options_done || a[0] != '-' || a[1] == '\0') {
            files.push_back(a);
        } else if (!std::strcmp(a, "--")) {
            options_done = true;
        } else if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(a, "--json")) {
            opt.json = true;
        } else if (!std::strcmp(a, "--features")) {
            opt.features = true;
        } else if (!std::strcmp(a, "--scores")) {
            opt.scores = true;
        } else if (!std::strcmp(a, "--nets") || !std::strncmp(a, "--nets=", 7)) {
            // a[6] is '=' only for the --nets=DIR form; for plain --nets it is the terminating
            // NUL.
            if (a[6] == '=') {
                opt.nets = a + 7;
            } else if (i + 1 < argc) {
                opt.nets = argv[++i];
            } else {
                std::fprintf(stderr, "%s: --nets needs a directory\n", kProg);
                return kExitFailed;
            }
        } else if (!std::strcmp(a, "--snr")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: --snr needs a value in dB (0 < DB <= 70)\n", kProg);
                return kExitFailed;
            }
            if (!parse_snr(argv[++i], opt)) return kExitFailed;
        } else if (!std::strncmp(a, "--snr=", 6)) {
            if (!parse_snr(a + 6, opt)) return kExitFailed;
        } else {
            std::fprintf(stderr, "%s: unknown option '%s' (see --help)\n", kProg, a);
            return kExitFailed;
        }
    }
    if (opt.scores && opt.features) {
        std::fprintf(stderr, "%s: --scores and --features do not go together (--features prints frames, not words)\n",
                     kProg);
        return kExitFailed;
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s: no files given\n%s", kProg, kUsage);
        return kExitFailed;
    }

    std::string why;
    // Networks are installed once, before the first file, and serve every file.
    if (opt.nets && !install_networks(opt.nets, why)) {
        std::fprintf(stderr, "%s: --nets: %s\n", kProg, why.c_str());
        return kExitFailed;
    }
    bool all_ok = true;
    // Reused for every file; sound_file_load clears it first.
    std::vector<int16_t> samples;
    for (const char *file : files) {
        why.clear();
        if (!sound_file_load(file, samples, why) || !recognise(file, samples, opt, why)) {
            // stdout is flushed before the reason goes to stderr, so lines already printed for
            // this file come first when both streams share a destination.
            std::fflush(stdout);
            fail(file, why);
            all_ok = false;
        }
    }
    std::fflush(stdout);
    if (opt.nets)
        for (int k = 0; k < 2; ++k) nn_install_image(k, nullptr, 0);
    return all_ok ? 0 : kExitFailed;
}
