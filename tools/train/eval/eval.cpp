// eval.cpp — `tarkabab-eval`: how well the shipped networks hear held-out
// speakers, measured through `tarkabab-recognise`, the game's own path.
//
// Sessions of the corpus's held-out speakers (voice variants never trained
// on) are written as 20 000 Hz WAV files, clean and at 20, 10 and 5 dB SNR,
// in rooms that include settings never used in training (fan noise, the
// telephone band). Noise-only files measure false words per minute.
// `tarkabab-recognise` classifies every file; its lines are matched to the
// known utterances by frame overlap. Writes the Markdown report and a
// confusion-matrix picture (drawn by ImageMagick's `convert`).
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "augment.h"
#include "cli.h"
#include "corpus.h"
#include "harvest.h"
#include "scoring.h"
#include "tuning.h"
#include "train_io.h"
#include "wav.h"

namespace {

// Class 0 is the rejection answer and 1..20 the vocabulary, so a class value indexes arrays of
// this size directly; the confusion matrix adds one row and one column beyond it.
constexpr int kClasses = 21;
// The last column of the 22 × 22 confusion matrix, where score() counts a negative result from
// utterance_result, that is, no recogniser line was matched to the utterance.
constexpr int kMissCol = 21;              // confusion column: no word detected
// Shares index 21 with kMissCol on the other axis: every negative utterance adds to this row,
// whatever the answer; draw_confusion draws rows 1..21 and never row 0.
constexpr int kOovRow = 21;               // confusion row: negatives
// Four conditions of converter-noise rooms make the goals; a fifth repeats the
// clean sessions with digital silence (exact zeros between and inside words),
// as synthesised speech, a noise suppressor or an undithered sound server
// delivers them.
constexpr int kConditions = 4;
// Index of the digital-silence condition in the per-condition arrays; it sits after the four goal
// conditions, so loops up to kConditions leave it out and loops up to kAllConditions include it.
constexpr int kDigital = kConditions;
constexpr int kAllConditions = kConditions + 1;
// The digital condition reuses the clean SNR; what sets it apart is room_make_dry and
// room.digital, applied in main.
const float kConditionSnr[kAllConditions] = {kCleanSnr, 20, 10, 5, kCleanSnr};
const char *const kConditionName[kAllConditions] = {"clean", "20 dB", "10 dB", "5 dB", "clean, as synthesised"};
// Each noise kind gets two files of kNoiseMinutesPerKind * 30 seconds each: 2.0 * 30 = 60 s, so
// 120 s per kind, the 2 minutes the name promises.
constexpr double kNoiseMinutesPerKind = 2.0;

// Command-line settings, filled in place by cli_parse through the pointers in main's option table;
// the defaults stand when an option is absent.
struct Options {
    std::string corpus = "corpus", recognise = "tarkabab-recognise", work = "eval.tmp";
    // pngLink is the image reference written into the Markdown; when it is left empty, main sets
    // it to the file-name part of png.
    std::string md = "recognition.md", png = "recognition-confusion.png", pngLink;
    std::string nets;         // when set: these images, in-process, instead of the program
    std::string notes;        // Markdown appended to the report (the developer's notes)
    std::string tuningCorpus; // when set with tune: the voice tuning's section, measured on this corpus
    std::string tune;         // tarkabab-tune
    bool tuningOnly = false;  // write the voice tuning's section alone
    // Every file's Rng is derived from this seed through seed_mix, so the same seed and corpus
    // draw the same rooms and utterance orders.
    uint64_t seed = 7;
};

// What went into one written WAV file, kept so the recogniser's lines for that path can be scored
// against it; condition is the index into kConditionName, or -1, and the room fields and festival
// choose the tallies the file is added to.
struct FileTruth {
    std::string path;
    int condition;            // 0..3, or -1 for noise only
    int noise;                // NoiseKind
    int mic;                  // MicKind
    bool reverb;
    bool clipped;             // driven into the rails
    bool festival;            // a held-out Festival voice: reported on its own
    int speaker;              // -1 for noise only
    double seconds;
    // Only the samples are cleared; placed keeps the utterances' frame spans that score() needs.
    Session session;          // samples dropped after writing
};

// Counts for one slice of files; main keeps one Tally per condition, microphone, noise kind,
// reverb and clipping state, Festival condition and Festival voice, and adds the goal conditions
// into a total.
struct Tally {
    int words = 0, correct = 0, rejected = 0, missed = 0, substituted = 0;
    int perClassWords[kClasses] = {}, perClassCorrect[kClasses] = {};
    int oov = 0, oovAccepted = 0, oovAcceptedAs[kClasses] = {};
    int sounds = 0, soundsAccepted = 0;
    int inserted = 0;         // accepted words where nothing was said
};

// Scores one file: each placed utterance with frames gets utterance_result's answer, where -1
// means none, 0 rejected and anything else a class. Lines that utterance_result leaves unmarked in
// used and that carry a vocabulary class count as insertions. confusion needs kClasses + 1 columns
// and a row kOovRow.
void score(const Corpus &c, const FileTruth &t, const std::vector<Line> &lines, Tally *tally, int confusion[][kClasses + 1]) {
    // One flag per recogniser line, shared by all utterances of the file, so utterance_result can
    // mark the lines it has already taken.
    std::vector<int> used(lines.size(), 0);
    for (const Placed &p : t.session.placed) {
        const Utterance &u = c.utts[p.utt];
        // A negative first frame marks an utterance without frames in the session; it is neither
        // counted nor matched.
        if (p.firstFrame < 0) continue;
        int result = utterance_result(p, lines, &used);
        if (u.kind == kKindWord) {
            tally->words++;
            tally->perClassWords[u.cls]++;
            // Example: a class 5 word with no matching line adds to confusion[5][21] and to
            // missed; the same word answered as 3 adds to confusion[5][3] and to substituted.
            confusion[u.cls][result < 0 ? kMissCol : result]++;
            if (result == u.cls) { tally->correct++; tally->perClassCorrect[u.cls]++; }
            else if (result > 0) tally->substituted++;
            else if (result == 0) tally->rejected++;
            else tally->missed++;
        } else if (u.kind == kKindNoise) {
            // Noise-kind utterances (coughs, clicks and the like) stay out of the confusion
            // matrix; only an answer with a vocabulary class counts against them.
            tally->sounds++;
            tally->soundsAccepted += result > 0;
        } else {
            // Every kind other than word and noise is a negative: it goes into row kOovRow, and a
            // vocabulary answer counts as accepted, also under the class it was taken for.
            tally->oov++;
            confusion[kOovRow][result < 0 ? kMissCol : result]++;
            if (result > 0) { tally->oovAccepted++; tally->oovAcceptedAs[result]++; }
        }
    }
    // Runs after all the utterances, so only lines that no utterance claimed remain; class 0 lines
    // among them are not insertions.
    for (size_t i = 0; i < lines.size(); i++)
        if (!used[i] && lines[i].cls > 0) tally->inserted++;
}

// One row of the room table: setting, words, correct, substituted.
std::string room_row(const std::string &setting, const Tally &t) {
    // Used both for the by-room table and for the per-voice Festival table.
    return "| " + setting + " | " + std::to_string(t.words) + " | " + pct(t.correct, t.words) + " | " +
           pct(t.substituted, t.words) + " |\n";
}

// The start of a condition's row: condition, words, correct, substituted,
// rejected, missed (the caller adds its last cell and the line's end).
std::string outcome_cells(const char *condition, const Tally &t) {
    // Leaves the last cell to the caller: the goal text in the overall table, the share of
    // negatives accepted in the Festival table.
    return std::string("| ") + condition + " | " + std::to_string(t.words) + " | " + pct(t.correct, t.words) + " | " +
           pct(t.substituted, t.words) + " | " + pct(t.rejected, t.words) + " | " + pct(t.missed, t.words) + " | ";
}

// The held-out Festival voices, apart from the goals: per condition, then per voice.
void festival_section(std::ostream &md, int speakers, const Tally (&byCondition)[kConditions],
                      const std::map<std::string, Tally> &byVoice) {
    // speakers is the held-out Festival speaker count from main; the first table has one row per
    // goal condition, the second one row per voice variant.
    md << "\n## Other synthesisers: Festival's and flite's held-out voices\n\n"
       << speakers << " speakers of Festival's Czech, Finnish, English and Russian voices and flite's two English ones "
          "that training never heard, made "
          "from recordings of real people, saying the words respelled or written in the phones of their own language "
          "(so with a foreign accent), in the same kinds of room as above.\n\n"
          "| Condition | Words | Correct | Substituted | Rejected | Missed | Negatives accepted |\n"
          "|---|---|---|---|---|---|---|\n";
    // Only the four noise conditions, because main writes no digital-condition file for a Festival
    // speaker.
    for (int k = 0; k < kConditions; k++)
        md << outcome_cells(kConditionName[k], byCondition[k]) << pct(byCondition[k].oovAccepted, byCondition[k].oov)
           << " |\n";
    md << "\n| Voice (all four conditions) | Words | Correct | Substituted |\n|---|---|---|---|\n";
    // Voice names are the map's keys with their first strlen(kFestivalPrefix) characters dropped;
    // std::map hands them out in sorted order.
    for (const auto &v : byVoice) md << room_row(v.first.substr(strlen(kFestivalPrefix)), v.second);
}

// The confusion matrix as a picture: rows are what was said, columns what
// the recogniser answered; cell shade by row share, counts printed.
bool draw_confusion(const Options &o, int confusion[][kClasses + 1]) {
    // Layout in pixels: 150 on the left for the row labels and 120 at the top for the slanted
    // column labels. With 21 drawn rows and 22 columns of 34 pixels, the picture is 150 + 22·34 +
    // 10 = 908 wide and 120 + 21·34 + 10 = 844 high.
    const int cell = 34, left = 150, top = 120, rows = kClasses, cols = kClasses + 1;
    // The MVG drawing is written into the work directory, and it stays there after convert has
    // read it.
    std::string mvg = o.work + "/confusion.mvg";
    int w = left + cols * cell + 10, h = top + rows * cell + 10;
    std::ofstream m(mvg);
    m << "viewbox 0 0 " << w << " " << h << "\nfill white rectangle 0,0 " << w << "," << h << "\nfont-size 12\n";
    // Rows 1..20 take their word from class_word; row kOovRow, the negatives, has a label of its
    // own.
    auto label = [](int k) -> std::string { return k == kOovRow ? "szótáron kívüli" : class_word(k); };
    for (int r = 1; r < rows + 1; r++) {
        // total is the row's count over all columns, so a cell's shade compares it with its own
        // row, not with the whole matrix.
        int total = 0;
        for (int k = 0; k < cols; k++) total += confusion[r][k];
        int y = top + (r - 1) * cell;
        m << "fill black text 6," << y + cell / 2 + 4 << " '" << label(r) << "'\n";
        for (int k = 0; k < cols; k++) {
            int x = left + k * cell, v = confusion[r][k];
            double share = total ? (double)v / total : 0;
            // The right answers: the diagonal and, in the negatives row, a rejection (column 0) or
            // no detection (column kMissCol).
            bool good = (r == k) || (r == kOovRow && (k == 0 || k == kMissCol));
            // A share of 1 gives 255 - 200 = 55, the darkest shade; a share of 0.5 gives 155, so a
            // right cell becomes "#9b9bff".
            int shade = 255 - (int)(share * 200);
            char col[32];
            if (v == 0) snprintf(col, sizeof col, "#ffffff");
            else if (good) snprintf(col, sizeof col, "#%02x%02xff", shade, shade);
            else snprintf(col, sizeof col, "#ff%02x%02x", std::min(235, shade), std::min(235, shade));
            m << "fill '" << col << "' stroke '#cccccc' rectangle " << x << "," << y << " " << x + cell << "," << y + cell << "\n";
            if (v) m << "stroke none fill black text " << x + 3 << "," << y + cell / 2 + 4 << " '" << v << "'\n";
            m << "stroke none\n";
        }
    }
    for (int k = 0; k < cols; k++) {
        // Column 0 is the rejection answer and the last column is no detection, matching the
        // explanation under the report's matrix.
        std::string name = k == kMissCol ? "nincs" : k == 0 ? "elutasít" : class_word(k);
        int x = left + k * cell + cell / 2 + 4;
        // Each label is drawn inside its own graphic context, so its translation and rotation do
        // not carry over to the next label.
        m << "fill black push graphic-context translate " << x << "," << top - 6 << " rotate -60 text 0,0 '" << name << "' pop graphic-context\n";
    }
    m << "fill black text 6,20 'Tévesztési mátrix: sorban a kimondott szó, oszlopban a felismerő válasza'\n";
    m << "fill black text 6,38 '(a tanításból kihagyott beszélők; tiszta, 20, 10 és 5 dB zaj együtt; kék = helyes, piros = hiba)'\n";
    m.close();
    // Read as an MVG picture: Debian's ImageMagick policy refuses -draw @file.
    // Without date chunks (which carry the MVG file's time) the same matrix
    // gives the same file.
    std::string cmd = "convert -font DejaVu-Sans 'mvg:" + mvg + "' -define png:exclude-chunks=date,time '" + o.png + "'";
    // Success is an exit status of 0 as std::system reports it; anything else makes main warn that
    // ImageMagick may be missing and exit with 1.
    return std::system(cmd.c_str()) == 0;
}

const char kUsage[] =
    "usage: tarkabab-eval --corpus DIR --recognise PROGRAM --md FILE --png FILE [--work DIR] [--seed N]\n"
    "       [--tuning-corpus DIR --tune PROGRAM [--tuning-only]]\n"
    "Measures the shipped networks on the corpus's held-out speakers through tarkabab-recognise;\n"
    "with --tuning-corpus (tarkabab-corpus --tuning) and --tune, the voice tuning as well\n"
    "(--tuning-only: that section alone, into --md).\n";

}  // namespace

int main(int argc, char **argv) {
    Options o;
    // Each entry binds an option to the field of o that it fills, together with the kind of value
    // it reads.
    const CliOption options[] = {
        {"--corpus", CLI_STRING, &o.corpus},
        {"--recognise", CLI_STRING, &o.recognise},
        {"--work", CLI_STRING, &o.work},
        {"--md", CLI_STRING, &o.md},
        {"--png", CLI_STRING, &o.png},
        {"--png-link", CLI_STRING, &o.pngLink},
        {"--nets", CLI_STRING, &o.nets},
        {"--notes", CLI_STRING, &o.notes},
        {"--seed", CLI_U64, &o.seed},
        {"--tuning-corpus", CLI_STRING, &o.tuningCorpus},
        {"--tune", CLI_STRING, &o.tune},
        {"--tuning-only", CLI_SET, &o.tuningOnly},
    };
    // Any result other than CLI_HELP and CLI_BAD falls through and the run goes on; help exits
    // with 0, a bad command line with 2.
    switch (cli_parse("tarkabab-eval", argc, argv, options, (int)(sizeof options / sizeof options[0]), kUsage)) {
    case CLI_HELP: return 0;
    case CLI_BAD: return 2;
    }
    // With --tuning-only the held-out corpus is never loaded: the report holds the tuning section
    // alone, and the exit code is 1 when tuning_section returns an error text.
    if (o.tuningOnly) {
        // mkdir's result is not checked, so an existing work directory is simply reused.
        mkdir(o.work.c_str(), 0755);
        std::ofstream md(o.md);
        const std::string e = tuning_section(TuningEvalOptions{o.tuningCorpus, o.recognise, o.tune, o.work, o.seed}, md);
        if (!e.empty()) fprintf(stderr, "tarkabab-eval: %s\n", e.c_str());
        return e.empty() ? 0 : 1;
    }
    // find_last_of returns npos when there is no '/', and npos + 1 wraps round to 0, so the whole
    // name is kept; "docs/recognition-confusion.png" gives "recognition-confusion.png".
    if (o.pngLink.empty()) o.pngLink = o.png.substr(o.png.find_last_of('/') + 1);
    Corpus c;
    std::string err = corpus_load(o.corpus, &c);
    if (!err.empty()) { fprintf(stderr, "tarkabab-eval: %s\n", err.c_str()); return 1; }
    mkdir(o.work.c_str(), 0755);

    // Indexed by speaker id. Only held-out speakers get utterances, so training speakers' entries
    // stay empty and are skipped when files are written.
    std::vector<std::vector<int>> bySpeaker(c.speakers.size());
    // Babble under the words is other held-out speakers' words and negatives.
    // The noise-only files' babble has the negatives alone: a vocabulary word
    // heard in a babble of vocabulary words was said, not made up.
    std::vector<int> babble, babbleNegatives;
    for (size_t i = 0; i < c.utts.size(); i++) {
        const Utterance &u = c.utts[i];
        if (c.speakers[u.speaker].split != kSplitTest) continue;
        bySpeaker[u.speaker].push_back((int)i);
        // Festival speakers are kept out of both babble lists, and so are noise-kind utterances.
        if ((u.kind == kKindWord || u.kind == kKindOov) && !speaker_is_festival(c.speakers[u.speaker])) {
            babble.push_back((int)i);
            if (u.kind == kKindOov) babbleNegatives.push_back((int)i);
        }
    }
    std::vector<FileTruth> files;
    std::vector<std::string> paths;
    double noiseSeconds = 0;
    // Conditions form the outer loop and speakers the inner one; files are written, and later
    // scored, in this order.
    for (int cond = 0; cond < kAllConditions; cond++)
        for (size_t s = 0; s < bySpeaker.size(); s++) {
            if (bySpeaker[s].empty()) continue;
            // Seeding the digital condition with 0, the clean index, makes its Rng retrace the
            // clean run's draws for the same speaker: the same shuffle, room and level, then
            // session_build from the same generator state. The two files differ only by the
            // digital settings.
            Rng r(seed_mix(o.seed, cond == kDigital ? 0 : cond, s));  // the digital ones: the clean sessions again
            std::vector<int> order = bySpeaker[s];
            // A Fisher–Yates shuffle of the speaker's utterances, drawn from r before the room, so
            // both the order and the room follow from the seed.
            for (size_t i = order.size(); i > 1; i--) std::swap(order[i - 1], order[r.below((int)i)]);
            bool festival = speaker_is_festival(c.speakers[s]);
            // Festival voices get no digital file; the skip comes after the shuffle, which only
            // uses this file's own Rng.
            if (festival && cond == kDigital) continue;
            Room room = room_random(r, RoomSet::Test, kConditionSnr[cond]);
            // Replaces the level that room_random drew, in every condition.
            room.levelDb = (float)r.uniform(-28, -6);  // a microphone set up as the help page advises
            if (cond == kDigital) {  // as a synthesiser writes it: dry, flat, no offset, exact zeros
                room_make_dry(&room);
                room.digital = true;
            }
            // The path is work/condition_speaker.wav, for example "eval.tmp/2_14.wav" for speaker
            // 14 at 10 dB; seconds starts at 0 and is set from the sample count just below.
            FileTruth t{o.work + "/" + std::to_string(cond) + "_" + std::to_string(s) + ".wav", cond, room.noise, room.mic,
                        room.reverbT60 > 0, room.clipDrive > 1, festival, (int)s, 0,
                        session_build(c, order, room, babble, r)};
            // The duration comes from the sample count at kCorpusRate, which is also the rate the
            // WAV file is written at.
            t.seconds = t.session.samples.size() / (double)kCorpusRate;
            if (!write_wav(t.path, t.session.samples, kCorpusRate)) { fprintf(stderr, "tarkabab-eval: %s: cannot write\n", t.path.c_str()); return 1; }
            // With an external recogniser the samples are already on disk and no longer needed;
            // the in-process path keeps them, because recognise_session reads t.session.
            if (o.nets.empty()) t.session.samples.clear();
            paths.push_back(t.path);
            files.push_back(std::move(t));
        }
    // Two noise-only files per noise kind. Their seed_mix middle arguments start at 50, while the
    // session files use 0..3.
    for (int kind = 0; kind < kNoiseKinds; kind++)
        for (int k = 0; k < 2; k++) {
            Rng r(seed_mix(o.seed, 50 + kind, k));
            // SNR 0 is passed here; the noise kind is then forced, and the level is drawn on its
            // own between -50 and -25 dBFS.
            Room room = room_random(r, RoomSet::Test, 0);
            room.noise = kind;
            room.levelDb = (float)r.uniform(-50, -25);
            // noise_session gets 60 s (2.0 * 30) and only the babble of negatives, so any
            // vocabulary word the recogniser reports is a false word.
            FileTruth t{o.work + "/noise_" + noise_name(kind) + std::to_string(k) + ".wav", -1, kind, room.mic, false,
                        false, false, -1, kNoiseMinutesPerKind * 30, noise_session(c, room, babbleNegatives, kNoiseMinutesPerKind * 30, r)};
            noiseSeconds += t.seconds;
            if (!write_wav(t.path, t.session.samples, kCorpusRate)) { fprintf(stderr, "tarkabab-eval: %s: cannot write\n", t.path.c_str()); return 1; }
            if (o.nets.empty()) t.session.samples.clear();
            paths.push_back(t.path);
            files.push_back(std::move(t));
        }
    fprintf(stderr, "tarkabab-eval: %zu files written; running %s\n", files.size(), o.recognise.c_str());
    // Recogniser lines by file path; both branches fill it, and the scoring loop looks each file
    // up by its path.
    Recognised lines;
    if (o.nets.empty()) {
        // recognise_files runs the program over every written path; when it returns false the tool
        // exits with 1, and the WAV files stay in the work directory.
        if (!recognise_files(o.recognise, "", o.work, "", paths, &lines)) return 1;
    } else {  // a trainer's candidate images through the same core path, in-process
        std::vector<float> img[2];
        for (int k = 0; k < 2; k++) {
            std::string path = o.nets + "/net" + std::to_string(k) + ".f32";
            if (!read_image(path, &img[k])) { fprintf(stderr, "tarkabab-eval: %s: cannot open\n", path.c_str()); return 1; }
        }
        for (const FileTruth &t : files) {
            std::string e;
            // Each file gets a fresh Rng(1), so the random draws for one file do not depend on how
            // many files came before it.
            Rng r(1);
            for (const Detection &d : recognise_session(t.session, img[0], img[1], nullptr, nullptr, 0, &r, &e))
                lines[t.path].push_back(Line{d.first, d.last, d.cls});
            // The first error text from recognise_session ends the run with exit code 1.
            if (!e.empty()) { fprintf(stderr, "tarkabab-eval: %s\n", e.c_str()); return 1; }
        }
    }

    // Indexed by condition, by MicKind, by NoiseKind, and by reverb and clipping as false or true.
    Tally tally[kAllConditions], byMic[kMicKinds], byNoise[kNoiseKinds], byReverb[2], byClip[2];
    // Only the four goal conditions of espeak-ng held-out speakers add to this matrix; the other
    // score calls pass scratch arrays whose counts are thrown away.
    int confusion[kClasses + 1][kClasses + 1] = {};
    int noiseWords = 0, noiseRejected = 0, noiseWordsByKind[kNoiseKinds] = {};
    double secondsByKind[kNoiseKinds] = {};
    Tally festival[kConditions];
    std::map<std::string, Tally> festivalVoice;
    for (const FileTruth &t : files) {
        const std::vector<Line> &l = lines[t.path];
        // Festival files are counted twice, once by condition and once by voice variant, and they
        // stay out of the goal tallies.
        if (t.festival) {
            int scratch[kClasses + 1][kClasses + 1];
            score(c, t, l, &festival[t.condition], scratch);
            score(c, t, l, &festivalVoice[c.speakers[t.speaker].variant], scratch);
            continue;
        }
        if (t.condition == kDigital) {
            int scratch[kClasses + 1][kClasses + 1];
            score(c, t, l, &tally[kDigital], scratch);
            continue;
        }
        if (t.condition >= 0) {
            score(c, t, l, &tally[t.condition], confusion);
            int scratch[kClasses + 1][kClasses + 1];
            score(c, t, l, &byMic[t.mic], scratch);
            score(c, t, l, &byReverb[t.reverb], scratch);
            score(c, t, l, &byClip[t.clipped], scratch);
            // Clean files are left out of byNoise, so the noise rows cover only the 20, 10 and 5
            // dB files.
            if (t.condition > 0) score(c, t, l, &byNoise[t.noise], scratch);
            continue;
        }
        // Noise-only files (condition -1) are not matched to anything: every line with a
        // vocabulary class is a false word, and every class 0 line is a rejection.
        secondsByKind[t.noise] += t.seconds;
        for (const Line &x : l) {
            if (x.cls > 0) { noiseWords++; noiseWordsByKind[t.noise]++; }
            else noiseRejected++;
        }
    }

    // ---- the report ----
    int trainSpk = 0, testSpk = 0, testVariants = 0, festivalTrain = 0, festivalTest = 0;
    std::map<std::string, int> variants;
    for (const Speaker &s : c.speakers) {
        // Festival speakers are counted apart from the espeak-ng ones, whatever their split.
        if (speaker_is_festival(s)) { (s.split == kSplitTest ? festivalTest : festivalTrain)++; continue; }
        (s.split == kSplitTest ? testSpk : trainSpk)++;
        // variants[s.variant]++ == 0 holds only the first time a variant is seen, so testVariants
        // counts the distinct held-out voice variants.
        if (s.split == kSplitTest && variants[s.variant]++ == 0) testVariants++;
    }
    std::ofstream md(o.md);
    md << "# Recognition: measured on held-out speakers\n\n"
          "Written by `make eval` (`tarkabab-eval`), which writes sessions of the corpus's held-out speakers as "
          "20 000 Hz WAV files and runs `tarkabab-recognise` on them: the game's own path, with network 0 doing "
          "the endpointing at the default sensitivity (SNR threshold 30 dB). "
       << testSpk << " held-out speakers from " << testVariants
       << " espeak-ng voice variants that training never heard; their rooms also use fan noise and a telephone-band "
          "microphone, which training never used. Speech level −28 … −6 dBFS; noise at the stated SNR "
          "(white, pink, brown, hum, babble, fan), reverberation, microphone band-limiting and tilt, DC offset and "
          "clipping as in training, and about one LSB of converter noise. The last condition repeats the clean "
          "sessions as a synthesiser writes them: dry, flat, no offset and no converter noise, so silence is digital "
          "zero between words and in stop closures (as behind a noise suppressor, too); it is not part of the "
          "totals and goals below. "
          "Training used " << trainSpk << " other espeak-ng speakers and " << festivalTrain
       << " speakers of Festival's and flite's voices; "
          "the Festival voices that training never heard are measured on their own, below the goals.\n\n";
    md << "A word is *correct* when a detection overlapping it carries its class, *substituted* when it carries "
          "another vocabulary class (a wrong word reaches the game), *rejected* when only class 0 was detected (the "
          "game says \"Tessék?\") and *missed* when nothing was detected.\n\n";
    md << "## Overall\n\n| Condition | Words | Correct | Substituted | Rejected | Missed | Goal |\n|---|---|---|---|---|---|---|\n";
    // One goal text per row of kConditionName; the digital row shows the clean goal, but it does
    // not enter the totals or the goals table.
    const char *goal[kAllConditions] = {"≥ 97 %", "≥ 93 %", "≥ 93 %", "≥ 85 %", "≥ 97 %"};
    // all sums only the fields that the negatives section and the goals use; its correct and
    // per-class counts stay zero.
    Tally all;
    for (int k = 0; k < kAllConditions; k++) {
        const Tally &t = tally[k];
        md << outcome_cells(kConditionName[k], t) << goal[k] << " correct, ≤ 1 % substituted |\n";
        if (k == kDigital) continue;  // the totals below are the four goal conditions'
        all.words += t.words; all.substituted += t.substituted; all.oov += t.oov; all.oovAccepted += t.oovAccepted;
        all.sounds += t.sounds; all.soundsAccepted += t.soundsAccepted; all.inserted += t.inserted;
        for (int j = 0; j < kClasses; j++) all.oovAcceptedAs[j] += t.oovAcceptedAs[j];
    }
    static const char *const kMicNames[kMicKinds] = {"flat", "cheap (band-limited)", "headset", "telephone band (never trained)"};
    md << "\n## By room (all four conditions)\n\n| Setting | Words | Correct | Substituted |\n|---|---|---|---|\n";
    for (int k = 0; k < kMicKinds; k++)
        md << room_row(std::string("microphone: ") + kMicNames[k], byMic[k]);
    for (int k = 0; k < 2; k++)
        md << room_row(k ? "reverberant" : "dry", byReverb[k]);
    for (int k = 0; k < 2; k++)
        md << room_row(k ? "clipped (driven 1.5–6 times into the rails)" : "not clipped", byClip[k]);
    for (int k = 0; k < kNoiseKinds; k++)
        md << room_row(std::string("noise (20/10/5 dB): ") + noise_name(k) + (k == kNoiseFan ? " (never trained)" : ""), byNoise[k]);
    md << "\n## Per class (correct)\n\n| Class | Word |";
    for (int k = 0; k < kConditions; k++) md << " " << kConditionName[k] << " |";
    md << "\n|---|---|";
    for (int k = 0; k < kConditions; k++) md << "---|";
    md << "\n";
    for (int cls = 1; cls < kClasses; cls++) {
        md << "| " << cls << " | " << class_word(cls) << " |";
        for (int k = 0; k < kConditions; k++) md << " " << pct(tally[k].perClassCorrect[cls], tally[k].perClassWords[cls]) << " |";
        md << "\n";
    }
    md << "\n## Out-of-vocabulary words and other sounds\n\n"
          "Negatives are near words (\"kép\", \"nép\", \"igaz\", \"rend\", \"pirul\", the single words of the two-word "
          "commands …), dictionary words and fragments of vocabulary words, in every condition above.\n\n"
          "| Measure | Result | Goal |\n|---|---|---|\n";
    md << "| Negatives accepted as a vocabulary word | " << pct(all.oovAccepted, all.oov) << " (" << all.oovAccepted << " of " << all.oov << ") | ≤ 5 % |\n";
    // Class 17 is the class the report calls "igen".
    md << "| … accepted as \"igen\" | " << pct(all.oovAcceptedAs[17], all.oov) << " | ≤ 1 % |\n";
    md << "| Coughs, clicks, breaths, knocks, bursts accepted as a word | " << pct(all.soundsAccepted, all.sounds) << " (" << all.soundsAccepted << " of " << all.sounds << ") | – |\n";
    md << "| Words accepted in the pauses between utterances | " << all.inserted << " | – |\n";
    md << "| Substitutions over all conditions | " << pct(all.substituted, all.words) << " | ≤ 1 % |\n";
    md << "\nNegatives accepted, by the class they were taken for:\n\n| Class | Word | Accepted |\n|---|---|---|\n";
    for (int cls = 1; cls < kClasses; cls++)
        if (all.oovAcceptedAs[cls]) md << "| " << cls << " | " << class_word(cls) << " | " << all.oovAcceptedAs[cls] << " |\n";
    // noiseSeconds holds 60 s per file and two files per kind; std::lround turns it into whole
    // minutes for the text.
    md << "\n## Noise only\n\n" << (int)std::lround(noiseSeconds / 60) << " minutes of noise (two levels per kind, "
          "−50 … −25 dBFS): steady noises and babble, whose voices say only negatives (dictionary and near words, none "
          "of the vocabulary). Goal: at most one false word per 10 minutes (0.1 per minute).\n\n"
          "| Noise | Minutes | False words | Per minute |\n|---|---|---|---|\n";
    for (int kind = 0; kind < kNoiseKinds; kind++) {
        char per[32];
        // The rate per minute uses the kind's own seconds: one false word in 120 s gives 1 / 2 =
        // 0.50.
        snprintf(per, sizeof per, "%.2f", noiseWordsByKind[kind] / (secondsByKind[kind] / 60));
        md << "| " << noise_name(kind) << " | " << secondsByKind[kind] / 60 << " | " << noiseWordsByKind[kind] << " | " << per << " |\n";
    }
    // A second per, declared in the outer scope: the overall rate written here is reused in the
    // stderr summary at the end.
    char per[32];
    snprintf(per, sizeof per, "%.3f", noiseWords / (noiseSeconds / 60));
    md << "| all | " << noiseSeconds / 60 << " | " << noiseWords << " | " << per << " |\n\n"
       << "Rejected detections in noise (the game would say \"Tessék?\"): " << noiseRejected << ".\n\n";
    // Goals, each with the measured figure.
    auto rate = [](int a, int b) { return b ? 100.0 * a / b : 0.0; };
    // atMost chooses the comparison: limits that must not be exceeded use <=, and accuracies use
    // >=. For example, 0.08 false words per minute against a limit of 0.1 counts as reached.
    struct Goal { const char *what; double value; double limit; bool atMost; };
    const Goal goals[] = {
        {"word accuracy, clean", rate(tally[0].correct, tally[0].words), 97, false},
        {"word accuracy, 20 dB", rate(tally[1].correct, tally[1].words), 93, false},
        {"word accuracy, 10 dB", rate(tally[2].correct, tally[2].words), 93, false},
        {"word accuracy, 5 dB", rate(tally[3].correct, tally[3].words), 85, false},
        {"substitutions, all conditions", rate(all.substituted, all.words), 1, true},
        {"negatives accepted", rate(all.oovAccepted, all.oov), 5, true},
        {"negatives accepted as \"igen\"", rate(all.oovAcceptedAs[17], all.oov), 1, true},
        {"false words per minute of noise", noiseWords / (noiseSeconds / 60), 0.1, true},
    };
    md << "## Goals\n\n| Goal | Measured | Target | Reached |\n|---|---|---|---|\n";
    for (const Goal &g : goals) {
        char line[256];
        bool ok = g.atMost ? g.value <= g.limit : g.value >= g.limit;
        snprintf(line, sizeof line, "| %s | %.2f | %s %.1f | %s |\n", g.what, g.value, g.atMost ? "≤" : "≥", g.limit, ok ? "yes" : "**no**");
        md << line;
    }
    // The Festival section appears only when the corpus has held-out Festival speakers.
    if (festivalTest > 0) festival_section(md, festivalTest, festival, festivalVoice);
    md << "\n";
    md << "## Confusion matrix\n\nAll four conditions together; rows are what was said, columns what the recogniser "
          "answered (\"elutasít\" = class 0, \"nincs\" = no word detected).\n\n![confusion matrix](" << o.pngLink << ")\n";
    // Both --tuning-corpus and --tune are needed; an error from tuning_section ends the run with
    // exit code 1 before the notes or the picture are written.
    if (!o.tuningCorpus.empty() && !o.tune.empty()) {
        TuningEvalOptions t{o.tuningCorpus, o.recognise, o.tune, o.work, o.seed};
        const std::string e = tuning_section(t, md);
        if (!e.empty()) { fprintf(stderr, "tarkabab-eval: %s\n", e.c_str()); return 1; }
    }
    if (!o.notes.empty()) {
        std::ifstream n(o.notes);
        if (!n) { fprintf(stderr, "tarkabab-eval: %s: cannot open\n", o.notes.c_str()); return 1; }
        // The notes file is copied as it is, after a blank line.
        md << "\n" << n.rdbuf();
    }
    // Closed before drawing, so the report is complete on disk even when convert fails.
    md.close();
    // The picture is drawn last, after the report that links to it through pngLink.
    bool drawn = draw_confusion(o, confusion);
    if (!drawn) fprintf(stderr, "tarkabab-eval: could not draw %s (is imagemagick installed?)\n", o.png.c_str());
    // The stderr summary repeats the Festival and per-condition figures; it is printed even when
    // drawing failed.
    for (int k = 0; k < kConditions; k++)
        fprintf(stderr, "festival %-6s words %d correct %s substituted %s rejected %s, negatives accepted %s\n",
                kConditionName[k], festival[k].words, pct(festival[k].correct, festival[k].words).c_str(),
                pct(festival[k].substituted, festival[k].words).c_str(),
                pct(festival[k].rejected, festival[k].words).c_str(), pct(festival[k].oovAccepted, festival[k].oov).c_str());
    for (int k = 0; k < kAllConditions; k++)
        fprintf(stderr, "%-6s words %d correct %s substituted %s rejected %s missed %s\n", kConditionName[k], tally[k].words,
                pct(tally[k].correct, tally[k].words).c_str(), pct(tally[k].substituted, tally[k].words).c_str(),
                pct(tally[k].rejected, tally[k].words).c_str(), pct(tally[k].missed, tally[k].words).c_str());
    fprintf(stderr, "negatives accepted %s (igen %s), sounds accepted %s, noise false words/min %s\n",
            pct(all.oovAccepted, all.oov).c_str(), pct(all.oovAcceptedAs[17], all.oov).c_str(),
            pct(all.soundsAccepted, all.sounds).c_str(), per);
    // A failed drawing makes the exit code 1, even though the report and the summary have already
    // been written.
    return drawn ? 0 : 1;
}
