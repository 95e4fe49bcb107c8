// Settings.h — the per-user settings file.
//
// Lives in $XDG_CONFIG_HOME/Vextorn/<app name>.conf (~/.config when the
// variable is unset or empty), in the GUI library's file-config format
// with every key at the top level:
//   PosX PosY            game window position          (long)
//   HelpPosX HelpPosY    help window position          (long)
//   HelpSizeX HelpSizeY  help window size              (long)
//   SNR                  recogniser sensitivity, dB    (long)
//   Sugo                 help has been offered once    (bool)
//
// Each key is read on its own, so a damaged file costs only what is
// damaged: a malformed line (invalid UTF-8, a control character, no "=",
// an unclosed "[group") is skipped, and a key whose value does not parse
// as its type reads as the caller's default. The other keys are unharmed.
// Only keys above the first "[group]" line count; a key given twice takes
// its last value. A file larger than 64 KiB is not ours and reads as
// empty. Nothing is reported.
//
// Save writes what was read back with the written keys changed or added:
// keys, comments and groups the game does not know are kept, malformed
// lines are dropped. It writes a temporary file next to the real one and
// renames it over it, so an interrupted save never leaves a broken file.
#pragma once

#include <wx/string.h>

#include <climits>
#include <string>
#include <vector>

class SettingsStore {
public:
    static constexpr const char *kVendor = "Vextorn";

    // Path of the settings file for an application name.
    static wxString FilePath(const wxString &appName);
    // Path of the player's voice tuning, beside the settings file
    // (<app name>-net1.f32: network 1 tuned to the player's voice).
    static wxString TuningPath(const wxString &appName);

    // Opens (reads) the file; a missing or unreadable file counts as empty.
    explicit SettingsStore(const wxString &path);

    // The key's value, or fallback when the key is missing, its value is
    // not a whole number, or it lies outside [min, max].
    long ReadLong(const char *key, long fallback, long min = LONG_MIN, long max = LONG_MAX) const;
    // A whole number (non-zero is true) or true/false; otherwise fallback.
    bool ReadBool(const char *key, bool fallback) const;
    void WriteLong(const char *key, long value);
    void WriteBool(const char *key, bool value);

    bool Save();  // false when the file could not be written

    // The text Save would write (for tests).
    std::string Text() const;

    // True when every line of text is blank, a comment ("#", ";"), a
    // "[group]" or a key=value line, and the text is valid UTF-8 without
    // control characters (tabs and a line's closing CR apart).
    static bool IsWellFormed(const std::string &text);

private:
    struct Line {
        std::string text;   // as read, or as rewritten by a Write
        std::string key;    // empty unless a top-level key=value line
        std::string value;  // trimmed
    };
    const Line *Find(const char *key) const;
    void Write(const char *key, const std::string &value);

    wxString path_;
    std::vector<Line> lines_;  // the well-formed lines, in file order
    size_t topLevelEnd_ = 0;   // index of the first "[group]" line, or lines_.size()
};

// Replaces the file at path with data through a temporary file and a rename,
// so neither a reader nor an interrupted write ever sees half a file; durable
// also syncs the data to disk before the rename. False when it failed.
bool WriteFileAtomically(const std::string &path, const std::string &data, bool durable);
