// train.cpp — `tarkabab-train`: both networks from the synthetic corpus.
//
//   1. Sessions: each training speaker's utterances, shuffled, a dozen to a
//      session, each session in its own random room (augment.h).
//   2. Network 0 (315-90-2): the speech windows the recogniser builds for
//      every frame of those sessions; the label of the window at frame k is
//      the dry signal's speech label of its centre frame k - 10.
//   3. Network 1 (585-75-21): the word patterns the recogniser's own
//      endpointer finds with the new network 0, over several passes of the
//      sessions in fresh rooms, plus copies with the ends moved by up to two
//      frames. A pattern gets its utterance's class when it covers that
//      spoken word, else class 0 (all outputs negative). Every epoch each
//      pattern is heard in a fresh room of its own (pattern_augment.h) with
//      fresh input noise; it trains on standardised inputs and the scaling is
//      then folded into the first layer.
//   4. Both images are checked through the recogniser's table-lookup
//      evaluation and written as NetworkImage files.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "augment.h"
#include "cli.h"
#include "corpus.h"
#include "harvest.h"
#include "mlp.h"
#include "nn.h"
#include "ep.h"
#include "pattern_augment.h"
#include "train_io.h"

namespace {

// The networks' shapes: inputs and outputs are the recogniser's.
constexpr int kWindowInputs = NN_INPUTS[0];   // the speech window, 21 frames x 15
constexpr int kSpeechOutputs = NN_OUTPUTS[0];
constexpr int kPatternInputs = NN_INPUTS[1];  // the word pattern, 39 frames x 15
constexpr int kClasses = NN_OUTPUTS[1];       // class 0 and the vocabulary
constexpr int kHidden0 = 90;
constexpr int kHidden1 = 75;                  // the game's word network has 75
static_assert(kWindowInputs == REC_WINDOW_VALUES, "network 0 reads the speech window");
static_assert(kPatternInputs == kRecDefaultParams.patternValues, "network 1 reads the word pattern");

constexpr int kWorkers = 2;
constexpr int kWindowCentreLag = 10;     // the window of frame k is centred on k - 10
constexpr int kBoundaryFrames = 8;       // windows this close to a speech edge are all kept
constexpr double kKeepOther = 0.15;      // share of the other windows kept
constexpr float kNegativeWeight = 1.5f;  // class 0 patterns count a little more
// Weight of the word patterns of Festival's speakers (about one in seven
// training speakers). Twice the weight gained a point or two on Festival's
// held-out voices and lost about one on espeak-ng's: within the noise of
// either measurement, so they count like any other.
constexpr float kFestivalWeight = 1.0f;
// Network 1 learns on standardised patterns with uniform noise of this
// spread (in units of each input's own spread) added afresh every epoch:
// it generalises to fresh rooms better than an exact fit of the training
// patterns (which accepts more negatives and makes more wrong words); with
// the pattern rooms on top, 0.3 did better than 0.5.
constexpr float kInputNoise1 = 0.3f;
// Network 0 learns on the windows as they are unless told otherwise
// (--noise0): then on standardised windows with that much input noise.
constexpr float kInputNoise0 = 0.0f;

struct Options {
    std::string corpus = "corpus", out = ".", work = ".";
    std::string net0;      // an existing network 0 image: skip its training
    std::string patterns;  // network 1's harvested patterns: read if present, else written
    std::string windows;   // network 0's speech windows: the same
    float rate0 = 2e-3f, rate1 = 2e-3f, negWeight = kNegativeWeight, festivalWeight = kFestivalWeight;
    int batch1 = 128;
    bool standardize = true, augment1 = true, net0Only = false, rejectOutput = false;
    float decay1 = 0, noise0 = kInputNoise0, noise1 = kInputNoise1;
    uint64_t seed = 1;
    int passes = 8, epochs0 = 4, epochs1 = 40, hidden1 = kHidden1, average0 = 0, average1 = 0;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// How many rows the table-lookup runtime decides as the smooth network does,
// and how many it decides correctly.
void verify(int k, const Mlp &m, const TrainSet &set, int noneClass) {
    std::vector<float> img = mlp_image(m), out(m.nOut);
    if (nn_init_activation() != 0 || nn_install_image(k, img.data(), img.size()) != 0 || nn_load(k) != 0) {
        fprintf(stderr, "verify: network %d does not load\n", k);
        return;
    }
    size_t n = std::min<size_t>(set.size(), 50000), agree = 0, right = 0, smoothRight = 0;
    for (size_t i = 0; i < n; i++) {
        size_t row = i * (set.size() / n);
        const float *x = &set.x[row * set.nIn];
        mlp_forward(m, x, out.data());
        int smooth = nn_decide(out.data(), m.nOut), table = nn_eval(k, x);
        int want = set.label[row] == noneClass ? 0 : set.label[row];
        agree += smooth == table;
        right += table == want;
        smoothRight += smooth == want;
    }
    nn_free();
    fprintf(stderr, "network %d on %zu training rows: table lookup agrees with the smooth function on %.2f %%, "
            "correct %.2f %% (smooth %.2f %%)\n", k, n, 100.0 * agree / n, 100.0 * right / n, 100.0 * smoothRight / n);
}

const char kUsage[] =
    "usage: tarkabab-train --corpus DIR --out DIR [--work DIR] [--seed N] [--passes N]\n"
    "                      [--epochs0 N] [--epochs1 N] [--rate0 R] [--net0 FILE] [--net0-only]\n"
    "                      [--windows FILE] [--patterns FILE] [--rate1 R] [--batch1 N]\n"
    "                      [--neg-weight W] [--noise1 S] [--decay1 D] [--no-augment1] [--raw-inputs]\n"
    "                      [--festival-weight W] [--hidden1 N] [--average0 N] [--average1 N]\n"
    "                      [--noise0 S] [--reject-output]\n"
    "Trains network 0 (speech detector) and network 1 (word classifier) on the\n"
    "training speakers of the corpus and writes net0.f32 and net1.f32 into --out\n"
    "(made if missing).\n"
    "Network 0: --epochs0 (4) at Adam step --rate0 (0.002); --noise0 S > 0 learns on\n"
    "standardised windows with input noise of S spreads (0: the windows as they are);\n"
    "--net0 FILE keeps that image\n"
    "instead and trains only network 1; --net0-only writes network 0 and stops.\n"
    "--windows FILE and --patterns FILE read network 0's speech windows and network 1's\n"
    "word patterns from FILE, or harvest and write them there (only valid for the same\n"
    "corpus, seed, passes, network 0 and Festival weight).\n"
    "Network 1: --passes (8) rooms per utterance, --epochs1 (40), Adam step --rate1 (0.002),\n"
    "minibatch --batch1 (128), class 0 weight --neg-weight (1.5), weight of Festival's\n"
    "speakers --festival-weight (1), input noise --noise1\n"
    "(0.3 spreads), weight decay --decay1 (0); --no-augment1 learns every pattern only in\n"
    "the room it was harvested in; --raw-inputs trains on the patterns as they are\n"
    "instead of standardised ones; --hidden1 (75) hidden units, for experiments only: the\n"
    "game's word network has 75. --average0 N and --average1 N make network 0 or 1 the\n"
    "mean of its weights over every step of its last N epochs (0: the last step's).\n"
    "--reject-output teaches network 1's output 0 to be positive on class 0 patterns, a\n"
    "reject vote beside the word outputs (without it, every output learns to be negative).\n";

// Reads the command line into o: -1 to go on, else the exit status.
int parse_options(int argc, char **argv, Options *o) {
    const CliOption options[] = {
        {"--corpus", CLI_STRING, &o->corpus},
        {"--out", CLI_STRING, &o->out},
        {"--work", CLI_STRING, &o->work},
        {"--seed", CLI_U64, &o->seed},
        {"--passes", CLI_INT, &o->passes},
        {"--epochs0", CLI_INT, &o->epochs0},
        {"--epochs1", CLI_INT, &o->epochs1},
        {"--net0", CLI_STRING, &o->net0},
        {"--patterns", CLI_STRING, &o->patterns},
        {"--windows", CLI_STRING, &o->windows},
        {"--rate0", CLI_FLOAT, &o->rate0},
        {"--rate1", CLI_FLOAT, &o->rate1},
        {"--batch1", CLI_INT, &o->batch1},
        {"--hidden1", CLI_INT, &o->hidden1},
        {"--average0", CLI_INT, &o->average0},
        {"--average1", CLI_INT, &o->average1},
        {"--raw-inputs", CLI_CLEAR, &o->standardize},
        {"--no-augment1", CLI_CLEAR, &o->augment1},
        {"--net0-only", CLI_SET, &o->net0Only},
        {"--reject-output", CLI_SET, &o->rejectOutput},
        {"--noise0", CLI_FLOAT, &o->noise0},
        {"--noise1", CLI_FLOAT, &o->noise1},
        {"--decay1", CLI_FLOAT, &o->decay1},
        {"--neg-weight", CLI_FLOAT, &o->negWeight},
        {"--festival-weight", CLI_FLOAT, &o->festivalWeight},
    };
    switch (cli_parse("tarkabab-train", argc, argv, options, (int)(sizeof options / sizeof options[0]), kUsage)) {
    case CLI_HELP: return 0;
    case CLI_BAD: return 2;
    }
    if (o->passes < 1 || o->epochs0 < 1 || o->epochs1 < 1 || o->hidden1 < 1) { fputs("tarkabab-train: counts must be positive\n", stderr); return 2; }
    if (o->average0 < 0 || o->average1 < 0) { fputs("tarkabab-train: averaged epochs must be 0 or more\n", stderr); return 2; }
    if (o->noise0 < 0 || o->noise1 < 0) { fputs("tarkabab-train: input noise must be 0 or more\n", stderr); return 2; }
    return -1;
}

// Twenty minutes of training must not end in "cannot write": makes --out
// now and refuses at once when it cannot hold the images. "" or a message.
std::string prepare_out(const std::string &out) {
    mkdir(out.c_str(), 0755);
    struct stat outStat;
    if (stat(out.c_str(), &outStat) != 0 || access(out.c_str(), W_OK) != 0) return out + ": " + strerror(errno);
    if (!S_ISDIR(outStat.st_mode)) return out + ": not a directory";
    return "";
}

// An existing network 0 image into net0 (so the image written at the end is
// that one). "" or a message.
std::string load_net0(const std::string &path, Mlp *net0) {
    std::vector<float> img;
    if (!read_image(path, &img)) return path + ": cannot open";
    if (img.size() != mlp_image_size(*net0) || mlp_from_image(0, img.data(), img.size(), net0) != 0 ||
        net0->nHid != kHidden0)
        return path + ": not a network 0 image";
    return "";
}

// Network 0's training rows: the speech windows the recogniser builds for
// every frame of one pass of the training sessions, the window at frame k
// labelled with the dry signal's speech label of its centre frame k - 10;
// all windows near a speech edge or in a non-speech sound, a share of the
// others. Read from o.windows when that holds them, else harvested (and
// written there if named). "" or a message.
std::string speech_windows(const Corpus &c, const Options &o, const std::vector<float> &img0,
                           const std::vector<float> &img1, TrainSet *windows) {
    windows->nIn = kWindowInputs;
    if (!o.windows.empty() && train_set_append(o.windows, windows)) {
        fprintf(stderr, "tarkabab-train: %zu speech windows read from %s\n", windows->size(), o.windows.c_str());
        return "";
    }
    Plan plan = plan_sessions(c, o.seed, 0);
    fprintf(stderr, "tarkabab-train: %zu sessions per pass\n", plan.sessions.size());
    std::string err = run_workers((int)plan.sessions.size(), kWorkers, o.work, kWindowInputs, [&](int i, TrainSet *set) {
        Rng r(seed_mix(o.seed, 10, i));
        Room room = room_random(r, RoomSet::Train, -1);
        Session s = session_build(c, plan.sessions[i], room, plan.babble, r);
        std::vector<uint8_t> keepAll(s.speech.size(), 0);
        for (size_t f = 1; f < s.speech.size(); f++)
            if (s.speech[f] != s.speech[f - 1])
                for (int d = -kBoundaryFrames; d <= kBoundaryFrames; d++)
                    if (f + d < keepAll.size()) keepAll[f + d] = 1;
        for (const Placed &p : s.placed)
            if (c.utts[p.utt].kind == kKindNoise)
                for (int f = p.firstFrame; f >= 0 && f <= p.lastFrame; f++) keepAll[f] = 1;
        std::string e;
        recognise_session(s, img0, img1, [&](int64_t frame, const float *w) {
            int64_t centre = frame - kWindowCentreLag;
            if (centre < 0 || centre >= (int64_t)s.speech.size()) return;
            if (!keepAll[centre] && !r.chance(kKeepOther)) return;
            set->add(w, s.speech[centre], 1.0f);
        }, nullptr, 0, &r, &e);
        if (!e.empty()) { fprintf(stderr, "tarkabab-train: %s\n", e.c_str()); _Exit(1); }
    }, windows);
    if (!err.empty()) return err;
    if (!o.windows.empty() && !train_set_write(o.windows, *windows))
        fprintf(stderr, "tarkabab-train: %s: cannot write\n", o.windows.c_str());
    return "";
}

void train_network0(const Options &o, TrainSet &windows, Mlp *net0) {
    TrainOptions t0opt;
    t0opt.epochs = o.epochs0; t0opt.rate = o.rate0; t0opt.averageEpochs = o.average0; t0opt.seed = seed_mix(o.seed, 200); t0opt.name = "network 0";
    std::vector<float> mu0, sd0;
    if (o.noise0 > 0) {
        input_spread(windows, &mu0, &sd0);
        t0opt.mean = mu0.data(); t0opt.spread = sd0.data(); t0opt.inputNoise = o.noise0;
    }
    mlp_train(net0, windows, t0opt, nullptr, nullptr);
    if (o.noise0 > 0) mlp_fold_standardisation(net0, mu0, sd0);
    verify(0, *net0, windows, -1);
}

// Network 1's training rows: read from o.patterns when that holds them,
// else harvested (and written there if named); class 0 rows then weigh
// o.negWeight. "" or a message.
std::string word_patterns(const Corpus &c, const Options &o, const std::vector<float> &img0,
                          const std::vector<float> &img1, TrainSet *patterns) {
    patterns->nIn = kPatternInputs;
    if (!o.patterns.empty() && train_set_append(o.patterns, patterns)) {
        fprintf(stderr, "tarkabab-train: %zu word patterns read from %s\n", patterns->size(), o.patterns.c_str());
    } else {
        std::string err = harvest_word_patterns(c, o.seed, o.passes, o.festivalWeight, img0, img1, kWorkers, o.work,
                                                patterns);
        if (!err.empty()) return err;
        if (!o.patterns.empty() && !train_set_write(o.patterns, *patterns))
            fprintf(stderr, "tarkabab-train: %s: cannot write\n", o.patterns.c_str());
    }
    for (size_t i = 0; i < patterns->size(); i++) patterns->weight[i] *= patterns->label[i] ? 1.0f : o.negWeight;
    return "";
}

// After every epoch of network 1: how many of (up to 20 000 of) its
// training rows the smooth network decides right.
struct Progress1 { const Mlp *m; const TrainSet *s; const std::vector<float> *mu, *sd; };

void report_network1(void *ctx, int) {
    auto *a = static_cast<Progress1 *>(ctx);
    size_t n = std::min<size_t>(a->s->size(), 20000), right = 0;
    std::vector<float> out(kClasses), x(kPatternInputs);
    for (size_t i = 0; i < n; i++) {
        size_t row = i * (a->s->size() / n);
        for (int k = 0; k < kPatternInputs; k++) {
            x[k] = a->s->x[row * kPatternInputs + k];
            if (!a->mu->empty()) x[k] = (x[k] - (*a->mu)[k]) / (*a->sd)[k];
        }
        mlp_forward(*a->m, x.data(), out.data());
        right += nn_decide(out.data(), kClasses) == a->s->label[row];
    }
    fprintf(stderr, "  training accuracy %.2f %%\n", 100.0 * right / n);
}

void train_network1(const Options &o, const TrainSet &patterns, Mlp *net1) {
    TrainOptions t1opt;
    t1opt.epochs = o.epochs1; t1opt.rate = o.rate1; t1opt.batch = o.batch1; t1opt.decay = o.decay1; t1opt.inputNoise = o.noise1; t1opt.noneClass = 0; t1opt.noneVotes = o.rejectOutput; t1opt.averageEpochs = o.average1; t1opt.seed = seed_mix(o.seed, 201);
    t1opt.name = "network 1";
    std::vector<float> mu, sd;
    if (o.standardize) {
        input_spread(patterns, &mu, &sd);
        fprintf(stderr, "tarkabab-train: word pattern inputs standardised\n");
        t1opt.mean = mu.data(); t1opt.spread = sd.data();
    }
    if (o.augment1) t1opt.augment = augment_pattern;
    Progress1 progress{net1, &patterns, &mu, &sd};
    mlp_train(net1, patterns, t1opt, report_network1, &progress);
    if (o.standardize) mlp_fold_standardisation(net1, mu, sd);
    verify(1, *net1, patterns, 0);
}

// Writes net0.f32 (and, unless only network 0 was asked for, net1.f32).
std::string write_networks(const Options &o, const Mlp &net0, const Mlp *net1) {
    const Mlp *nets[NN_NETWORKS] = {&net0, net1};
    for (int k = 0; k < NN_NETWORKS && nets[k]; k++) {
        std::string err = write_image(o.out + "/net" + std::to_string(k) + ".f32", mlp_image(*nets[k]));
        if (!err.empty()) return err;
    }
    return "";
}

int fail(const std::string &message) {
    fprintf(stderr, "tarkabab-train: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    const int status = parse_options(argc, argv, &o);
    if (status >= 0) return status;
    std::string err = prepare_out(o.out);
    if (!err.empty()) return fail(err);
    auto t0 = std::chrono::steady_clock::now();
    Corpus c;
    err = corpus_load(o.corpus, &c);
    if (!err.empty()) return fail(err);
    mkdir(o.work.c_str(), 0755);

    Mlp net0, net1;
    mlp_init(&net0, kWindowInputs, kHidden0, kSpeechOutputs, seed_mix(o.seed, 100));
    mlp_init(&net1, kPatternInputs, o.hidden1, kClasses, seed_mix(o.seed, 101));
    const std::vector<float> img1 = mlp_image(net1);  // harvesting needs an image; the patterns do not depend on it

    if (!o.net0.empty()) {
        err = load_net0(o.net0, &net0);
        if (!err.empty()) return fail(err);
    } else {
        TrainSet windows;
        err = speech_windows(c, o, mlp_image(net0), img1, &windows);
        if (!err.empty()) return fail(err);
        size_t speechRows = 0;
        for (int l : windows.label) speechRows += l == 1;
        fprintf(stderr, "tarkabab-train: %zu speech windows (%zu speech) after %.0f s\n", windows.size(), speechRows,
                seconds_since(t0));
        train_network0(o, windows, &net0);
        fprintf(stderr, "tarkabab-train: network 0 done after %.0f s\n", seconds_since(t0));
    }
    if (o.net0Only) {
        err = write_networks(o, net0, nullptr);
        if (!err.empty()) return fail(err);
        fprintf(stderr, "tarkabab-train: wrote %s/net0.f32 in %.0f s\n", o.out.c_str(), seconds_since(t0));
        return 0;
    }

    TrainSet patterns;
    err = word_patterns(c, o, mlp_image(net0), img1, &patterns);
    if (!err.empty()) return fail(err);
    std::vector<int> perClass(kClasses, 0);
    for (int l : patterns.label) perClass[l]++;
    fprintf(stderr, "tarkabab-train: %zu word patterns after %.0f s; per class:", patterns.size(), seconds_since(t0));
    for (int k = 0; k < kClasses; k++) fprintf(stderr, " %d", perClass[k]);
    fputc('\n', stderr);
    train_network1(o, patterns, &net1);

    err = write_networks(o, net0, &net1);
    if (!err.empty()) return fail(err);
    fprintf(stderr, "tarkabab-train: wrote %s/net0.f32 and net1.f32 in %.0f s\n", o.out.c_str(), seconds_since(t0));
    return 0;
}
