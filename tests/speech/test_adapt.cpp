// Voice tuning (adapt.h) on constructed audio: the take judge's verdicts, the
// tuning and its left-out check, cancelling, saved tunings, the replay set's
// coding and the sensitivity proposal. Network 0 is a constructed one (a
// frame is speech when the window's middle frame is loud), so the judge's
// cuts are known to the frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "adapt.h"
#include "mlp.h"
#include "nn.h"
#include "replay.h"
#include "resources.h"
#include "test_util.h"

namespace {

constexpr int kFrame = FE_FRAME_LEN;
constexpr int kLead = 60;   // frames of silence before a constructed word

// A small replay set: random patterns of a flat spectrum near the peak (as
// a white-noise "word" gives), all class 0 but the first (a non-word in
// every voice), so that only a coloured spectrum makes a word.
std::vector<unsigned char> small_replay(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0.25f, 0.5f);
    std::vector<float> x(static_cast<size_t>(count) * ADAPT_PATTERN_VALUES);
    std::vector<int> labels(count);
    for (int i = 0; i < count; i++) {
        labels[i] = i == 0 ? 1 : 0;
        for (int v = 0; v < ADAPT_PATTERN_VALUES; v++) x[static_cast<size_t>(i) * ADAPT_PATTERN_VALUES + v] = d(rng);
    }
    std::vector<unsigned char> out;
    EXPECT_EQ(REPLAY_OK, replay_encode(x.data(), labels.data(), count, 39, 15, REPLAY_STEPS, &out));
    return out;
}

// A constructed word: noise between frames first .. last of `total`, white,
// low-passed or high-passed (one pole, one zero), so that "words" differ in
// spectrum by some 40 dB from end to end. Amplitude in sample units; values
// beyond full scale clip.
enum Colour { kWhite, kLow, kHigh };

std::vector<int16_t> word(int total, int first, int last, double amplitude, Colour colour, uint32_t seed) {
    std::vector<int16_t> s(static_cast<size_t>(total) * kFrame, 0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    double prev = 0, y = 0;
    for (int i = first * kFrame; i < (last + 1) * kFrame; i++) {
        const double x = g(rng);
        double v = x;
        if (colour == kLow) v = y = 0.9 * y + 0.3 * x;
        if (colour == kHigh) v = x - 0.95 * prev;
        prev = x;
        s[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::round(v * amplitude))));
    }
    return s;
}

class AdaptTest : public testing::Test {
protected:
    void SetUp() override {
        const std::vector<float> net0 = testutil::middle_loud_net0();
        ASSERT_EQ(0, nn_install_image(0, net0.data(), net0.size()));
        replay = small_replay(300, 5);
        setup.replay = replay.data();
        setup.replay_bytes = replay.size();
        setup.epochs = 4;
        setup.rate = 3e-3f;
        ASSERT_EQ(ADAPT_OK, adapt_create(&setup, &session));
    }
    void TearDown() override {
        adapt_free(session);
        nn_install_image(0, nullptr, 0);
    }
    AdaptTake judge(const std::vector<int16_t> &s, float snr = 30.0f) {
        AdaptTake t{};
        EXPECT_EQ(ADAPT_OK, adapt_judge(session, s.data(), s.size(), snr, &t));
        return t;
    }
    std::vector<unsigned char> replay;
    AdaptSetup setup;
    AdaptSession *session = nullptr;
};

}  // namespace

TEST_F(AdaptTest, JudgeFindsOneWholeWordAndItsFrames) {
    const AdaptTake t = judge(word(200, kLead, kLead + 39, 6000, kWhite, 1));
    EXPECT_EQ(ADAPT_TAKE_OK, t.verdict);
    EXPECT_EQ(1, t.words);
    EXPECT_EQ(kLead, t.first_frame);
    EXPECT_EQ(kLead + 39, t.last_frame);
    EXPECT_GT(t.level_db, -30.0f);
    EXPECT_LT(t.level_db, 0.0f);
    EXPECT_EQ(0.0f, t.clipped_share);
}

TEST_F(AdaptTest, JudgeNamesWhatWentWrong) {
    EXPECT_EQ(ADAPT_TAKE_NOTHING, judge(std::vector<int16_t>(200 * kFrame, 0)).verdict);
    // Speech network 0 hears but the level gate holds back at 30 dB, and lets
    // through at 60 (where it becomes a word).
    const std::vector<int16_t> quiet = word(200, kLead, kLead + 39, 400, kWhite, 2);
    const AdaptTake q = judge(quiet);
    EXPECT_EQ(ADAPT_TAKE_TOO_QUIET, q.verdict);
    EXPECT_LT(q.level_db, -30.0f);
    EXPECT_GT(q.level_db, -60.0f);
    EXPECT_EQ(ADAPT_TAKE_OK, judge(quiet, 60.0f).verdict);
    const AdaptTake loud = judge(word(200, kLead, kLead + 39, 60000, kWhite, 3));
    EXPECT_EQ(ADAPT_TAKE_TOO_LOUD, loud.verdict);
    EXPECT_GT(loud.clipped_share, ADAPT_CLIP_SHARE);
    EXPECT_EQ(ADAPT_TAKE_TOO_LONG, judge(word(400, kLead, kLead + ADAPT_MAX_WORD_FRAMES + 20, 6000, kWhite, 4)).verdict);
    // Two words in one take.
    std::vector<int16_t> two = word(260, kLead, kLead + 39, 6000, kWhite, 5);
    const std::vector<int16_t> second = word(260, kLead + 100, kLead + 139, 6000, kWhite, 6);
    for (size_t i = 0; i < two.size(); i++) two[i] = static_cast<int16_t>(two[i] + second[i]);
    const AdaptTake t2 = judge(two);
    EXPECT_EQ(ADAPT_TAKE_CUT, t2.verdict);
    EXPECT_EQ(2, t2.words);
    // A word cut off by the start, and one by the end of the take.
    EXPECT_EQ(ADAPT_TAKE_CUT, judge(word(200, 0, 39, 6000, kWhite, 7)).verdict);
    EXPECT_EQ(ADAPT_TAKE_CUT, judge(word(100, 60, 99, 6000, kWhite, 8)).verdict);
}

TEST_F(AdaptTest, RefusesBadArgumentsAndOverlongTakes) {
    AdaptTake t{};
    const std::vector<int16_t> s = word(200, kLead, kLead + 39, 6000, kWhite, 1);
    EXPECT_EQ(ADAPT_ERR_ARGS, adapt_judge(session, s.data(), s.size(), 0.0f, &t));
    EXPECT_EQ(ADAPT_ERR_ARGS, adapt_judge(session, s.data(), s.size(), 70.5f, &t));
    EXPECT_EQ(ADAPT_ERR_ARGS, adapt_add_take(session, ADAPT_MAX_TAKES, 1, s.data(), s.size(), 30.0f, &t));
    EXPECT_EQ(ADAPT_ERR_ARGS, adapt_add_take(session, 0, 21, s.data(), s.size(), 30.0f, &t));
    const std::vector<int16_t> hour(static_cast<size_t>(ADAPT_MAX_TAKE_SECONDS + 1) * FE_SAMPLE_RATE, 0);
    EXPECT_EQ(ADAPT_ERR_TOO_LONG, adapt_judge(session, hour.data(), hour.size(), 30.0f, &t));
    // An unusable take is not kept; nothing to tune on yet.
    const std::vector<int16_t> silence(200 * kFrame, 0);
    EXPECT_EQ(ADAPT_ERR_TAKE, adapt_add_take(session, 0, 3, silence.data(), silence.size(), 30.0f, &t));
    EXPECT_EQ(ADAPT_TAKE_NOTHING, t.verdict);
    EXPECT_EQ(0, adapt_take_count(session));
    EXPECT_EQ(ADAPT_ERR_NO_TAKES, adapt_tune(session, nullptr, nullptr, nullptr));
    AdaptFigures f{};
    EXPECT_EQ(ADAPT_ERR_NOT_TUNED, adapt_figures(session, &f));
}

// Two "words" that differ in spectrum, three takes each: the
// tuned network tells the words apart on takes it did not learn from, and
// its image is one the recogniser loads and a saved tuning passes.
TEST_F(AdaptTest, TuningLearnsTheTakesAndTheLeftOutCheckCountsThem) {
    // Few rows make few steps: more epochs, a brisker step. A constructed
    // word is steady noise told by its colour alone: its head alone is the
    // word (no fragments), and another microphone changes the colour (no
    // cuts in other rooms).
    adapt_free(session);
    setup.fragment_cuts = 0;
    setup.noisy_cuts = 0;
    setup.epochs = 60;
    setup.rate = 5e-3f;
    setup.player_weight = 3.0f;
    setup.negative_weight = 1.5f;
    ASSERT_EQ(ADAPT_OK, adapt_create(&setup, &session));
    AdaptTake t{};
    int slot = 0;
    for (int take = 0; take < 3; take++) {
        for (int cls : {3, 7}) {
            const std::vector<int16_t> s = word(200, kLead + take, kLead + 35 + 2 * take, 5000 + 500 * take,
                                                cls == 3 ? kLow : kHigh, 100 + slot);
            ASSERT_EQ(ADAPT_OK, adapt_add_take(session, slot++, cls, s.data(), s.size(), 30.0f, &t)) << t.verdict;
        }
    }
    EXPECT_EQ(6, adapt_take_count(session));
    long last = -1, total = 0;
    auto progress = [](void *ctx, long done, long all) {
        auto *p = static_cast<std::pair<long *, long *> *>(ctx);
        EXPECT_GT(done, *p->first);
        *p->first = done;
        *p->second = all;
    };
    std::pair<long *, long *> ctx{&last, &total};
    ASSERT_EQ(ADAPT_OK, adapt_tune(session, progress, &ctx, nullptr));
    EXPECT_EQ(total, last);
    AdaptFigures f{};
    ASSERT_EQ(ADAPT_OK, adapt_figures(session, &f));
    EXPECT_EQ(6, f.words);
    EXPECT_EQ(0, f.negatives);
    EXPECT_EQ(0, f.words_before);  // the built-in network knows no such words
    EXPECT_GE(f.words_after, 4) << "before " << f.words_before;
    EXPECT_GT(f.cpu_seconds, 0.0);
    int before = -1, after = -1;
    ASSERT_EQ(ADAPT_OK, adapt_take_result(session, 1, &before, &after));
    EXPECT_EQ(0, before);

    std::vector<float> image(ADAPT_IMAGE_FLOATS);
    ASSERT_EQ(ADAPT_OK, adapt_image(session, image.data(), image.size()));
    EXPECT_EQ(ADAPT_IMAGE_OK, adapt_check_image(image.data(), image.size()));
    EXPECT_EQ(0, nn_check_image(1, image.data(), image.size(), nullptr, nullptr));
}

TEST_F(AdaptTest, CancellingLeavesTheSessionAsItWas) {
    AdaptTake t{};
    const std::vector<int16_t> s = word(200, kLead, kLead + 39, 6000, kWhite, 1);
    ASSERT_EQ(ADAPT_OK, adapt_add_take(session, 0, 4, s.data(), s.size(), 30.0f, &t));
    std::atomic<int> cancel{1};
    EXPECT_EQ(ADAPT_CANCELLED, adapt_tune(session, nullptr, nullptr, &cancel));
    AdaptFigures f{};
    EXPECT_EQ(ADAPT_ERR_NOT_TUNED, adapt_figures(session, &f));
    float image[1];
    EXPECT_EQ(ADAPT_ERR_ARGS, adapt_image(session, image, 1));
}

TEST_F(AdaptTest, DroppedTakeIsForgotten) {
    AdaptTake t{};
    const std::vector<int16_t> s = word(200, kLead, kLead + 39, 6000, kWhite, 1);
    ASSERT_EQ(ADAPT_OK, adapt_add_take(session, 5, 4, s.data(), s.size(), 30.0f, &t));
    ASSERT_EQ(ADAPT_OK, adapt_add_take(session, 6, 0, s.data(), s.size(), 30.0f, &t));
    EXPECT_EQ(2, adapt_take_count(session));
    adapt_drop_take(session, 5);
    EXPECT_EQ(1, adapt_take_count(session));
    EXPECT_EQ(ADAPT_ERR_NO_TAKES, adapt_tune(session, nullptr, nullptr, nullptr));  // only a non-word left
}

TEST(AdaptSession, RefusesABrokenReplaySet) {
    std::vector<unsigned char> replay = small_replay(20, 1);
    AdaptSetup setup;
    setup.replay = replay.data();
    setup.replay_bytes = replay.size() / 2;  // truncated
    AdaptSession *s = nullptr;
    EXPECT_EQ(ADAPT_ERR_REPLAY, adapt_create(&setup, &s));
    EXPECT_EQ(nullptr, s);
    setup.replay_bytes = 3;
    EXPECT_EQ(ADAPT_ERR_REPLAY, adapt_create(&setup, &s));
    EXPECT_EQ(ADAPT_ERR_ARGS, adapt_create(nullptr, &s));
}

TEST(ReplaySet, RoundTripsWithinOneStepAndRefusesDamage) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-1.5f, 0.5f);
    const int n = 40;
    std::vector<float> x(static_cast<size_t>(n) * 585);
    std::vector<int> labels(n);
    for (float &v : x) v = d(rng);
    for (int i = 0; i < n; i++) labels[i] = (i * 7) % 21;
    x[5] = -44.25f;   // digital silence
    x[6] = 0.5f;
    std::vector<unsigned char> bytes;
    ASSERT_EQ(REPLAY_OK, replay_encode(x.data(), labels.data(), n, 39, 15, REPLAY_STEPS, &bytes));
    int count = 0, frames = 0, bands = 0, steps = 0;
    ASSERT_EQ(REPLAY_OK, replay_header(bytes.data(), bytes.size(), &count, &frames, &bands, &steps));
    EXPECT_EQ(n, count);
    EXPECT_EQ(39, frames);
    EXPECT_EQ(REPLAY_STEPS, steps);
    std::vector<float> y(x.size());
    std::vector<int> l(n);
    ASSERT_EQ(n, replay_decode(bytes.data(), bytes.size(), 39, 15, y.data(), l.data(), n));
    EXPECT_EQ(labels, l);
    for (size_t i = 0; i < x.size(); i++) {
        ASSERT_EQ(replay_quantise(x[i], REPLAY_STEPS), y[i]) << i;
        ASSERT_LE(std::fabs(x[i] - y[i]), 0.5f / REPLAY_STEPS + 1e-6f) << i;
    }
    EXPECT_EQ(REPLAY_ERR_CAPACITY, replay_decode(bytes.data(), bytes.size(), 39, 15, y.data(), l.data(), n - 1));
    EXPECT_EQ(REPLAY_ERR_SHAPE, replay_decode(bytes.data(), bytes.size(), 39, 14, y.data(), l.data(), n));
    EXPECT_EQ(REPLAY_ERR_TRUNCATED, replay_decode(bytes.data(), bytes.size() - 40, 39, 15, y.data(), l.data(), n));
    std::vector<unsigned char> bad = bytes;
    bad[0] = 'X';
    EXPECT_EQ(REPLAY_ERR_MAGIC, replay_decode(bad.data(), bad.size(), 39, 15, y.data(), l.data(), n));
    bad = bytes;
    bad[REPLAY_HEADER_BYTES + 3] = 21;  // a class the network does not have
    EXPECT_EQ(REPLAY_ERR_LABEL, replay_decode(bad.data(), bad.size(), 39, 15, y.data(), l.data(), n));
    labels[0] = 22;
    EXPECT_EQ(REPLAY_ERR_LABEL, replay_encode(x.data(), labels.data(), n, 39, 15, REPLAY_STEPS, &bytes));
}

// A saved tuning is the built-in network's shape or it is refused, with the reason.
TEST(SavedTuning, RefusesCorruptAndForeignImages) {
    const ResEntry *res = res_find("net1.f32");
    ASSERT_NE(nullptr, res);
    std::vector<float> good(res->size / 4);
    std::memcpy(good.data(), res->data, res->size);
    EXPECT_EQ(ADAPT_IMAGE_OK, adapt_check_image(good.data(), good.size()));
    EXPECT_EQ(ADAPT_IMAGE_SIZE, adapt_check_image(good.data(), good.size() - 1));
    std::vector<float> img = good;
    img[0] = 3.9f;  // format mark 3
    EXPECT_EQ(ADAPT_IMAGE_LAYOUT, adapt_check_image(img.data(), img.size()));
    img = good;
    img[5] = 25;   // hidden layer as 25 x 3: the same size, another layout
    img[6] = 3;
    EXPECT_EQ(ADAPT_IMAGE_SHAPE, adapt_check_image(img.data(), img.size()));
    img = good;
    img[30000] = std::nanf("");
    EXPECT_EQ(ADAPT_IMAGE_VALUE, adapt_check_image(img.data(), img.size()));
    img = good;
    img[19] = INFINITY;
    EXPECT_EQ(ADAPT_IMAGE_VALUE, adapt_check_image(img.data(), img.size()));
    // Network 0's image is not a tuning of network 1.
    const ResEntry *net0 = res_find("net0.f32");
    ASSERT_NE(nullptr, net0);
    std::vector<float> other(net0->size / 4);
    std::memcpy(other.data(), net0->data, net0->size);
    EXPECT_EQ(ADAPT_IMAGE_SIZE, adapt_check_image(other.data(), other.size()));
    // A network 1 of another hidden size, padded to the right length.
    Mlp m;
    mlp_init(&m, 585, 60, 21, 1);
    std::vector<float> smaller = mlp_image(m);
    smaller.resize(ADAPT_IMAGE_FLOATS, 0.0f);
    EXPECT_EQ(ADAPT_IMAGE_SHAPE, adapt_check_image(smaller.data(), smaller.size()));
}

TEST(SavedTuning, WritesAndReadsBackAndRefusesBadFiles) {
    const ResEntry *res = res_find("net1.f32");
    ASSERT_NE(nullptr, res);
    std::vector<float> good(res->size / 4), back(ADAPT_IMAGE_FLOATS);
    std::memcpy(good.data(), res->data, res->size);
    const std::string path = testing::TempDir() + "/tuning.f32";
    ASSERT_EQ(ADAPT_IMAGE_OK, adapt_write_image(path.c_str(), good.data()));
    EXPECT_FALSE(std::ifstream(path + ".tmp").good());
    ASSERT_EQ(ADAPT_IMAGE_OK, adapt_read_image(path.c_str(), back.data()));
    EXPECT_EQ(good, back);
    EXPECT_EQ(ADAPT_IMAGE_NO_FILE, adapt_read_image((path + ".missing").c_str(), back.data()));
    EXPECT_EQ(ADAPT_IMAGE_WRITE, adapt_write_image("/nonexistent-dir/t.f32", good.data()));
    {
        std::ofstream longer(path, std::ios::app | std::ios::binary);
        longer.write("\0\0\0\0", 4);
    }
    EXPECT_EQ(ADAPT_IMAGE_SIZE, adapt_read_image(path.c_str(), back.data()));
    {
        std::ofstream shorter(path, std::ios::binary);
        shorter.write(reinterpret_cast<const char *>(good.data()), 4 * 1000 + 2);
    }
    EXPECT_EQ(ADAPT_IMAGE_SIZE, adapt_read_image(path.c_str(), back.data()));
    std::remove(path.c_str());
}

TEST(ProposedSensitivity, LetsTheQuietestWordThroughWithTenDecibelsToSpare) {
    const float levels[] = {-12.0f, -24.3f, -18.0f};
    EXPECT_EQ(35.0f, adapt_propose_snr_from(levels, 3));  // ceil(24.3 + 10)
    const float loud[] = {0.0f};
    EXPECT_EQ(ADAPT_SNR_LOWEST, adapt_propose_snr_from(loud, 1));
    const float faint[] = {-66.0f};
    EXPECT_EQ(70.0f, adapt_propose_snr_from(faint, 1));
    EXPECT_EQ(0.0f, adapt_propose_snr_from(levels, 0));
}
