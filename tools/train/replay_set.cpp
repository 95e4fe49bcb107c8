// replay_set.cpp — `tarkabab-replay`: the voice tuning's replay set.
//
// The word patterns `make train` gives network 1 (the same corpus, seed,
// passes and network 0, so the same patterns bit for bit), a fixed share
// of them drawn class by class, written in the replay set's compact form
// (speech/replay.h) for the program to embed.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "corpus.h"
#include "ep.h"
#include "harvest.h"
#include "nn.h"
#include "replay.h"
#include "train_io.h"

namespace {

// Forked harvesting processes, as in run_workers.
constexpr int kWorkers = 2;
constexpr int kPasses = 8;               // as `make train`
constexpr float kFestivalWeight = 1.0f;  // as `make train`
// draw indexes byClass by label, so every label must lie in 0..kClasses - 1.
constexpr int kClasses = NN_OUTPUTS[1];

struct Options {
    std::string corpus = "corpus", net0 = "resources/networks/net0.f32", net1 = "resources/networks/net1.f32";
    // An empty patterns path means the patterns are always harvested and never saved.
    std::string out = "replay.bin", work = ".", patterns;
    uint64_t seed = 1;
    int count = 3000;
    int steps = REPLAY_STEPS;
    double negativeShare = 0.4;
};

const char kUsage[] =
    "usage: tarkabab-replay --corpus DIR --net0 FILE --net1 FILE --out FILE [--work DIR]\n"
    "                       [--patterns FILE] [--seed N] [--count N] [--negative-share X] [--steps N]\n"
    "Harvests network 1's training patterns as make train does (the corpus's training\n"
    "speakers, 8 rooms each, cut by network 0 of --net0; seed 1 is make train's) and\n"
    "writes --count of them (default 3000), --negative-share of them class 0 (0.4) and\n"
    "the rest spread evenly over the twenty words, as the voice tuning's replay set,\n"
    "each value in --steps steps per 70 dB (default 24).\n"
    "--patterns FILE reads the harvested patterns from FILE, or writes them there.\n";

// The share of each class, drawn without replacement; rows in random order.
std::vector<size_t> draw(const TrainSet &set, const Options &o) {
    std::vector<std::vector<size_t>> byClass(kClasses);
    for (size_t i = 0; i < set.size(); i++) byClass[set.label[i]].push_back(i);
    // A fixed stream of the seed, so the same seed and patterns give the same draw.
    Rng rng(seed_mix(o.seed, 500));
    std::vector<size_t> picked;
    // Rounded to nearest: 3000 × 0.4 gives 1200.
    const int negatives = (int)(o.count * o.negativeShare + 0.5);
    for (int cls = 0; cls < kClasses; cls++) {
        std::vector<size_t> &rows = byClass[cls];
        // The rest is split evenly over the word classes, with the remainder going to the lowest
        // classes. With count 1001 and share 0.4, 400 negatives leave 601; over 20 words that is
        // 30 each, and class 1 gets one more.
        const int want = cls == 0 ? negatives : (o.count - negatives) / (kClasses - 1) + (cls <= (o.count - negatives) % (kClasses - 1));
        // A class with fewer rows than it wants gives all it has; the shortfall is not moved to
        // other classes, so fewer than --count rows may be picked.
        for (int k = 0; k < want && k < (int)rows.size(); k++) {
            // Partial Fisher–Yates: the first `want` entries become a sample drawn without
            // replacement.
            std::swap(rows[k], rows[k + rng.below((int)rows.size() - k)]);
            picked.push_back(rows[k]);
        }
    }
    // Mixes the classes, which were picked one after another.
    for (size_t i = picked.size(); i > 1; i--) std::swap(picked[i - 1], picked[rng.below((int)i)]);
    return picked;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    const CliOption options[] = {
        {"--corpus", CLI_STRING, &o.corpus},       {"--net0", CLI_STRING, &o.net0},
        {"--net1", CLI_STRING, &o.net1},           {"--out", CLI_STRING, &o.out},
        {"--work", CLI_STRING, &o.work},           {"--patterns", CLI_STRING, &o.patterns},
        {"--seed", CLI_U64, &o.seed},              {"--count", CLI_INT, &o.count},
        {"--negative-share", CLI_DOUBLE, &o.negativeShare}, {"--steps", CLI_INT, &o.steps},
    };
    // Help exits 0 and a bad command line exits 2; every other result carries on.
    switch (cli_parse("tarkabab-replay", argc, argv, options, (int)(sizeof options / sizeof options[0]), kUsage)) {
    case CLI_HELP: return 0;
    case CLI_BAD: return 2;
    }
    // Written as a negated range test so that a NaN share is rejected too.
    if (o.count < 1 || !(o.negativeShare >= 0 && o.negativeShare <= 1)) {
        fputs("tarkabab-replay: --count must be positive and --negative-share between 0 and 1\n", stderr);
        return 2;
    }
    TrainSet set;
    // nIn is set before the append, which needs it to match the file's.
    set.nIn = kRecDefaultParams.patternValues;
    // A missing or short patterns file leaves the set empty and falls back to harvesting.
    if (o.patterns.empty() || !train_set_append(o.patterns, &set)) {
        std::vector<float> img[NN_NETWORKS];
        const std::string paths[NN_NETWORKS] = {o.net0, o.net1};
        for (int k = 0; k < NN_NETWORKS; k++)
            if (!read_image(paths[k], &img[k]) || nn_check_image(k, img[k].data(), img[k].size(), nullptr, nullptr) != 0) {
                fprintf(stderr, "tarkabab-replay: %s: not a network %d image\n", paths[k].c_str(), k);
                return 1;
            }
        Corpus c;
        std::string err = corpus_load(o.corpus, &c);
        // Harvesting runs only when the corpus loaded.
        if (err.empty()) err = harvest_word_patterns(c, o.seed, kPasses, kFestivalWeight, img[0], img[1], kWorkers, o.work, &set);
        if (!err.empty()) {
            fprintf(stderr, "tarkabab-replay: %s\n", err.c_str());
            return 1;
        }
        // A failed save is only warned about; the replay set is still written.
        if (!o.patterns.empty() && !train_set_write(o.patterns, set))
            fprintf(stderr, "tarkabab-replay: %s: cannot write\n", o.patterns.c_str());
    }
    const std::vector<size_t> picked = draw(set, o);
    std::vector<float> x;
    std::vector<int> labels;
    for (size_t row : picked) {
        x.insert(x.end(), set.x.begin() + row * set.nIn, set.x.begin() + (row + 1) * set.nIn);
        labels.push_back(set.label[row]);
    }
    std::vector<unsigned char> bytes;
    // Any result other than REPLAY_OK is reported as an out-of-range --steps and exits 2.
    if (replay_encode(x.data(), labels.data(), (int)labels.size(), kRecDefaultParams.patternFrames, FE_FEATURES, o.steps,
                      &bytes) != REPLAY_OK) {
        fprintf(stderr, "tarkabab-replay: --steps must be 1..%d\n", REPLAY_MAX_STEPS);
        return 2;
    }
    FILE *f = fopen(o.out.c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
        fprintf(stderr, "tarkabab-replay: %s: cannot write\n", o.out.c_str());
        return 1;
    }
    // Bits a value is the file's bits over every stored value, that is the picked rows times nIn.
    fprintf(stderr, "tarkabab-replay: %zu of %zu patterns, %zu bytes (%.1f bits a value) in %s\n", labels.size(),
            set.size(), bytes.size(), 8.0 * bytes.size() / ((double)labels.size() * set.nIn), o.out.c_str());
    return 0;
}
