// Prompts.h — the names of the recorded prompts the game says.
//
// Each name is a WAVE resource (resources/prompts, made by
// tools/prompts/make-prompts.sh). Names are lower case and compared exactly
// (PromptPlayer::PlayOnce), so every caller takes them from here.
#pragma once

#include <string>

namespace prompt {

inline constexpr const char *kHello = "m_szia.wav";        // "Szia!": greeting and goodbye
inline constexpr const char *kStart = "m_kezd.wav";        // "Kezdheted a játékot!"
inline constexpr const char *kPardon = "m_tessek.wav";     // "Tessék?"
inline constexpr const char *kNo = "m_nem.wav";            // a question answered "nem"
inline constexpr const char *kSolution = "m_megfejtes.wav";  // before the hidden code is said
inline constexpr const char *kCancelled = "m_megsem.wav";  // the last colour taken back
inline constexpr const char *kNoMore = "m_nincstobb.wav";  // nothing to take back, or the row is full
inline constexpr const char *kMissed = "m_nemtalalt.wav";  // a row without pegs
inline constexpr const char *kLetsSee = "l2.wav";          // "Lássuk csak!", after kMissed by chance
inline constexpr const char *kWell = "l3.wav";             // "Nahát!", before kMissed by chance
inline constexpr const char *kAskNewGame = "q_uj.wav";
inline constexpr const char *kAskReveal = "q_szabad.wav";
inline constexpr const char *kAskQuit = "q_kilep.wav";

// A colour's spoken name, "c_" + colour value (words.h) + ".wav". The black
// ball's "c_4.wav" and the white ball's "c_2.wav" also name the pegs.
inline std::string ColourPrompt(int value) { return "c_" + std::to_string(value) + ".wav"; }

}  // namespace prompt
