// TuningScript.h — what the voice tuning asks the player to say, and in
// what order.
//
// Every vocabulary word (recogniser classes 1..20, words.h) kTakesPerWord
// times, and each of a few everyday words that sound near the vocabulary
// once (the tuning learns to reject those in this voice, as class 0). The
// order is shuffled with a seed, never the same word twice in a row. Each
// prompt keeps the slot it has in the unshuffled list, so a take asked
// again replaces the one it had.
//
//   script.Current()   the prompt being asked; nullptr once every prompt
//                      has been answered or skipped
//   script.Keep()      its take was kept: on to the next prompt
//   script.Skip()      no take for it: on to the next prompt
//   script.Back()      to the prompt before (asked again; its take stays
//                      kept until a new one replaces it); false at the first
//
// Asking the current prompt once more (a failed take, "redo") moves
// nothing in the script.
//
// Plain C++ without the GUI library, so the window's logic is testable.
#pragma once

#include <string>
#include <vector>

struct TuningPrompt {
    int slot;          // where its take is kept (0..Count()-1)
    int cls;           // recogniser class it is learnt as; 0 for a near word
    std::string word;  // what the player says (UTF-8)
    int take;          // 1..takes per word for a vocabulary word, 1 for a near word
};

class TuningScript {
public:
    static constexpr int kTakesPerWord = 3;
    enum Answer { kOpen = 0, kKept = 1, kSkipped = 2 };

    // near: the everyday words (UTF-8), near_count of them; every vocabulary
    // word takes_per_word times.
    TuningScript(const char *const *near, int near_count, unsigned seed, int takes_per_word = kTakesPerWord);

    int Count() const { return static_cast<int>(order_.size()); }
    int Position() const { return position_; }  // 0-based index of Current()
    const TuningPrompt *Current() const;
    int KeptWords() const;  // kept takes of vocabulary words (not near words)
    const TuningPrompt &At(int position) const { return prompts_[order_[position]]; }
    Answer AnswerAt(int position) const { return answers_[order_[position]]; }

    void Keep();
    void Skip();
    bool Back();

    bool Done() const { return position_ >= Count(); }
    int KeptCount() const;

private:
    void Record(Answer a);
    bool HasRepeat() const;

    std::vector<TuningPrompt> prompts_;  // in slot order
    std::vector<int> order_;             // shuffled slots
    std::vector<Answer> answers_;        // by slot
    int position_ = 0;
};
