// tarkabab-tune — tunes the word network to one voice from labelled takes.
//
// Reads a list of takes (sound file and class), cuts every take with the
// game's own recogniser at one sensitivity that lets them through, tunes
// network 1 on them (speech/adapt.h) and writes a network folder that
// `tarkabab-recognise --nets DIR` runs: DIR/net0.f32 (the built-in speech
// detector) and DIR/net1.f32 (the tuned word network).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "adapt.h"
#include "ep.h"
#include "replay_resource.h"
#include "resources.h"
#include "sound_file.h"

namespace {

// Prefix of every message written to stderr.
constexpr const char *kProg = "tarkabab-tune";
constexpr int kExitFailed = 1;    // the tuning or the output failed
constexpr int kExitUnusable = 2;  // the command line or the input cannot be used

const char kUsage[] =
    "usage: tarkabab-tune --out DIR [--snr DB] LABELS\n"
    "\n"
    "Tunes Tarkabab's word network to one speaker's voice. LABELS is a text file\n"
    "of lines SOUNDFILE<TAB>CLASS: a take of one word (any format and rate\n"
    "tarkabab-recognise reads, with some silence before and after the word, at\n"
    "most 8 seconds) and its class, 1..20 as tarkabab-recognise prints them\n"
    "(1 piros ... 20 segítség), or 0 for a word of the speaker's that is not a\n"
    "command (\"kép\", \"rend\", ...), which the tuning learns to reject. Relative\n"
    "file names are taken from LABELS's folder; empty lines and lines starting\n"
    "with # are skipped. At most 160 takes; two or three of each word do well.\n"
    "\n"
    "Every take is cut as the game hears it, at one sensitivity that lets the\n"
    "quietest take through with 10 dB to spare (or at --snr DB, 0 < DB <= 70).\n"
    "The tuning then takes about ten seconds and writes DIR/net0.f32 (the\n"
    "built-in speech detector) and DIR/net1.f32 (the tuned word network), for\n"
    "tarkabab-recognise --nets DIR. It prints how many takes the built-in and\n"
    "the tuned network recognise, each take judged by a network tuned without\n"
    "it, and the sensitivity used.\n"
    "\n"
    "Exit status: 0 done; 2 a wrong command line or an unusable take (one line\n"
    "on stderr names the file and what is wrong with it); 1 the output could not\n"
    "be written.\n";

// A sensitivity must let speech through; 30 dB is the game's default.
constexpr float kFirstSnr = REC_SNR_DEFAULT;

// Indexed directly by the verdict that adapt_add_take reports, so the entries must follow the
// verdict codes' order; entry 0 is the usable case.
const char *const kVerdictText[] = {
    "usable",
    "nothing heard in it",
    "too quiet: the speech in it stays under the sensitivity",
    "too loud: the word is clipped",
    "too long for a word",
    "two words in it, or a word cut off by its start or end",
};

// One line of LABELS. samples stays empty until the loading loop in main fills it, and is released
// again once the take has been added to the session.
struct Take {
    // Kept for messages, so errors name the file as the user wrote it.
    std::string path;      // as the labels file names it
    std::string file;      // as opened
    // 0 for a non-word, 1 up to ADAPT_CLASSES-1 for a vocabulary word.
    int cls;
    std::vector<int16_t> samples;
};

// Writes the message and returns exit status 2, so callers can simply `return unusable(...)`.
int unusable(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", kProg, message.c_str());
    return kExitUnusable;
}

// Keeps the trailing slash, so dir + name needs no separator. Example: "sets/a.txt" gives "sets/",
// and a bare "a.txt" gives "" so its takes are opened from the working directory.
std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Reads LABELS into takes (sound not loaded yet). "" or a message.
std::string read_labels(const std::string &labels, std::vector<Take> *takes) {
    std::ifstream in(labels);
    if (!in) return labels + ": " + std::strerror(errno);
    // Relative sound file names are resolved against the labels file's folder, not the working
    // directory.
    const std::string dir = folder_of(labels);
    std::string line;
    // no counts every physical line, skipped ones included, so the line numbers in messages match
    // what an editor shows.
    for (int no = 1; std::getline(in, line); no++) {
        // Drops a trailing CR so that files with CRLF line endings parse the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // rfind takes the last tab, so a file name may itself contain tabs. A tab at position 0
        // would leave an empty file name and is rejected.
        const size_t tab = line.rfind('\t');
        const std::string where = labels + ":" + std::to_string(no) + ": ";
        if (tab == std::string::npos || tab == 0) return where + "not SOUNDFILE<TAB>CLASS";
        const std::string cls = line.substr(tab + 1);
        char *end = nullptr;
        // The end check rejects trailing text: "7" gives 7, "7x" stops at 'x', and an empty class
        // parses nothing. The range accepted is 0 to ADAPT_CLASSES-1.
        const long c = std::strtol(cls.c_str(), &end, 10);
        if (cls.empty() || *end != '\0' || c < 0 || c >= ADAPT_CLASSES)
            return where + "class '" + cls + "' is not 0..20";
        Take t;
        t.path = line.substr(0, tab);
        // Names that start with '/' are used as given; all others get the labels folder prefixed.
        t.file = t.path[0] == '/' ? t.path : dir + t.path;
        t.cls = static_cast<int>(c);
        takes->push_back(t);
        // Checked after the push, so reading stops at the first line past the limit and the error
        // names that line.
        if (takes->size() > ADAPT_MAX_TAKES) return where + "more than 160 takes";
    }
    // A file holding only blank and comment lines is rejected as well.
    if (takes->empty()) return labels + ": no takes in it";
    return "";
}

bool parse_snr(const char *text, float *snr) {
    char *end = nullptr;
    // Cleared first so that an ERANGE left over from an earlier call is not mistaken for one from
    // this strtod.
    errno = 0;
    const double v = std::strtod(text, &end);
    // The negated range test also rejects NaN, because every comparison with NaN is false.
    // Examples: "30" and "70" pass; "0", "71", "30dB" and "" fail.
    if (errno || end == text || *end != '\0' || !(v > 0.0 && v <= REC_SNR_MAX)) return false;
    *snr = static_cast<float>(v);
    return true;
}

std::string out_folder(const char *dir) {
    // mkdir's result is not checked, so an existing folder is accepted. The stat below decides
    // whether DIR exists and is a directory.
    mkdir(dir, 0755);
    struct stat st;
    if (stat(dir, &st) != 0) return std::string(dir) + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::string(dir) + ": not a directory";
    return "";
}

// DIR/net0.f32: the built-in speech detector, as embedded.
bool write_net0(const std::string &path) {
    const ResEntry *res = res_find("net0.f32");
    // fopen is attempted only when the resource was found, so a missing resource and an unopenable
    // path both end in false.
    FILE *f = res ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!f) return false;
    // Copies the embedded bytes unchanged, one byte-sized item per element, so the count compares
    // directly with res->size.
    const bool ok = std::fwrite(res->data, 1, res->size, f) == res->size;
    return std::fclose(f) == 0 && ok;
}

void print_figures(const AdaptFigures &f, float snr, int takes) {
    std::printf("takes: %d (%d words, %d non-words), cut at sensitivity %g dB\n", takes, f.words, f.negatives, snr);
    std::printf("words recognised: built-in %d/%d, tuned %d/%d (each take by a network tuned without it)\n",
                f.words_before, f.words, f.words_after, f.words);
    std::printf("words taken for another word: built-in %d, tuned %d\n", f.substituted_before, f.substituted_after);
    // The non-word line is printed only when the labels contained class-0 takes.
    if (f.negatives)
        std::printf("non-words accepted as a word: built-in %d/%d, tuned %d/%d\n", f.negatives_before, f.negatives,
                    f.negatives_after, f.negatives);
    std::printf("tuning time: %.1f s (processor time %.1f s)\n", f.seconds, f.cpu_seconds);
}

}  // namespace

int main(int argc, char **argv) {
    const char *out = nullptr, *labels = nullptr;
    float snr = 0;
    // Arguments are handled strictly in order and the first problem ends the run. --help therefore
    // prints the usage only when no bad argument comes before it.
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!std::strcmp(a, "--out")) {
            if (++i >= argc) return unusable("--out needs a folder");
            out = argv[i];
        } else if (!std::strcmp(a, "--snr")) {
            if (++i >= argc || !parse_snr(argv[i], &snr))
                return unusable("--snr wants a number of decibels above 0 and at most 70");
        } else if (a[0] == '-' && a[1] != '\0') {
            return unusable(std::string("unknown option '") + a + "' (see --help)");
        } else if (!labels) {
            labels = a;
        } else {
            return unusable("one LABELS file only (see --help)");
        }
    }
    // --out and LABELS are both required; --snr is optional and leaves snr at 0.
    if (!out || !labels) return unusable("usage: tarkabab-tune --out DIR [--snr DB] LABELS (see --help)");

    std::vector<Take> takes;
    std::string err = read_labels(labels, &takes);
    if (!err.empty()) return unusable(err);
    // Every sound file is loaded before the session is created, so a bad file fails with status 2
    // before any tuning starts. ADAPT_MAX_TAKE_SECONDS is passed to the loader as the length
    // limit.
    for (Take &t : takes)
        if (!sound_file_load(t.file.c_str(), t.samples, err, ADAPT_MAX_TAKE_SECONDS)) return unusable(t.path + ": " + err);

    AdaptSetup setup;
    // The replay data and its byte count are handed to the session through setup.
    setup.replay = replay_resource(&setup.replay_bytes);
    AdaptSession *s = nullptr;
    // A failure to create the session is reported with status 1, not 2, because it is not a
    // problem with the input.
    const int created = adapt_create(&setup, &s);
    if (created != ADAPT_OK) {
        std::fprintf(stderr, "%s: the tuning could not start (code %d)\n", kProg, created);
        return kExitFailed;
    }
    // One sensitivity for all takes, as the game has one: the quietest take's
    // level (heard at the default) with 10 dB to spare, unless --snr says.
    if (snr == 0) {
        // Each take is judged at the default sensitivity. Only usable or too-quiet takes
        // contribute a level; if none do, the default sensitivity is kept.
        std::vector<float> levels;
        for (const Take &t : takes) {
            AdaptTake j;
            adapt_judge(s, t.samples.data(), t.samples.size(), kFirstSnr, &j);
            if (j.verdict == ADAPT_TAKE_OK || j.verdict == ADAPT_TAKE_TOO_QUIET) levels.push_back(j.level_db);
        }
        snr = levels.empty() ? kFirstSnr : adapt_propose_snr_from(levels.data(), static_cast<int>(levels.size()));
    }
    // Holds the exit status of the first failure; 0 means every step so far succeeded.
    int status = 0;
    // Stops at the first take that cannot be added.
    for (size_t i = 0; i < takes.size() && status == 0; i++) {
        AdaptTake j;
        const int rc = adapt_add_take(s, static_cast<int>(i), takes[i].cls, takes[i].samples.data(),
                                      takes[i].samples.size(), snr, &j);
        if (rc == ADAPT_ERR_TAKE) {
            char at[64];
            std::snprintf(at, sizeof at, " at sensitivity %g dB", snr);
            // The sensitivity is named in the message because the verdict depends on it.
            status = unusable(takes[i].path + ": " + kVerdictText[j.verdict] + at);
        } else if (rc != ADAPT_OK) {
            status = unusable(takes[i].path + ": cannot be used (code " + std::to_string(rc) + ")");
        }
        // Swapping with an empty vector gives the take's sample memory back right away, which
        // clear would not do.
        std::vector<int16_t>().swap(takes[i].samples);
    }
    AdaptFigures f{};
    // Sized to the network image before tuning; it is filled only when tuning succeeds.
    std::vector<float> image(ADAPT_IMAGE_FLOATS);
    if (status == 0) {
        const int rc = adapt_tune(s, nullptr, nullptr, nullptr);
        // Having no take of a vocabulary word is an input problem and exits with 2. Any other
        // tuning error exits with 1.
        if (rc == ADAPT_ERR_NO_TAKES) status = unusable(std::string(labels) + ": no take of a vocabulary word (class 1..20)");
        else if (rc != ADAPT_OK) status = kExitFailed;
    }
    if (status == 0) {
        adapt_figures(s, &f);
        adapt_image(s, image.data(), image.size());
    }
    // The session is freed on every path after creation. This is why the figures and the image are
    // copied out just above, before it goes.
    adapt_free(s);
    if (status != 0) return status;

    // Output is written in a fixed order: folder check, then net0.f32, then net1.f32. The first
    // failure skips the remaining steps and exits with 1.
    err = out_folder(out);
    const std::string dir(out);
    if (err.empty() && !write_net0(dir + "/net0.f32")) err = dir + "/net0.f32: cannot write";
    if (err.empty() && adapt_write_image((dir + "/net1.f32").c_str(), image.data()) != ADAPT_IMAGE_OK)
        err = dir + "/net1.f32: cannot write";
    if (!err.empty()) {
        std::fprintf(stderr, "%s: %s\n", kProg, err.c_str());
        return kExitFailed;
    }
    // The summary is printed only after both files have been written.
    print_figures(f, snr, static_cast<int>(takes.size()));
    return 0;
}
