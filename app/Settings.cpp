/*
 * Reads and writes a small key=value settings file, keeping every well-formed line so that a
 * rewrite changes only the keys it writes. The constructor reads at most kMaxFileBytes, drops a
 * UTF-8 BOM and any malformed lines, and notes which lines come before the first [group]. Only
 * those top-level entries are read or written. Save goes through WriteFileAtomically, which writes
 * a temp file and renames it over the target; GameWindow uses it for its state dump too.
 */
#include "Settings.h"

#include <wx/filename.h>
#include <wx/utils.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace {
constexpr long kMaxFileBytes = 64 * 1024;  // a settings file is a few hundred bytes

// The file's text, or an empty text when it cannot be read or is too large
// to be ours.
std::string ReadSmallFile(const wxString &path) {
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in) return std::string();
    // One byte more than the limit is read, so a file of exactly the limit is kept while a
    // 70000-byte file is seen as too large and yields empty text.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(&text[0], kMaxFileBytes + 1);
    text.resize(static_cast<size_t>(in.gcount()));
    return text.size() > static_cast<size_t>(kMaxFileBytes) ? std::string() : text;
}

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";  // some editors start a file with it

struct BoolWord {
    const char *text;
    bool value;
};
const BoolWord kBoolWords[] = {{"true", true}, {"false", false}};

enum LineKind { kBlank, kComment, kGroup, kEntry, kMalformed };

std::string Trimmed(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// One line of the file, without its line feed; a closing CR is allowed.
LineKind Classify(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char c : line)
        if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || c == '\x7f') return kMalformed;
    // A non-empty line that is not valid UTF-8 converts to an empty wxString and counts as
    // malformed.
    if (!line.empty() && wxString::FromUTF8(line.data(), line.size()).empty()) return kMalformed;
    const std::string text = Trimmed(line);
    if (text.empty()) return kBlank;
    if (text[0] == '#' || text[0] == ';') return kComment;
    if (text[0] == '[') return text.back() == ']' ? kGroup : kMalformed;
    const size_t eq = text.find('=');
    if (eq == std::string::npos || Trimmed(text.substr(0, eq)).empty()) return kMalformed;
    return kEntry;
}

// A whole decimal number with an optional sign and nothing else, within
// the range of long.
bool ParseLong(const std::string &text, long *value) {
    const char *begin = text.data();
    const char *end = begin + text.size();
    // from_chars takes no leading plus, so one is skipped, but not in "+-5", which would otherwise
    // parse as -5. Trailing text such as "12x" fails because r.ptr stops short of end.
    if (begin != end && *begin == '+' && begin + 1 != end && begin[1] != '-') ++begin;
    const std::from_chars_result r = std::from_chars(begin, end, *value);
    return begin != end && r.ec == std::errc() && r.ptr == end;
}

bool WriteAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A zero or failed write stops the loop; a short write continues from where it ended.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

namespace {
wxString VendorFolder() {
    wxString base;
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config.
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty())
        base = wxFileName::GetHomeDir() + "/.config";
    return base + "/" + SettingsStore::kVendor + "/";
}
}  // namespace

wxString SettingsStore::FilePath(const wxString &appName) { return VendorFolder() + appName + ".conf"; }

wxString SettingsStore::TuningPath(const wxString &appName) { return VendorFolder() + appName + "-net1.f32"; }

bool SettingsStore::IsWellFormed(const std::string &text) {
    std::istringstream in(text);
    std::string line;
    // Empty text counts as well-formed.
    while (std::getline(in, line))
        if (Classify(line) == kMalformed) return false;
    return true;
}

SettingsStore::SettingsStore(const wxString &path) : path_(path) {
    std::string text = ReadSmallFile(path);
    if (text.compare(0, sizeof kUtf8Bom - 1, kUtf8Bom) == 0) text.erase(0, sizeof kUtf8Bom - 1);
    std::istringstream in(text);
    std::string raw;
    bool topLevel = true;
    while (std::getline(in, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const LineKind kind = Classify(raw);
        if (kind == kMalformed) continue;
        // After the first group, every later line is kept for rewriting but is not parsed as a
        // key.
        if (kind == kGroup) topLevel = false;
        Line line{raw, {}, {}};
        if (kind == kEntry && topLevel) {
            const size_t eq = raw.find('=');
            line.key = Trimmed(raw.substr(0, eq));
            line.value = Trimmed(raw.substr(eq + 1));
        }
        lines_.push_back(line);
        // topLevelEnd_ points just past the last line before the first group, so new keys are
        // inserted there, above any group.
        if (topLevel) topLevelEnd_ = lines_.size();
    }
}

const SettingsStore::Line *SettingsStore::Find(const char *key) const {
    // The search runs from the end, so when a key appears twice, as in PosX=1 then PosX=5, the 5
    // is read.
    for (size_t i = topLevelEnd_; i-- > 0;)
        if (lines_[i].key == key) return &lines_[i];
    return nullptr;
}

long SettingsStore::ReadLong(const char *key, long fallback, long min, long max) const {
    const Line *line = Find(key);
    long value = 0;
    // A missing key, an unparsable value or one outside [min, max] all give the fallback.
    if (!line || !ParseLong(line->value, &value) || value < min || value > max) return fallback;
    return value;
}

bool SettingsStore::ReadBool(const char *key, bool fallback) const {
    const Line *line = Find(key);
    if (!line) return fallback;
    long number = 0;
    // Any number counts: 0 is false, and 2 or -1 is true. Otherwise "true" or "false" is matched
    // in any case.
    if (ParseLong(line->value, &number)) return number != 0;
    for (const BoolWord &word : kBoolWords)
        if (strcasecmp(line->value.c_str(), word.text) == 0) return word.value;
    return fallback;
}

void SettingsStore::Write(const char *key, const std::string &value) {
    const std::string text = std::string(key) + "=" + value;
    bool found = false;
    // Every duplicate of the key is rewritten, so Find returns the new value whichever copy it
    // reaches; the rewritten line loses its original spacing.
    for (size_t i = 0; i < topLevelEnd_; ++i) {
        if (lines_[i].key != key) continue;
        lines_[i].text = text;
        lines_[i].value = value;
        found = true;
    }
    if (found) return;
    lines_.insert(lines_.begin() + static_cast<long>(topLevelEnd_), Line{text, key, value});
    ++topLevelEnd_;
}

void SettingsStore::WriteLong(const char *key, long value) { Write(key, std::to_string(value)); }

void SettingsStore::WriteBool(const char *key, bool value) { Write(key, value ? "1" : "0"); }

std::string SettingsStore::Text() const {
    std::string text;
    for (const Line &line : lines_) text += line.text + "\n";
    return text;
}

bool SettingsStore::Save() {
    wxFileName name(path_);
    if (!name.DirExists() && !wxFileName::Mkdir(name.GetPath(), 0700, wxPATH_MKDIR_FULL)) return false;
    return WriteFileAtomically(std::string(path_.fn_str()), Text(), true);
}

bool WriteFileAtomically(const std::string &path, const std::string &data, bool durable) {
    std::string temp = path + ".tmp";
    // The temp file sits beside the target, so the rename stays on one filesystem. An existing
    // .tmp is truncated, and the file is created owner-only.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // With durable set, the data is fsynced before the rename, so the target holds either the old
    // or the new content.
    bool ok = WriteAll(fd, data) && (!durable || ::fsync(fd) == 0);
    ok = ::close(fd) == 0 && ok;
    // On any failure the temp file is removed and the target is left as it was.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
