// The settings reader against damaged files: seeded random mutations of a
// real settings file (bytes flipped, inserted, deleted, lines doubled,
// swapped, cut short, garbage lines added). Run under the sanitizers by
// `make sanitize`, where a crash or an out-of-bounds read fails it. For
// every mutated file:
//   - every key reads as its default or as a number the file gives it on
//     a line of its own ("Key=<that number>", blanks and leading zeros
//     allowed);
//   - saving writes a well-formed file that reads back the same values;
// and, separately, a well-formed key survives any malformed neighbour.
// The seed is fixed, so a failure repeats; the seed and the file are
// printed with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Settings.h"

namespace {

constexpr unsigned kSeed = 20240613;
constexpr int kMutatedFiles = 3000;
constexpr int kSavedEvery = 10;       // every tenth file is also saved and read back
constexpr int kNeighbourCases = 1000;
constexpr int kMaxMutations = 6;

struct Key {
    const char *name;
    long value;     // in the file before mutation
    long fallback;  // what the reader is given
};
const Key kKeys[] = {{"PosX", 300, 160},     {"PosY", -25, 50},     {"HelpPosX", 530, 390},
                     {"HelpPosY", 50, 51},   {"HelpSizeX", 430, 431}, {"HelpSizeY", 440, 441},
                     {"SNR", 20, 30},        {"Sugo", 1, 0}};

std::string CleanFile() {
    std::string text = "# written by a test\n";
    for (const Key &k : kKeys) text += std::string(k.name) + "=" + std::to_string(k.value) + "\n";
    return text + "Other=keep me\n[Group]\nInner=2\n";
}

// Something a mutation inserts: random bytes, or pieces that look like the
// file's own syntax, so mutations build near-valid lines too.
std::string Fragment(std::mt19937 &rng) {
    static const std::string kPieces[] = {"=",    "\n",   "\r",   "[",        "]",     "#",       " ",
                                          "\t",   "-",    "+",    "0",        "\xc3",  "\xff",    "PosX",
                                          "SNR=", "Sugo=", "true", "\xc3\xa1", "\n[G]\n", std::string(1, '\0'),
                                          "99999999999999999999"};
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
        std::string bytes;
        std::uniform_int_distribution<int> length(1, 8), byte(0, 255);
        for (int n = length(rng); n > 0; --n) bytes += static_cast<char>(byte(rng));
        return bytes;
    }
    return kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(rng)];
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

std::string Mutated(std::string text, std::mt19937 &rng) {
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
    const int mutations = std::uniform_int_distribution<int>(1, kMaxMutations)(rng);
    for (int m = 0; m < mutations; ++m) {
        switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
        case 0:  // flip a byte
            if (!text.empty()) text[pick(text.size() - 1)] ^= static_cast<char>(1 << pick(7));
            break;
        case 1:  // insert a fragment
            text.insert(pick(text.size()), Fragment(rng));
            break;
        case 2:  // delete a range
            if (!text.empty()) {
                const size_t at = pick(text.size() - 1);
                text.erase(at, pick(8));
            }
            break;
        case 3: {  // double a line
            std::vector<std::string> lines = Lines(text);
            const size_t i = pick(lines.size() - 1);
            lines.insert(lines.begin() + static_cast<long>(i), lines[i]);
            text = Joined(lines);
            break;
        }
        case 4: {  // swap two lines
            std::vector<std::string> lines = Lines(text);
            std::swap(lines[pick(lines.size() - 1)], lines[pick(lines.size() - 1)]);
            text = Joined(lines);
            break;
        }
        case 5:  // cut short
            text.resize(pick(text.size()));
            break;
        default: {  // a line of garbage
            std::vector<std::string> lines = Lines(text);
            lines.insert(lines.begin() + static_cast<long>(pick(lines.size())), Fragment(rng) + Fragment(rng));
            text = Joined(lines);
            break;
        }
        }
    }
    return text;
}

// Whether text has a line giving key the value that was read: the key,
// "=", then the number with an optional sign and leading zeros (for Sugo,
// true when the value is 1), blanks around each part.
bool FileGives(const std::string &text, const std::string &key, long value) {
    static std::map<std::pair<std::string, long>, std::regex> cache;
    auto found = cache.find({key, value});
    if (found == cache.end()) {
        std::string number;
        if (key == "Sugo")
            number = value ? "([Tt][Rr][Uu][Ee]|[-+]?0*[1-9][0-9]*)" : "([Ff][Aa][Ll][Ss][Ee]|[-+]?0+)";
        else if (value < 0)
            number = "-0*" + std::to_string(value).substr(1);
        else
            number = "\\+?0*" + std::to_string(value);
        const std::regex line("(^|\n)[ \t]*" + key + "[ \t]*=[ \t]*" + number + "[ \t]*\r?(\n|$)");
        found = cache.emplace(std::make_pair(key, value), line).first;
    }
    return std::regex_search(text, found->second);
}

class SettingsFuzz : public ::testing::Test {
protected:
    std::string dir;
    wxString path;
    void SetUp() override {
        // tmpfs where there is one: a save syncs the file to disk.
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = base + "/tarkabab-fuzz-XXXXXX";
        dir = mkdtemp(&tmpl[0]);
        path = wxString::FromUTF8(dir + "/tarkabab.conf");
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    void Write(const std::string &text) {
        std::ofstream(std::string(path.utf8_str()), std::ios::binary | std::ios::trunc) << text;
    }
};

long Read(const SettingsStore &store, const Key &k) {
    if (std::string(k.name) == "Sugo") return store.ReadBool(k.name, k.fallback != 0) ? 1 : 0;
    return store.ReadLong(k.name, k.fallback);
}

TEST_F(SettingsFuzz, MutatedFilesReadAsDefaultsOrWhatTheyStateAndSaveCleanly) {
    std::mt19937 rng(kSeed);
    const std::string clean = CleanFile();
    int survived = 0;
    for (int n = 0; n < kMutatedFiles; ++n) {
        const std::string text = Mutated(clean, rng);
        Write(text);
        SettingsStore store(path);
        std::vector<long> values;
        for (const Key &k : kKeys) {
            const long v = Read(store, k);
            values.push_back(v);
            if (v == k.value) ++survived;
            ASSERT_TRUE(v == k.fallback || FileGives(text, k.name, v))
                << "file " << n << " (seed " << kSeed << "): " << k.name << " read as " << v << " from\n"
                << text;
        }
        if (n % kSavedEvery) continue;
        for (size_t i = 0; i < values.size(); ++i) {
            if (std::string(kKeys[i].name) == "Sugo")
                store.WriteBool(kKeys[i].name, values[i] != 0);
            else
                store.WriteLong(kKeys[i].name, values[i]);
        }
        ASSERT_TRUE(store.Save());
        std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(SettingsStore::IsWellFormed(saved)) << "file " << n << " saved as\n" << saved;
        SettingsStore again(path);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(Read(again, kKeys[i]), values[i]) << "file " << n << ": " << kKeys[i].name << "\n" << text;
    }
    // With this seed 64 % of the keys keep their value. Only about one file
    // in three is still well-formed after its mutations, so a reader that
    // gave up on the whole file at its first flaw would keep under 36 %.
    EXPECT_GT(survived, kMutatedFiles * static_cast<int>(std::size(kKeys)) / 2);
}

// A line with a control character or a byte that is not UTF-8 is malformed
// whatever else it holds; every other key reads as stored.
TEST_F(SettingsFuzz, AWellFormedKeySurvivesABadNeighbour) {
    std::mt19937 rng(kSeed + 1);
    const std::vector<std::string> clean = Lines(CleanFile());
    const char kSpoilers[] = {'\x01', '\x1b', '\x7f', '\x00', '\xff', '\xc3'};
    for (int n = 0; n < kNeighbourCases; ++n) {
        std::string bad = Fragment(rng) + Fragment(rng) + Fragment(rng);
        for (char &c : bad)
            if (c == '\n' || c == '\r') c = ' ';
        const char spoiler = kSpoilers[std::uniform_int_distribution<size_t>(0, sizeof kSpoilers - 1)(rng)];
        if (spoiler == '\xc3')
            bad += spoiler;  // a lead byte with nothing after it
        else
            bad.insert(std::uniform_int_distribution<size_t>(0, bad.size())(rng), 1, spoiler);
        std::vector<std::string> lines = clean;
        lines.insert(lines.begin() + static_cast<long>(std::uniform_int_distribution<size_t>(1, 8)(rng)), bad);
        const std::string text = Joined(lines);
        Write(text);
        SettingsStore store(path);
        for (const Key &k : kKeys)
            ASSERT_EQ(Read(store, k), k.value) << "case " << n << ": " << k.name << " lost to its neighbour in\n"
                                              << text;
    }
}

}  // namespace
