// What the voice tuning asks for, and how back, skip and keep move through it.
#include "TuningScript.h"

#include "words.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

// Four near words, each of which must appear exactly once in the script.
const char *const kNear[] = {"kép", "rend", "igaz", "nép"};
constexpr int kNearCount = 4;

TEST(TuningScript, EveryWordThreeTimesAndEachNearWordOnceInSlots) {
    TuningScript s(kNear, kNearCount, 7);
    // Every class word is asked kTakesPerWord times and each near word once. With the 3 takes the
    // per-word check below expects, that is 64 prompts.
    ASSERT_EQ(s.Count(), 20 * TuningScript::kTakesPerWord + kNearCount);
    std::map<std::string, int> times;
    std::set<int> slots;
    for (int i = 0; i < s.Count(); ++i) {
        const TuningPrompt &p = s.At(i);
        times[p.word]++;
        slots.insert(p.slot);
        // Class 0 marks a near word, which is asked in a single take. Any other class must carry
        // that class's word from kClassWords.
        if (p.cls == 0) {
            EXPECT_EQ(p.take, 1);
        } else {
            EXPECT_EQ(p.word, kClassWords[p.cls]);
        }
    }
    // Distinct slots, as many as there are prompts, with Count()-1 the largest, give each prompt
    // its own position and none beyond the end.
    EXPECT_EQ(slots.size(), static_cast<size_t>(s.Count())) << "one slot a prompt";
    EXPECT_EQ(*slots.rbegin(), s.Count() - 1);
    for (int cls = 1; cls < kClassCount; ++cls) EXPECT_EQ(times[kClassWords[cls]], 3) << kClassWords[cls];
    for (const char *w : kNear) EXPECT_EQ(times[w], 1) << w;
}

TEST(TuningScript, ShuffledBySeedAndNeverTheSameWordTwiceInARow) {
    // For each of 200 seeds, neighbouring prompts must differ in word, so even the takes of one
    // word are kept apart.
    for (unsigned seed = 1; seed <= 200; ++seed) {
        TuningScript s(kNear, kNearCount, seed);
        for (int i = 1; i < s.Count(); ++i)
            ASSERT_NE(s.At(i).word, s.At(i - 1).word) << "seed " << seed << " at " << i;
    }
    TuningScript a(kNear, kNearCount, 1), b(kNear, kNearCount, 1), c(kNear, kNearCount, 2);
    bool differs = false;
    // Seed 1 twice must give identical slot orders, and seed 2 must differ from it in at least one
    // slot.
    for (int i = 0; i < a.Count(); ++i) {
        EXPECT_EQ(a.At(i).slot, b.At(i).slot);
        differs |= a.At(i).slot != c.At(i).slot;
    }
    EXPECT_TRUE(differs);
}

TEST(TuningScript, KeepSkipAndBackMoveThroughThePrompts) {
    TuningScript s(kNear, kNearCount, 3);
    EXPECT_FALSE(s.Back()) << "nothing before the first";
    const int first = s.Current()->slot;
    s.Keep();
    const int second = s.Current()->slot;
    s.Skip();
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.AnswerAt(0), TuningScript::kKept);
    EXPECT_EQ(s.AnswerAt(1), TuningScript::kSkipped);
    // Back moves from position 2 to 1 and reopens the skipped prompt, and keeping it then replaces
    // kSkipped.
    ASSERT_TRUE(s.Back());
    EXPECT_EQ(s.Current()->slot, second) << "asked again";
    s.Keep();
    EXPECT_EQ(s.AnswerAt(1), TuningScript::kKept) << "a skipped word answered later counts";
    // After that Keep the position is 2 again, so two Backs return to the first prompt.
    ASSERT_TRUE(s.Back());
    ASSERT_TRUE(s.Back());
    EXPECT_EQ(s.Current()->slot, first);
    EXPECT_EQ(s.AnswerAt(0), TuningScript::kKept) << "going back keeps the take until a new one";
    while (!s.Done()) s.Keep();
    EXPECT_EQ(s.Current(), nullptr);
    EXPECT_EQ(s.KeptCount(), s.Count());
    s.Keep();  // past the end: nothing happens
    EXPECT_EQ(s.Position(), s.Count());
}

}  // namespace
