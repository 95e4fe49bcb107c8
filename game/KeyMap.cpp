/*
 * Maps a key press and the dialogue state to a KeyAction, and formats the sensitivity text.
 * Letters are folded to upper case first. N is decided before the tables, then palette keys, then
 * the command keys, then the arrow, keypad and function keys. Any other key yields the default
 * kSkip.
 */
#include "KeyMap.h"

#include <cstdio>

#include <wx/defs.h>

#include "words.h"

namespace {
constexpr int kOrangeIndex = 4;  // N is orange only while no question is open

struct KeyWord {
    int key;
    WordCode code;
};

constexpr KeyWord kCommandKeys[] = {
    {'I', kWordYes},           {'U', kWordNewGame},      {'G', kWordReveal},
    {WXK_ESCAPE, kWordQuit},   {WXK_RETURN, kWordEvaluate}, {WXK_NUMPAD_ENTER, kWordEvaluate},
    {WXK_BACK, kWordCancel},   {WXK_DELETE, kWordCancel}, {WXK_NUMPAD_DELETE, kWordCancel},
    {'M', kWordCancel},
};

KeyAction Word(int code) { return KeyAction{KeyAction::kWord, code}; }
}  // namespace

KeyAction MapKey(int keyCode, int dialogueState) {
    // 'n' becomes 'N', so both cases reach the same checks.
    if (keyCode >= 'a' && keyCode <= 'z') keyCode -= 'a' - 'A';
    if (keyCode == 'N')
        return Word(dialogueState != 0 ? kWordNo : kPalette[kOrangeIndex].value);
    // Entries with key 0 have no key; N is skipped because it was already decided above.
    for (const ColourInfo &c : kPalette)
        if (c.key != 0 && c.key != 'N' && keyCode == c.key) return Word(c.value);
    // Keys found in neither table fall through to the switch.
    for (const KeyWord &k : kCommandKeys)
        if (keyCode == k.key) return Word(k.code);
    switch (keyCode) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_ADD:
        return KeyAction{KeyAction::kSensitivity, +1};
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_NUMPAD_SUBTRACT:
        return KeyAction{KeyAction::kSensitivity, -1};
    case WXK_F1:
        return KeyAction{KeyAction::kHelp, 0};
    case WXK_F2:
        return KeyAction{KeyAction::kTune, 0};
    default:
        return KeyAction{};
    }
}

std::string SensitivityText(float db) {
    char text[64];
    // The blank comes before the sign as well: 5 dB gives "Érzékenység:   5 dB", and -5 dB gives
    // "Érzékenység:  -5 dB".
    std::snprintf(text, sizeof text, "Érzékenység: %s%2.0f dB", db < 10.0f ? " " : "",
                  static_cast<double>(db));
    return text;
}
