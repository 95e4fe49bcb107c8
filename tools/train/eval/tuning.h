// tuning.h — the voice tuning measured on the tuning speakers (make eval).
//
// The tuning corpus (tarkabab-corpus --tuning) holds speakers of voices
// training never heard, each saying every vocabulary word four times at
// tempos and pitches of their own, the tuning window's near words twice and
// the usual negatives. For every speaker: the first takes of each word (one,
// two or three) and the first take of each near word, each in a session of
// its own in one quiet room, go through tarkabab-tune as the player's takes;
// the other takes and the negatives, in sessions of other rooms (quiet, 20,
// 10 and 5 dB SNR), go through tarkabab-recognise with the built-in and the
// tuned networks. Another speaker's sessions on the same tuned networks
// measure what the tuning costs a second player of the same game.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

struct TuningEvalOptions {
    std::string corpus;      // the tuning corpus
    std::string recognise;   // tarkabab-recognise
    std::string tune;        // tarkabab-tune
    std::string work;        // for the takes, sessions and networks
    uint64_t seed = 7;
};

// Measures and writes the report's section (Markdown) into md. "" or a message.
std::string tuning_section(const TuningEvalOptions &o, std::ostream &md);
