/*
 * Turns the recogniser's count of held-back words into an occasional hint: Update spots a new word
 * against seen_, throttles with shown_ and last_ms_, then UpPresses counts the Up presses that
 * would let it through and Text phrases them.
 */
#include "QuietHint.h"

#include <cmath>

#include "speech/sensitivity.h"

namespace {

// "egyszer", "kétszer", ...: how many times, as the hint says it.
constexpr const char *kTimes[] = {
    "egyszer", "kétszer", "háromszor", "négyszer", "ötször", "hatszor", "hétszer",
    "nyolcszer", "kilencszer", "tízszer", "tizenegyszer", "tizenkétszer", "tizenháromszor"};
constexpr int kMostTimes = sizeof kTimes / sizeof kTimes[0];

}  // namespace

int QuietHint::UpPresses(float needed_db, float sensitivity_db) {
    const float wanted = needed_db + kSpareDb - sensitivity_db;
    // The needed level plus kSpareDb above the current sensitivity, rounded up to whole steps;
    // e.g. needed 12, sensitivity 3 makes wanted 14 dB, which at a 5 dB step is ceil(2.8) = 3
    // presses.
    int presses = wanted > 0.0f ? static_cast<int>(std::ceil(wanted / REC_SNR_STEP)) : 1;
    const int room = static_cast<int>((REC_SNR_MAX - sensitivity_db) / REC_SNR_STEP);
    if (presses > room) presses = room;
    return presses < 1 ? 1 : presses;
}

std::string QuietHint::Text(int presses) {
    if (presses < 1) presses = 1;
    if (presses > kMostTimes) presses = kMostTimes;
    return std::string("Halkan hallak. Beszélj hangosabban, vagy nyomd meg ") + kTimes[presses - 1] +
           " a ↑ nyilat!";
}

std::string QuietHint::Update(int words, float needed_db, float sensitivity_db, int64_t now_ms) {
    if (words < seen_) seen_ = 0;  // the recogniser restarted its count
    if (words == seen_) return {};
    seen_ = words;
    // A word inside the interval is still marked seen, so it never gets a later hint.
    if (shown_ && now_ms - last_ms_ < kMinIntervalMs) return {};
    shown_ = true;
    last_ms_ = now_ms;
    return Text(UpPresses(needed_db, sensitivity_db));
}
