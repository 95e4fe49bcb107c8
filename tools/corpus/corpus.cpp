// corpus.cpp — corpus files and word lists.
#include "corpus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// The order follows UttKind's values 0..3, because kind_name and kind_from_name index this array
// directly, which is also why both use the count 4.
static const char *const kKindNames[] = {"word", "oov", "fragment", "noise"};

const char *kind_name(int kind) { return kind >= 0 && kind < 4 ? kKindNames[kind] : "?"; }

int kind_from_name(const std::string &name) {
    for (int k = 0; k < 4; k++)
        if (name == kKindNames[k]) return k;
    // corpus_load rejects a line whose kind gives this -1.
    return -1;
}

// Entry 0 stands for class 0, the negatives, so that class n is entry n; that is why the array
// holds kVocabularyClasses + 1 words.
static const char *const kClassWords[kVocabularyClasses + 1] = {
    "-", "piros", "fehér", "zöld", "fekete", "sárga", "rózsaszín", "narancs",
    "kék", "lila", "barna", "szürke", "mégsem", "kilépés", "szabad a gazda",
    "új játék", "rendben", "igen", "nem", "súgó", "segítség"};

const char *class_word(int cls) {
    return cls >= 0 && cls <= kVocabularyClasses ? kClassWords[cls] : "?";
}

// Minimal pairs and near misses of the vocabulary, and the single words of
// the two-word commands, which alone mean nothing.
const char *const kNearWords[] = {
    "kép", "nép", "lép", "szép", "kés", "kéz", "kéj", "kend", "tét", "kert",
    "igaz", "ige", "iga", "irigy", "inget", "izom", "ideg",
    "rend", "remek", "rendel", "render", "tenger", "remeg", "kendő",
    "pirul", "pipa", "piszok", "pilis", "bíró", "firka",
    "fehérje", "fenék", "fekszik", "felhő", "veder", "tehén",
    "zöldség", "zörög", "zord", "zsold", "föld",
    "feleség", "keret", "kefe", "fecske",
    "sárkány", "sajt", "barka", "bárka", "szárny", "szarka",
    "rózsa", "rózsás", "ország", "mózes",
    "naranccsal", "parancs", "arany", "tarack",
    "liba", "líra", "lila akác", "villa", "pille",
    "barack", "bánat", "barom", "harang", "darab",
    "szűrő", "szőke", "türke", "szülés", "szörnyű",
    "mégis", "méreg", "rétes", "vésem", "nézem",
    "kilenc", "kilátás", "kalapács", "kilép", "lépés",
    "szabad", "gazda", "szabály", "szakad a gyolcs", "gazdag",
    "új", "játék", "ujjak", "tájék", "játszik",
    "rendőr", "tengerben", "remekben",
    "igény", "ingyen", "itten", "egyenes",
    "nemes", "neki", "mén", "hely", "nyelv", "kemény",
    "súly", "sugár", "szóló", "cipő", "súrol",
    "segít", "segéd", "szegény", "sebesség", "szépség"};
// Taken from the array's size, so adding a word needs no other change.
const int kNearWordCount = (int)(sizeof kNearWords / sizeof kNearWords[0]);

bool usable_negative(const std::string &w) {
    // Count UTF-8 code points; accept only lower-case Latin letters and the
    // Hungarian accented ones (all two-byte sequences starting with 0xC3/0xC5).
    int letters = 0;
    // Counts letters, not bytes: "kéz" is k, the two bytes of é, then z, so four bytes and three
    // letters. After a lead byte 0xC3 or 0xC5, the next byte is taken as its continuation.
    for (size_t i = 0; i < w.size();) {
        unsigned char c = (unsigned char)w[i];
        if (c >= 'a' && c <= 'z') { i++; letters++; continue; }
        if ((c == 0xC3 || c == 0xC5) && i + 1 < w.size()) { i += 2; letters++; continue; }
        // Upper case, digits, hyphens, apostrophes and any other multi-byte letter all reject the
        // word.
        return false;
    }
    if (letters < 3 || letters > 10) return false;
    for (int cls = 1; cls <= kVocabularyClasses; cls++) {
        std::string v = kClassWords[cls];
        if (w == v) return false;
        // Inflected forms ("pirosat", "igenis") would be a vocabulary word to
        // most players; short words ("kék", "nem") begin too many others.
        if (v.size() >= 5 && w.compare(0, v.size(), v) == 0) return false;
    }
    return true;
}

// ---- files ---------------------------------------------------------------

std::string corpus_save(const std::string &dir, const Corpus &c) {
    std::ofstream sp(dir + "/speakers.tsv");
    if (!sp) return dir + "/speakers.tsv: cannot write";
    for (const Speaker &s : c.speakers) {
        char line[256];
        // These ten tab-separated fields are what corpus_load requires. The split is written as a
        // word, "test" or "train", and read back the same way.
        snprintf(line, sizeof line, "%d\t%s\t%s\t%d\t%d\t%d\t%.4f\t%.4f\t%.1f\t%.4f\n", s.id,
                 s.split == kSplitTest ? "test" : "train", s.variant.c_str(), s.rate, s.pitch,
                 s.range, s.vtl, s.formant, s.pitchMedian, s.duration);
        sp << line;
    }
    std::ofstream ut(dir + "/utts.tsv");
    if (!ut) return dir + "/utts.tsv: cannot write";
    for (const Utterance &u : c.utts)
        ut << u.speaker << '\t' << u.cls << '\t' << kind_name(u.kind) << '\t' << u.offset << '\t'
           << u.count << '\t' << u.text << '\n';
    FILE *f = fopen((dir + "/audio.s16").c_str(), "wb");
    if (!f) return dir + "/audio.s16: cannot write";
    size_t n = fwrite(c.audio.data(), sizeof(int16_t), c.audio.size(), f);
    // Both a short write and a failing fclose count as a failure.
    if (fclose(f) != 0 || n != c.audio.size()) return dir + "/audio.s16: write failed";
    // The two ofstreams are still open; their state reflects any write that failed after they were
    // opened.
    if (!sp || !ut) return dir + ": write failed";
    return "";
}

std::string corpus_load(const std::string &dir, Corpus *out) {
    // The corpus is built in a local object and moved into *out only at the end, so *out is left
    // unchanged by any error.
    Corpus c;
    std::ifstream sp(dir + "/speakers.tsv");
    if (!sp) return dir + "/speakers.tsv: cannot open (run the corpus generator first)";
    std::string line;
    int lineNo = 0;
    while (std::getline(sp, line)) {
        lineNo++;
        // Tab-separated: variant names may contain spaces ("Mr serious").
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
        Speaker s;
        std::string split = f.size() == 10 ? f[1] : "";
        char *end = nullptr;
        bool ok = f.size() == 10;
        // A field counts only if strtod consumed all of it: "1.5x" and "" both set ok to false.
        // The integer fields are then truncated by the casts.
        auto num = [&](const std::string &v) {
            double d = std::strtod(v.c_str(), &end);
            ok = ok && end != v.c_str() && *end == 0;
            return d;
        };
        if (ok) {
            s.id = (int)num(f[0]); s.variant = f[2]; s.rate = (int)num(f[3]); s.pitch = (int)num(f[4]);
            s.range = (int)num(f[5]); s.vtl = num(f[6]); s.formant = num(f[7]); s.pitchMedian = num(f[8]);
            s.duration = num(f[9]);
        }
        // Ids must run 0, 1, 2 in file order, so a speaker's id is its index; the range check on
        // each utterance's speaker depends on this.
        if (!ok || s.id != (int)c.speakers.size() || (split != "train" && split != "test"))
            return dir + "/speakers.tsv: bad line " + std::to_string(lineNo);
        s.split = split == "test" ? kSplitTest : kSplitTrain;
        c.speakers.push_back(s);
    }
    FILE *f = fopen((dir + "/audio.s16").c_str(), "rb");
    if (!f) return dir + "/audio.s16: cannot open";
    // The file's size comes from seeking to its end; each sample is two bytes, and an odd last
    // byte is dropped.
    fseek(f, 0, SEEK_END);
    long bytes = ftell(f);
    fseek(f, 0, SEEK_SET);
    c.audio.resize(bytes / 2);
    size_t got = fread(c.audio.data(), 2, c.audio.size(), f);
    fclose(f);
    if (got != c.audio.size()) return dir + "/audio.s16: short read";
    // The audio is read before utts.tsv so that every offset + count can be checked against the
    // number of samples.
    std::ifstream ut(dir + "/utts.tsv");
    if (!ut) return dir + "/utts.tsv: cannot open";
    lineNo = 0;
    while (std::getline(ut, line)) {
        lineNo++;
        Utterance u;
        std::string kind;
        std::istringstream is(line);
        // The first five fields contain no spaces, so whitespace-separated extraction reads them.
        if (!(is >> u.speaker >> u.cls >> kind >> u.offset >> u.count))
            return dir + "/utts.tsv: bad line " + std::to_string(lineNo);
        std::getline(is, u.text);
        // Only one separating tab is removed. The text may be empty, as for an unnamed sound.
        if (!u.text.empty() && u.text[0] == '\t') u.text.erase(0, 1);
        u.kind = kind_from_name(kind);
        if (u.kind < 0 || u.speaker < 0 || u.speaker >= (int)c.speakers.size() || u.cls < 0 ||
            u.cls > kVocabularyClasses || u.offset < 0 || u.count <= 0 ||
            u.offset + u.count > (int64_t)c.audio.size())
            return dir + "/utts.tsv: bad line " + std::to_string(lineNo);
        c.utts.push_back(u);
    }
    *out = std::move(c);
    return "";
}

// rfind starting at position 0 can only match there, so this is a starts-with test.
bool speaker_is_festival(const Speaker &s) { return s.variant.rfind(kFestivalPrefix, 0) == 0; }
