// tuning.cpp — tarkabab-tune on the tuning speakers, measured through
// tarkabab-recognise with the built-in and the tuned networks.
#include "tuning.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "adapt.h"
#include "augment.h"
#include "corpus.h"
#include "scoring.h"
#include "wav.h"

namespace {

// Builds a tuning evaluation for each speaker of the corpus. Each speaker's tuning takes are
// written as short WAV sessions in one quiet room, with labels files for tunings on one, two and
// three takes of each word. Four shuffled test sessions per speaker hold the other takes and the
// negatives, one per noise condition. The tune program runs over every labels file, two at a time.
// The recogniser then hears the test files with the built-in networks, with each speaker's
// tunings, and with a partner speaker's two-take tuning. Every placed utterance is scored into
// Tally counts, and the counts become markdown tables and a goal table in md; the function returns
// an error text, or an empty string on success.
constexpr int kMaxTakesPerWord = 3;        // tunings with one, two and three takes of each word
constexpr int kMainTakes = 2;              // the figures of the goals: two takes of each word
constexpr int kFirstTestTake = kMainTakes; // the main figures test takes 2 and 3
constexpr int kLastTake = 3;               // the takes-per-word table tests take 3 alone
constexpr int kTuneDrops = 8;              // takes a tuning may drop (the window would ask again)
constexpr int kParallel = 2;
constexpr int kConditions = 4;
// The condition index is shared by these arrays and TestFile::condition. Index 0 is quiet, 1 and 2
// form the noisy pair of the take tables and goals, and 3 is left out of the take-3 tables.
const float kConditionSnr[kConditions] = {kCleanSnr, 20, 10, 5};
const char *const kConditionName[kConditions] = {"quiet", "20 dB", "10 dB", "5 dB"};
// A negative that is recognised as this class is counted again in acceptedIgen.
constexpr int kIgen = 17;
enum Group { kFestival, kEspeak, kGroups };
const char *const kGroupName[kGroups] = {"Festival and flite", "espeak-ng"};
// Indexes heard. kTunedOne + k holds the tuning on k + 1 takes, so the three tuned entries must
// stay consecutive.
enum Net { kBuiltIn, kBuiltInTuned, kTunedOne, kTunedTwo, kTunedThree, kFamily, kNets };

// What one utterance of a tuning speaker is.
enum Role { kTake, kNearTake, kNegative, kSound };

struct Utt {
    int index;     // into Corpus::utts
    Role role;
    int take;      // which take of its word (kTake, kNearTake)
};

// In score, every counted word adds exactly one to correct, substituted, rejected or missed. add
// sums two tallies field by field, so it must list every field.
struct Tally {
    int words = 0, correct = 0, substituted = 0, rejected = 0, missed = 0;
    int negatives = 0, accepted = 0, acceptedIgen = 0;
    int sounds = 0, soundsAccepted = 0;
    int nearTakes = 0, nearAccepted = 0;   // the second takes of the window's near words
    void add(const Tally &t) {
        words += t.words; correct += t.correct; substituted += t.substituted; rejected += t.rejected;
        missed += t.missed; negatives += t.negatives; accepted += t.accepted; acceptedIgen += t.acceptedIgen;
        sounds += t.sounds; soundsAccepted += t.soundsAccepted;
        nearTakes += t.nearTakes; nearAccepted += t.nearAccepted;
    }
};

// Only the placements of session are kept once the WAV is written; its samples are cleared.
struct TestFile {
    std::string path;
    int speaker, condition;
    Session session;
};

// Filled by run_tune. The figures parsed from the output are set only when status is 0 and the
// matching lines appear; otherwise they stay at 0.
struct TuneRun {
    std::string labels, nets;
    int status = 0;
    int dropped = 0;
    double seconds = 0;
    double snr = 0;                                    // the sensitivity it proposed
    int words = 0, wordsBefore = 0, wordsAfter = 0;   // tarkabab-tune's left-out check
};

bool is_near_word(const std::string &text) {
    for (int i = 0; i < kAdaptNearWordCount; i++)
        if (text == kAdaptNearWords[i]) return true;
    return false;
}

// Numbers takes in the order they appear, counting word classes under "w" + class and near words
// under "n" + text. The prefixes keep class 5 and a word "5" from sharing a counter. The third
// utterance of a class gets take 2. Other out-of-vocabulary utterances become negatives and noise
// becomes sounds.
std::vector<Utt> roles_of(const Corpus &c, const std::vector<int> &utts) {
    std::map<std::string, int> seen;
    std::vector<Utt> out;
    for (int i : utts) {
        const Utterance &u = c.utts[i];
        Utt x{i, kNegative, 0};
        if (u.kind == kKindWord) x = {i, kTake, seen["w" + std::to_string(u.cls)]++};
        else if (u.kind == kKindOov && is_near_word(u.text)) x = {i, kNearTake, seen["n" + u.text]++};
        else if (u.kind == kKindNoise) x.role = kSound;
        out.push_back(x);
    }
    return out;
}

// Runs tarkabab-tune on a labels file; a take it calls unusable is dropped
// (the window would ask for it again) and the tuning run again.
void run_tune(const TuningEvalOptions &o, TuneRun *run) {
    // Each pass either returns or drops one label line and tunes again, so at most kTuneDrops + 1
    // runs happen.
    for (;;) {
        const std::string out = run->labels + ".out";
        const std::string cmd = "'" + o.tune + "' --out '" + run->nets + "' '" + run->labels + "' > '" + out + "' 2>&1";
        const int st = std::system(cmd.c_str());
        std::ifstream in(out);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A run that did not exit normally gets status -1, which never matches the drop case
        // below.
        run->status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        if (run->status == 0) {
            std::istringstream lines(text);
            for (std::string line; std::getline(lines, line);) {
                // All three patterns are tried on every line. Each one only fills its fields from
                // a line that matches it up to the conversions.
                sscanf(line.c_str(), "words recognised: built-in %d/%d, tuned %d/", &run->wordsBefore, &run->words,
                       &run->wordsAfter);
                sscanf(line.c_str(), "tuning time: %*f s (processor time %lf s)", &run->seconds);
                sscanf(line.c_str(), "takes: %*d (%*d words, %*d non-words), cut at sensitivity %lf dB", &run->snr);
            }
            return;
        }
        // "tarkabab-tune: FILE: reason": drop FILE's line.
        const size_t a = text.find(": "), b = a == std::string::npos ? a : text.find(": ", a + 2);
        // Any status other than 2, text that cannot be parsed, or too many drops ends the loop
        // with the nonzero status kept for the caller.
        if (run->status != 2 || b == std::string::npos || run->dropped >= kTuneDrops) return;
        const std::string file = text.substr(a + 2, b - a - 2);
        std::ifstream l(run->labels);
        std::string kept, line;
        bool found = false;
        while (std::getline(l, line)) {
            // Only the first line starting with the file name and a tab is removed. The tab stops
            // a.wav from matching a.wav2.
            if (!found && line.compare(0, file.size() + 1, file + "\t") == 0) { found = true; continue; }
            kept += line + "\n";
        }
        // If the named file has no line, rerunning would fail the same way, so the loop stops.
        if (!found) return;
        std::ofstream(run->labels) << kept;
        run->dropped++;
    }
}

// Scores one test file against one set of detections. onlyTake >= 0 counts only word takes with
// that take number and skips sounds and negatives. Utterances with no role are ignored.
void score(const Corpus &c, const TestFile &f, const std::vector<Utt> &roles, const std::vector<Line> &lines,
           int onlyTake, Tally *t) {
    std::vector<int> used(lines.size(), 0);
    for (const Placed &p : f.session.placed) {
        if (p.firstFrame < 0) continue;
        const int result = utterance_result(p, lines, &used);
        const Utt *r = nullptr;
        // Linear search; if an index appeared twice, its last role would win.
        for (const Utt &x : roles)
            if (x.index == p.utt) r = &x;
        if (!r) continue;
        if (r->role == kTake) {
            if (onlyTake >= 0 && r->take != onlyTake) continue;
            const int cls = c.utts[p.utt].cls;
            t->words++;
            // utterance_result's codes map as follows: the right class is correct, another
            // positive class is substituted, 0 is rejected and -1 is missed.
            if (result == cls) t->correct++;
            else if (result > 0) t->substituted++;
            else if (result == 0) t->rejected++;
            else t->missed++;
        } else if (r->role == kSound) {
            if (onlyTake >= 0) continue;
            t->sounds++;
            t->soundsAccepted += result > 0;
        } else {
            if (onlyTake >= 0) continue;
            t->negatives++;
            t->accepted += result > 0;
            t->acceptedIgen += result == kIgen;
            if (r->role == kNearTake) {
                t->nearTakes++;
                t->nearAccepted += result > 0;
            }
        }
    }
}

// Returns 0 for an empty denominator, where pct shows a dash; the goal table compares these
// numbers against limits.
double rate(int a, int b) { return b ? 100.0 * a / b : 0.0; }

// The word column shows the after count. Five before → after pairs follow: four over words and
// negatives accepted over negatives, with the after-tuning correct rate in bold.
std::string cells(const Tally &before, const Tally &after) {
    char s[384];
    snprintf(s, sizeof s, "%d | %s → **%s** | %s → %s | %s → %s | %s → %s | %s → %s", after.words,
             pct(before.correct, before.words).c_str(), pct(after.correct, after.words).c_str(),
             pct(before.substituted, before.words).c_str(), pct(after.substituted, after.words).c_str(),
             pct(before.rejected, before.words).c_str(), pct(after.rejected, after.words).c_str(),
             pct(before.missed, before.words).c_str(), pct(after.missed, after.words).c_str(),
             pct(before.accepted, before.negatives).c_str(), pct(after.accepted, after.negatives).c_str());
    return s;
}

}  // namespace

std::string tuning_section(const TuningEvalOptions &o, std::ostream &md) {
    Corpus c;
    std::string err = corpus_load(o.corpus, &c);
    if (!err.empty()) return err;
    // mkdir's result is ignored; an existing directory is fine, and a missing one shows up later
    // as a failed write.
    const std::string work = o.work + "/tuning";
    mkdir(work.c_str(), 0755);
    const int speakers = (int)c.speakers.size();
    std::vector<std::vector<int>> bySpeaker(speakers);
    std::vector<int> babble;
    for (size_t i = 0; i < c.utts.size(); i++) {
        const Utterance &u = c.utts[i];
        bySpeaker[u.speaker].push_back((int)i);
        // The babble pool takes words and out-of-vocabulary utterances only from speakers for whom
        // speaker_is_festival is false. It is passed to every session_build below.
        if ((u.kind == kKindWord || u.kind == kKindOov) && !speaker_is_festival(c.speakers[u.speaker]))
            babble.push_back((int)i);
    }
    std::vector<std::vector<Utt>> roles(speakers);
    // runs is indexed s * kMaxTakesPerWord + k, where k + 1 is the number of takes of each word.
    std::vector<TuneRun> runs(speakers * kMaxTakesPerWord);
    std::vector<TestFile> tests;
    for (int s = 0; s < speakers; s++) {
        roles[s] = roles_of(c, bySpeaker[s]);
        // The player's takes: each its own session, in one quiet room.
        Rng r(seed_mix(o.seed, 700, s));
        // The window would say "too loud" to a level that clips, and the player
        // would turn it down: the tuning rooms are a little quieter.
        Room room = room_random(r, RoomSet::Test, kCleanSnr);
        // The level is drawn after room_random from the same generator, so the sequence stays the
        // same for a given seed.
        room.levelDb = (float)r.uniform(-30, -18);
        room.clipDrive = 1;
        std::vector<std::string> labels(kMaxTakesPerWord);
        for (const Utt &x : roles[s]) {
            // Word takes 0–2 and the first take of each near word are tuning takes. Take 3 of a
            // word and the second take of a near word are left for the tests.
            const bool tuned = (x.role == kTake && x.take < kMaxTakesPerWord) || (x.role == kNearTake && x.take == 0);
            if (!tuned) continue;
            Session take = session_build(c, {x.index}, room, babble, r);
            const std::string name = "s" + std::to_string(s) + "_u" + std::to_string(x.index) + ".wav";
            if (!write_wav(work + "/" + name, take.samples, kCorpusRate)) return work + "/" + name + ": cannot write";
            const int cls = x.role == kTake ? c.utts[x.index].cls : 0;
            // A take numbered t goes into every labels file k ≥ t. Take 0 goes into all three
            // files, take 2 only into the three-take file, and near takes go into all of them with
            // class 0.
            for (int k = 0; k < kMaxTakesPerWord; k++)
                if (x.role == kNearTake || x.take <= k) labels[k] += name + "\t" + std::to_string(cls) + "\n";
        }
        for (int k = 0; k < kMaxTakesPerWord; k++) {
            TuneRun &run = runs[s * kMaxTakesPerWord + k];
            run.labels = work + "/s" + std::to_string(s) + "_takes" + std::to_string(k + 1) + ".tsv";
            run.nets = work + "/nets_s" + std::to_string(s) + "_" + std::to_string(k + 1);
            std::ofstream(run.labels) << labels[k];
        }
        // The other takes and the negatives, in rooms of their own.
        for (int cond = 0; cond < kConditions; cond++) {
            // Each condition has its own seed, so changing one condition leaves the sessions of
            // the others the same.
            Rng rr(seed_mix(o.seed, 710 + cond, s));
            std::vector<int> order;
            for (const Utt &x : roles[s])
                if ((x.role == kTake && x.take >= kFirstTestTake) || (x.role == kNearTake && x.take == 1) ||
                    x.role == kNegative || x.role == kSound)
                    order.push_back(x.index);
            // Shuffles in place from the back, so each condition's session says the same
            // utterances in its own order.
            for (size_t i = order.size(); i > 1; i--) std::swap(order[i - 1], order[rr.below((int)i)]);
            Room test = room_random(rr, RoomSet::Test, kConditionSnr[cond]);
            test.levelDb = (float)rr.uniform(-28, -6);
            TestFile f{work + "/test_s" + std::to_string(s) + "_c" + std::to_string(cond) + ".wav", s, cond,
                       session_build(c, order, test, babble, rr)};
            if (!write_wav(f.path, f.session.samples, kCorpusRate)) return f.path + ": cannot write";
            // Only the placements are needed for scoring, so the audio is freed before the next
            // session is built.
            f.session.samples.clear();
            tests.push_back(std::move(f));
        }
    }
    fprintf(stderr, "tarkabab-eval: tuning %d speakers with one, two and three takes of each word\n", speakers);
    {
        std::vector<std::thread> jobs;
        for (int j = 0; j < kParallel; j++)
            jobs.emplace_back([&, j] {
                for (size_t i = j; i < runs.size(); i += kParallel) run_tune(o, &runs[i]);
            });
        for (auto &t : jobs) t.join();
    }
    // A single failed tuning, including one that hit the drop limit, ends the whole section with
    // an error.
    for (const TuneRun &run : runs)
        if (run.status != 0) return run.labels + ": tarkabab-tune failed (status " + std::to_string(run.status) + ")";

    // Every speaker's sessions: built-in networks, the speaker's tuned ones;
    // the next speaker's sessions on them (the second player).
    std::vector<std::vector<std::string>> filesOf(speakers);
    std::vector<std::string> all;
    for (const TestFile &f : tests) { filesOf[f.speaker].push_back(f.path); all.push_back(f.path); }
    std::vector<Recognised> heard(kNets);
    // One call covers every test file with the built-in networks and the default sensitivity.
    if (!recognise_files(o.recognise, "", work, "b", all, &heard[kBuiltIn])) return "tarkabab-recognise failed";
    // Each speaker's partner: the speaker `shift` places on, the smallest
    // shift that gives every speaker a partner of another voice (so that
    // every speaker is some speaker's partner, once).
    int shift = 1;
    // True if any speaker shares a variant with the speaker k places further on, wrapping around.
    auto same_voice = [&](int k) {
        for (int s = 0; s < speakers; s++)
            if (c.speakers[s].variant == c.speakers[(s + k) % speakers].variant) return true;
        return false;
    };
    while (shift < speakers - 1 && same_voice(shift)) shift++;
    std::vector<int> partner(speakers);
    for (int s = 0; s < speakers; s++) partner[s] = (s + shift) % speakers;
    for (int s = 0; s < speakers; s++) {
        for (int k = 0; k < kMaxTakesPerWord; k++) {
            // As the window would: the tuning with the sensitivity it proposed.
            const TuneRun &run = runs[s * kMaxTakesPerWord + k];
            char snr[32];
            // snr + 1 skips the leading space when the sensitivity is the only argument.
            snprintf(snr, sizeof snr, " --snr %g", run.snr);
            const std::string nets = "--nets '" + run.nets + "'" + snr;
            // Only the two-take tuning also runs the built-in networks at its proposed
            // sensitivity.
            if (k + 1 == kMainTakes) {
                Recognised plain;
                if (!recognise_files(o.recognise, snr + 1, work, "p", filesOf[s], &plain)) return "tarkabab-recognise failed";
                // Keys are test file paths, which differ between speakers, so each speaker adds
                // new entries.
                heard[kBuiltInTuned].insert(plain.begin(), plain.end());
            }
            Recognised got;
            if (!recognise_files(o.recognise, nets, work, "t", filesOf[s], &got)) return "tarkabab-recognise failed";
            heard[kTunedOne + k].insert(got.begin(), got.end());
            if (k + 1 == kMainTakes) {
                Recognised fam;
                // The partner's files are heard with speaker s's networks. Because partner is a
                // rotation, each file gets exactly one entry in heard[kFamily].
                if (!recognise_files(o.recognise, nets, work, "f", filesOf[partner[s]], &fam)) return "tarkabab-recognise failed";
                heard[kFamily].insert(fam.begin(), fam.end());
            }
        }
    }

    // Tallies: [group][condition] for the main figures, [takes][group][quiet or noisy] for take 3 alone.
    Tally before[kGroups][kConditions], after[kGroups][kConditions], plainAfter[kConditions];
    Tally lastBefore[kGroups][2], lastAfter[kMaxTakesPerWord][kGroups][2];
    Tally famBefore[kConditions], famAfter[kConditions];
    for (const TestFile &f : tests) {
        const int g = speaker_is_festival(c.speakers[f.speaker]) ? kFestival : kEspeak;
        const std::vector<Utt> &r = roles[f.speaker];
        // operator[] yields an empty list for a file with no detections, so all its utterances
        // score as missed.
        score(c, f, r, heard[kBuiltIn][f.path], -1, &before[g][f.condition]);
        score(c, f, r, heard[kTunedOne + kMainTakes - 1][f.path], -1, &after[g][f.condition]);
        score(c, f, r, heard[kBuiltInTuned][f.path], -1, &plainAfter[f.condition]);
        // The take tables use take 3 alone in the first three conditions; index 0 is quiet and 1
        // is 20 or 10 dB.
        if (f.condition < kConditions - 1) {  // quiet, 20 and 10 dB
            const int noisy = f.condition > 0;
            score(c, f, r, heard[kBuiltIn][f.path], kLastTake, &lastBefore[g][noisy]);
            for (int k = 0; k < kMaxTakesPerWord; k++)
                score(c, f, r, heard[kTunedOne + k][f.path], kLastTake, &lastAfter[k][g][noisy]);
        }
        // This speaker's sessions on the tuned networks of the speaker whose partner it is.
        score(c, f, r, heard[kBuiltIn][f.path], -1, &famBefore[f.condition]);
        // heard[kFamily] holds this file as heard by the tuning of the speaker whose partner this
        // speaker is.
        score(c, f, r, heard[kFamily][f.path], -1, &famAfter[f.condition]);
    }

    // ---- the section ----
    int groupSpeakers[kGroups] = {};
    for (const Speaker &sp : c.speakers) groupSpeakers[speaker_is_festival(sp) ? kFestival : kEspeak]++;
    md << "\n## Voice tuning\n\n"
       << "The optional voice tuning (`tarkabab-tune`, the same code as the game's tuning window) measured on "
       << speakers << " tuning speakers that training never heard (`tarkabab-corpus --tuning`): " << groupSpeakers[kFestival]
       << " speakers of Festival's and flite's held-out voices (Czech, Finnish, English, Russian; made from recordings "
          "of real people, with a foreign accent) and "
       << groupSpeakers[kEspeak]
       << " of held-out espeak-ng variants. Each says every vocabulary word four times, every take at a tempo "
          "(0.88–1.14) and pitch (0.9–1.1) of its own, the tuning window's eight near words (\"kép\", \"rend\", "
          "\"igaz\" …) twice, and the usual negatives (six other near words, six dictionary words, two fragments, "
          "three non-speech sounds).\n\n"
          "The first two takes of each word and the first take of each near word, each in a short session of its "
          "own in one quiet room (as the tuning window takes them), are the player's takes; `tarkabab-tune` cuts "
          "them with the game's recogniser and tunes. The other takes (3 and 4), the second takes of the near words "
          "and the negatives are said in sessions in other rooms: quiet (no added noise) and 20, 10 and 5 dB SNR "
          "(noise, reverberation, microphones and levels as in the report above), heard by `tarkabab-recognise` "
          "with the built-in networks at the default sensitivity, 30 dB (*before*), and with `--nets` of the speaker's "
          "tuning at the sensitivity the tuning proposed from the takes' levels, as the window would set it (*after*). "
          "Negatives accepted counts the second takes of the near words as well as the usual negatives.\n\n";
    md << "| Speakers | Condition | Words | Correct, before → after | Substituted | Rejected | Missed | Negatives accepted |\n"
          "|---|---|---|---|---|---|---|---|\n";
    // Index 0 sums the built-in tallies and index 1 the two-take tunings, over both groups.
    Tally total[2][kConditions];  // [before/after][condition] over both groups
    for (int g = 0; g < kGroups; g++)
        for (int k = 0; k < kConditions; k++) {
            md << "| " << kGroupName[g] << " | " << kConditionName[k] << " | " << cells(before[g][k], after[g][k]) << " |\n";
            total[0][k].add(before[g][k]);
            total[1][k].add(after[g][k]);
        }
    for (int k = 0; k < kConditions; k++)
        md << "| all | " << kConditionName[k] << " | " << cells(total[0][k], total[1][k]) << " |\n";

    Tally noisyBefore, noisyAfter, allBefore, allAfter;
    // Conditions 1 and 2 are 20 and 10 dB; 5 dB is left out of the noisy figure.
    for (int k = 1; k <= 2; k++) { noisyBefore.add(total[0][k]); noisyAfter.add(total[1][k]); }
    for (int k = 0; k < kConditions; k++) { allBefore.add(total[0][k]); allAfter.add(total[1][k]); }
    Tally famB, famA;
    for (int k = 0; k < kConditions; k++) { famB.add(famBefore[k]); famA.add(famAfter[k]); }
    double seconds[kMaxTakesPerWord] = {}, worst[kMaxTakesPerWord] = {};
    int dropped = 0, checkWords = 0, checkBefore = 0, checkAfter = 0;
    for (int s = 0; s < speakers; s++)
        for (int k = 0; k < kMaxTakesPerWord; k++) {
            const TuneRun &run = runs[s * kMaxTakesPerWord + k];
            // Divides each run's time by the speaker count, so the sum is the mean over speakers.
            seconds[k] += run.seconds / speakers;
            worst[k] = std::max(worst[k], run.seconds);
            dropped += run.dropped;
            // The tune program's own check is summed only over the two-take tunings.
            if (k + 1 == kMainTakes) { checkWords += run.words; checkBefore += run.wordsBefore; checkAfter += run.wordsAfter; }
        }

    md << "\nThe built-in networks at the tuning's sensitivity alone: ";
    for (int k = 0; k < kConditions; k++)
        md << (k ? ", " : "") << pct(plainAfter[k].correct, plainAfter[k].words) << " " << kConditionName[k];
    md << " (negatives accepted ";
    for (int k = 0; k < kConditions; k++)
        md << (k ? ", " : "") << pct(plainAfter[k].accepted, plainAfter[k].negatives);
    md << "): the sensitivity alone moves little; the tuned network does the rest. The near words' second "
          "takes, whose first takes the tuning learnt to reject: " << allBefore.nearAccepted << " of "
       << allBefore.nearTakes << " accepted as a word before, " << allAfter.nearAccepted << " after.\n";
    md << "\n**Takes per word.** The same speakers tuned on the first one, two or three takes of each word (and the "
          "first take of each near word), all tested on the fourth take alone, in the quiet, 20 dB and 10 dB rooms:\n\n"
          "| Takes per word | Festival and flite, quiet | Festival and flite, 20/10 dB | espeak-ng, quiet | espeak-ng, 20/10 dB | Tuning time (mean, longest) |\n"
          "|---|---|---|---|---|---|\n";
    // The built-in row uses the same take-3 tallies for all three tunings' comparison.
    md << "| none (built-in) | " << pct(lastBefore[kFestival][0].correct, lastBefore[kFestival][0].words) << " | "
       << pct(lastBefore[kFestival][1].correct, lastBefore[kFestival][1].words) << " | "
       << pct(lastBefore[kEspeak][0].correct, lastBefore[kEspeak][0].words) << " | "
       << pct(lastBefore[kEspeak][1].correct, lastBefore[kEspeak][1].words) << " | – |\n";
    for (int k = 0; k < kMaxTakesPerWord; k++) {
        char t[64];
        snprintf(t, sizeof t, "%.1f s, %.1f s", seconds[k], worst[k]);
        md << "| " << k + 1 << " | " << pct(lastAfter[k][kFestival][0].correct, lastAfter[k][kFestival][0].words) << " | "
           << pct(lastAfter[k][kFestival][1].correct, lastAfter[k][kFestival][1].words) << " | "
           << pct(lastAfter[k][kEspeak][0].correct, lastAfter[k][kEspeak][0].words) << " | "
           << pct(lastAfter[k][kEspeak][1].correct, lastAfter[k][kEspeak][1].words) << " | " << t << " |\n";
    }
    md << "\n**Another player on the same tuning.** Each speaker's sessions heard with the tuned networks (two takes "
          "per word) of a speaker of another voice: " << pct(famA.correct, famA.words) << " of the words correct over the four "
          "conditions, against " << pct(famB.correct, famB.words) << " with the built-in networks; negatives accepted "
       << pct(famA.accepted, famA.negatives) << " (built-in " << pct(famB.accepted, famB.negatives) << "); words rejected "
       << pct(famA.rejected, famA.words) << " (built-in " << pct(famB.rejected, famB.words) << "), taken for another word "
       << pct(famA.substituted, famA.words) << " (built-in " << pct(famB.substituted, famB.words) << ").\n\n";
    char line[1024];
    snprintf(line, sizeof line,
             "**The window's own check.** `tarkabab-tune`'s figures for the tunings on two takes of each word (each take "
             "decided by a network tuned without it, in three folds, so on one take of each word): %d of %d takes before, "
             "%d after (%.1f %% → %.1f %%). Tuning time, as `tarkabab-tune` reports it (the tuning thread's processor "
             "time; two tunings ran at a time): %.1f s on average with three takes of each word and eight near words, "
             "%.1f s at most. Over all %d tunings %d takes were dropped as unusable (the window would ask for them again).\n\n",
             checkBefore, checkWords, checkAfter, rate(checkBefore, checkWords), rate(checkAfter, checkWords),
             seconds[kMaxTakesPerWord - 1], worst[kMaxTakesPerWord - 1], speakers * kMaxTakesPerWord, dropped);
    md << line;
    struct Goal { const char *what; double value, limit; bool atMost; };
    // The last goal is the built-in correct rate minus the rate on the partner's tuning. It is
    // negative when the other tuning helps, and it reaches its goal when at most 5.
    const Goal goals[] = {
        {"words correct after tuning, quiet", rate(total[1][0].correct, total[1][0].words), 97, false},
        {"words correct after tuning, 10–20 dB", rate(noisyAfter.correct, noisyAfter.words), 92, false},
        {"substitutions after tuning, all conditions", rate(allAfter.substituted, allAfter.words), 1, true},
        {"negatives accepted after tuning", rate(allAfter.accepted, allAfter.negatives), 5, true},
        {"negatives accepted as \"igen\" after tuning", rate(allAfter.acceptedIgen, allAfter.negatives), 1, true},
        {"another speaker on the tuned networks: points lost", rate(famB.correct, famB.words) - rate(famA.correct, famA.words), 5, true},
    };
    md << "| Goal | Before | After | Target | Reached |\n|---|---|---|---|---|\n";
    const double beforeValues[] = {rate(total[0][0].correct, total[0][0].words), rate(noisyBefore.correct, noisyBefore.words),
                                   rate(allBefore.substituted, allBefore.words), rate(allBefore.accepted, allBefore.negatives),
                                   rate(allBefore.acceptedIgen, allBefore.negatives), 0};
    for (size_t i = 0; i < sizeof goals / sizeof goals[0]; i++) {
        const Goal &g = goals[i];
        // atMost goals pass at or below the limit, the rest at or above it.
        const bool ok = g.atMost ? g.value <= g.limit : g.value >= g.limit;
        char was[32] = "–";
        if (i + 1 < sizeof goals / sizeof goals[0]) snprintf(was, sizeof was, "%.2f", beforeValues[i]);
        snprintf(line, sizeof line, "| %s | %s | %.2f | %s %.1f | %s |\n", g.what, was, g.value, g.atMost ? "≤" : "≥",
                 g.limit, ok ? "yes" : "**no**");
        md << line;
    }
    // The same per-condition totals go to stderr as a short summary while the section is written.
    for (int k = 0; k < kConditions; k++)
        fprintf(stderr, "tuning %-6s words %d correct %s -> %s, negatives accepted %s -> %s\n", kConditionName[k],
                total[1][k].words, pct(total[0][k].correct, total[0][k].words).c_str(),
                pct(total[1][k].correct, total[1][k].words).c_str(), pct(total[0][k].accepted, total[0][k].negatives).c_str(),
                pct(total[1][k].accepted, total[1][k].negatives).c_str());
    // An empty string means success; every error path returns a message instead.
    return "";
}
