// QuietHint.h — telling a quiet player why nothing happens.
//
// The recogniser counts words that network 0 heard but the sensitivity held
// back (rec_quiet in the speech core), with the sensitivity the latest one
// would have needed. Without a word of explanation a quiet player only
// sees the game ignore them, so the window polls that report and shows a
// hint: speak louder, or press Up this many times. Hints come at most once
// every kMinIntervalMs; the sensitivity itself is never changed here.
//
//   hint.Update(words, needed_db, sensitivity_db, now_ms)
//       -> the hint text when a new held-back word calls for one now,
//          otherwise ""
//   QuietHint::UpPresses(needed_db, sensitivity_db)
//       -> Up presses (5 dB each) that let such a word through with
//          kSpareDb to spare, within the 70 dB limit; at least 1
//   QuietHint::Text(presses) -> the hint for that many presses (UTF-8)
#pragma once

#include <cstdint>
#include <string>

class QuietHint {
public:
    static constexpr int64_t kMinIntervalMs = 10000;
    static constexpr float kSpareDb = 5.0f;  // a word's loudest part varies from take to take

    std::string Update(int words, float needed_db, float sensitivity_db, int64_t now_ms);

    static int UpPresses(float needed_db, float sensitivity_db);
    static std::string Text(int presses);

private:
    int seen_ = 0;            // held-back words already answered or skipped
    int64_t last_ms_ = 0;     // when the last hint was shown
    bool shown_ = false;
};
