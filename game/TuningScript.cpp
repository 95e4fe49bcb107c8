/*
 * Builds every prompt in slot order, vocabulary classes from kFirstWordClass once per take and
 * then the near words as class 0, and shuffles the slots with the seed. position_ walks that
 * shuffled order; Keep and Skip record an answer under the current prompt's slot and advance,
 * while Back only steps back, so answers_ and prompts_ stay indexed by slot and order_ alone
 * decides what is asked next.
 */
#include "TuningScript.h"

#include <algorithm>
#include <random>

#include "words.h"

namespace {
// Class 0 is for near words, so vocabulary starts above it.
constexpr int kFirstWordClass = 1;
}  // namespace

TuningScript::TuningScript(const char *const *near, int near_count, unsigned seed, int takes_per_word) {
    for (int take = 1; take <= takes_per_word; ++take)
        for (int cls = kFirstWordClass; cls < kClassCount; ++cls)
            prompts_.push_back({0, cls, kClassWords[cls], take});
    for (int i = 0; i < near_count; ++i) prompts_.push_back({0, 0, near[i], 1});
    for (size_t i = 0; i < prompts_.size(); ++i) prompts_[i].slot = static_cast<int>(i);
    answers_.assign(prompts_.size(), kOpen);

    order_.resize(prompts_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
    // Shuffled until no word comes twice in a row (a few tries at most: with
    // three takes of twenty words about one shuffle in six has no repeat).
    std::mt19937 rng(seed);
    // If every try still has a repeat, the last shuffle is used as it is.
    constexpr int kMaxShuffles = 1000;
    for (int tries = 0; tries < kMaxShuffles; ++tries) {
        std::shuffle(order_.begin(), order_.end(), rng);
        if (!HasRepeat()) break;
    }
}

bool TuningScript::HasRepeat() const {
    for (size_t i = 1; i < order_.size(); ++i)
        if (prompts_[order_[i]].word == prompts_[order_[i - 1]].word) return true;
    return false;
}

const TuningPrompt *TuningScript::Current() const {
    return Done() ? nullptr : &prompts_[order_[position_]];
}

void TuningScript::Record(Answer a) {
    if (Done()) return;
    answers_[order_[position_]] = a;
    ++position_;
}

void TuningScript::Keep() { Record(kKept); }

void TuningScript::Skip() { Record(kSkipped); }

// The earlier answer stays until Keep or Skip overwrites that slot.
bool TuningScript::Back() {
    if (position_ == 0) return false;
    --position_;
    return true;
}

int TuningScript::KeptCount() const {
    return static_cast<int>(std::count(answers_.begin(), answers_.end(), kKept));
}

int TuningScript::KeptWords() const {
    int n = 0;
    for (size_t i = 0; i < prompts_.size(); ++i) n += answers_[i] == kKept && prompts_[i].cls != 0;
    return n;
}
