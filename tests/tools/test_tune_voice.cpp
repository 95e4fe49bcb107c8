// The voice tuning on a voice the built-in network knows poorly: espeak-ng's
// Hungarian voice with every frequency raised by half (sox speed 1.5, a
// child's vocal tract and tempo, well outside what training heard). Three
// rounds of the vocabulary and one of the tuning window's near words are
// the player's takes; a fourth round, the near words said again and other
// near words are heard afterwards by the real recogniser (memory driver,
// rec_listen) with the built-in and with the tuned network 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapt.h"
#include "memdrv.h"
#include "nn.h"
#include "rec.h"
#include "replay_resource.h"
#include "sound_file.h"

namespace {

const char *const kWords[] = {"piros", "fehér", "zöld", "fekete", "sárga", "rózsaszín", "narancs",
                              "kék", "lila", "barna", "szürke", "mégsem", "kilépés", "szabad a gazda",
                              "új játék", "rendben", "igen", "nem", "súgó", "segítség"};
constexpr int kVocabulary = 20;
// Near words the window does not ask for: heard only after the tuning.
const char *const kOtherNear[] = {"kés", "kéz", "tét", "kert", "remek", "fehérje", "zöldség", "igény"};
constexpr int kRounds = 4;      // rounds 0..2 are tuned on, round 3 is heard afterwards
const int kRate[kRounds] = {140, 165, 150, 155};   // espeak-ng words per minute
const int kPitch[kRounds] = {45, 60, 35, 50};

struct Take {
    std::vector<int16_t> samples;
    int cls;
};

std::string dir() { return testing::TempDir() + "/tune_voice"; }

std::string file(const std::string &kind, int round, int i) {
    return dir() + "/" + kind + std::to_string(round) + "_" + std::to_string(i) + ".wav";
}

// Writes every take with espeak-ng and sox in one shell run. False when
// either program is missing.
bool synthesise() {
    if (std::system("espeak-ng --version >/dev/null 2>&1 && sox --version >/dev/null 2>&1") != 0) return false;
    std::string script = "set -e; mkdir -p '" + dir() + "'; cd '" + dir() + "'\n";
    auto say = [&](const std::string &text, const std::string &out, int round) {
        script += "espeak-ng -v hu -s " + std::to_string(kRate[round]) + " -p " + std::to_string(kPitch[round]) +
                  " -w raw.wav '" + text + "'\nsox raw.wav -r 20000 -b 16 '" + out +
                  "' speed 1.5 gain -4 pad 0.6 0.8 2>/dev/null\n";
    };
    for (int r = 0; r < kRounds; r++)
        for (int i = 0; i < kVocabulary; i++) say(kWords[i], file("w", r, i), r);
    for (int r = 0; r < 2; r++)
        for (int i = 0; i < kAdaptNearWordCount; i++) say(kAdaptNearWords[i], file("n", r, i), r + 1);
    for (int i = 0; i < 8; i++) say(kOtherNear[i], file("o", 0, i), 3);
    return std::system(script.c_str()) == 0;
}

std::vector<int16_t> load(const std::string &path) {
    std::vector<int16_t> s;
    std::string why;
    EXPECT_TRUE(sound_file_load(path.c_str(), s, why)) << path << ": " << why;
    return s;
}

// The recogniser's answer to a take: the first vocabulary class it finds,
// 0 when it finds only non-words, -1 when it finds nothing.
int hear(const std::vector<int16_t> &samples, float snr) {
    memdrv_set_source(samples.data(), samples.size());
    const int inst = rec_init(MEMDRV_DRIVER, "");
    EXPECT_GT(inst, 0);
    rec_set_snr(inst, snr);
    rec_start(inst, 0);
    int result = -1;
    for (int rc; (rc = rec_listen(inst)) >= 0 || rc == -2;)
        if (rc >= 0 && result <= 0) result = rc;
    rec_stop(inst);
    rec_free(inst);
    return result;
}

struct Heard {
    int words = 0, negativesAccepted = 0;
};

Heard hear_all(const std::vector<Take> &takes, float snr) {
    Heard h;
    for (const Take &t : takes) {
        const int got = hear(t.samples, snr);
        if (t.cls > 0) h.words += got == t.cls;
        else h.negativesAccepted += got > 0;
    }
    return h;
}

}  // namespace

TEST(TuneVoice, RaisesAnUnknownVoicesWordsAndKeepsRejectingNearWords) {
    if (!synthesise()) GTEST_SKIP() << "espeak-ng and sox make the takes";
    std::vector<Take> tuning, heard;
    for (int r = 0; r < kRounds; r++)
        for (int i = 0; i < kVocabulary; i++) (r < kRounds - 1 ? tuning : heard).push_back({load(file("w", r, i)), i + 1});
    for (int i = 0; i < kAdaptNearWordCount; i++) {
        tuning.push_back({load(file("n", 0, i)), 0});
        heard.push_back({load(file("n", 1, i)), 0});
    }
    for (int i = 0; i < 8; i++) heard.push_back({load(file("o", 0, i)), 0});

    AdaptSetup setup;
    setup.replay = replay_resource(&setup.replay_bytes);
    ASSERT_NE(nullptr, setup.replay) << "built without resources/networks/replay.bin";
    setup.folds = 0;  // the takes heard afterwards are the check here
    AdaptSession *s = nullptr;
    ASSERT_EQ(ADAPT_OK, adapt_create(&setup, &s));
    int slot = 0, kept = 0;
    for (const Take &t : tuning) {
        AdaptTake j{};
        kept += adapt_add_take(s, slot++, t.cls, t.samples.data(), t.samples.size(), 40.0f, &j) == ADAPT_OK;
    }
    EXPECT_GE(kept, 60) << "takes the judge found usable";
    const float snr = adapt_propose_snr(s);
    EXPECT_GT(snr, 0.0f);
    ASSERT_EQ(ADAPT_OK, adapt_tune(s, nullptr, nullptr, nullptr));
    std::vector<float> image(ADAPT_IMAGE_FLOATS);
    ASSERT_EQ(ADAPT_OK, adapt_image(s, image.data(), image.size()));
    adapt_free(s);

    const Heard before = hear_all(heard, snr);
    ASSERT_EQ(0, nn_install_image(1, image.data(), image.size()));
    const Heard after = hear_all(heard, snr);
    nn_install_image(1, nullptr, 0);
    printf("round 4: built-in %d/20, tuned %d/20; near words accepted: built-in %d/16, tuned %d/16 (at %g dB)\n",
           before.words, after.words, before.negativesAccepted, after.negativesAccepted, snr);
    EXPECT_LE(before.words, 16) << "the voice should be a hard one for the built-in network";
    EXPECT_GE(after.words, before.words + 3);
    EXPECT_GE(after.words, 17);
    EXPECT_LE(after.negativesAccepted, 3);
}
