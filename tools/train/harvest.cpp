// harvest.cpp — sessions through the recogniser; forked workers.
#include "harvest.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "ep.h"
#include "memdrv.h"
#include "nn.h"
#include "rec.h"
#include "rec_probe.h"
#include "train_io.h"

namespace {

// Each end's shift is drawn as below(5) - 2, so it lies in -2..2 frames.
constexpr int kJitterFrames = 2;
// plan_sessions cuts each speaker's shuffled list into runs of this many; the last run may be
// shorter (30 utterances give 12, 12 and 6).
constexpr int kUttsPerSession = 12;
// Compared with ep_word_frames of the endpointer's start and end; such words still give their own
// pattern, only without jittered copies.
constexpr int kMaxJitterWord = 300;     // frames; longer words keep their own ends
constexpr double kCoverCore = 0.6;
constexpr double kFragmentCore = 0.35;
constexpr double kCoverDetection = 0.5;

// Carries the window sink through the recogniser's void-pointer hook; it lives on
// recognise_session's stack, which is why the hook is cleared before that function returns.
struct HookCtx {
    const WindowSink *sink;
};

void frame_hook(void *ctx, const RecFrameInfo *info) {
    auto *h = static_cast<HookCtx *>(ctx);
    (*h->sink)(info->frame, info->window);
}

}  // namespace

std::vector<Detection> recognise_session(const Session &s, const std::vector<float> &net0,
                                         const std::vector<float> &net1, const WindowSink &windows,
                                         const PatternSink &patterns, int jitter, Rng *rng,
                                         std::string *error) {
    std::vector<Detection> found;
    int rc;
    // The || stops at the first rejected image, so rc and the message report whichever slot failed
    // and network 1 is not installed after a bad network 0.
    if ((rc = nn_install_image(0, net0.data(), net0.size())) != 0 ||
        (rc = nn_install_image(1, net1.data(), net1.size())) != 0) {
        *error = "network image rejected (" + std::to_string(rc) + ")";
        return found;
    }
    memdrv_set_source(s.samples.data(), s.samples.size());
    int inst = rec_init(MEMDRV_DRIVER, "");
    if (inst < 0) { *error = "rec_init failed (" + std::to_string(inst) + ")"; return found; }
    HookCtx ctx{&windows};
    // Without a window sink no frame hook is installed at all.
    if (windows) rec_set_frame_hook(frame_hook, &ctx);
    rec_start(inst, 0);
    // Scratch space for jittered patterns, reused for every word of the session.
    std::vector<float> buf(rec_params.patternValues);
    for (;;) {
        int cls = rec_listen(inst);
        // Any other negative result ends the session; too-long words go on and are still recorded,
        // with cls REC_LISTEN_TOO_LONG.
        if (cls < 0 && cls != REC_LISTEN_TOO_LONG) break;  // REC_LISTEN_SHORT_READ: the data ran out
        Detection d{0, 0, cls};
        // A word whose frame range cannot be read is dropped, not recorded.
        if (rec_word_frames(inst, &d.first, &d.last) != 0) continue;
        found.push_back(d);
        // Too-long words, and runs without a pattern sink, stop here after being recorded.
        if (cls < 0 || !patterns) continue;
        RecInstance *r = rec_instance(inst);
        patterns(d, r->word_pattern, false);
        // start and end are ring positions (wrapped modulo REC_RING_FRAMES below), unlike the
        // absolute d.first and d.last.
        int start = r->ep.word_start, end = r->ep.word_end;
        if (ep_word_frames(start, end) > kMaxJitterWord) continue;
        // Draws that move neither end, or leave fewer than 4 frames, are skipped rather than
        // redrawn, so a word may get fewer than `jitter` copies.
        for (int j = 0; j < jitter; j++) {
            int ds = rng->below(2 * kJitterFrames + 1) - kJitterFrames;
            int de = rng->below(2 * kJitterFrames + 1) - kJitterFrames;
            if (ds == 0 && de == 0) continue;
            // The shifted length is the old one plus de minus ds: a 5-frame word with ds = +2, de
            // = -2 would keep 1 frame and is skipped.
            if (ep_word_frames(start, end) + de - ds < 4) continue;
            Detection dj{d.first + ds, d.last + de, cls};
            // Adding REC_RING_FRAMES before the modulo keeps the index non-negative: start 0 with
            // ds = -2 becomes REC_RING_FRAMES - 2.
            ep_make_pattern(r->frame_ring, r->peak_ring, (start + ds + REC_RING_FRAMES) % REC_RING_FRAMES,
                            (end + de + REC_RING_FRAMES) % REC_RING_FRAMES, &rec_params, buf.data());
            patterns(dj, buf.data(), true);
        }
    }
    // The error returns above come before the hook is set, so only this path needs to clear it.
    rec_set_frame_hook(nullptr, nullptr);
    rec_stop(inst);
    rec_free(inst);
    return found;
}

int match_detection(const Session &s, const Detection &d, int *overlap) {
    int best = -1, bestOv = 0;
    for (size_t i = 0; i < s.placed.size(); i++) {
        const Placed &p = s.placed[i];
        if (p.firstFrame < 0) continue;
        // Disjoint ranges give zero or less, which never beats the starting bestOv of 0.
        int64_t ov = std::min<int64_t>(d.last, p.lastFrame) - std::max<int64_t>(d.first, p.firstFrame) + 1;
        if (ov > bestOv) { bestOv = (int)ov; best = (int)i; }
    }
    // When no entry overlaps, *overlap is 0 and the result is -1.
    if (overlap) *overlap = bestOv;
    return best;
}

// Example: core 50..99 (50 frames), detection 60..109, overlap 40: 40 >= 25 passes the detection
// test, and a core overlap of 40 >= 30 gives kIsWord. Detection 80..129 with the same overlap has
// a core overlap of 20, below 30 but not below 17.5, so it is kAmbiguous.
Coverage word_coverage(const Placed &p, const Detection &d, int overlap) {
    int core = p.coreLast - p.coreFirst + 1;
    if (core <= 0) return kNotWord;
    int64_t coreOv = std::min<int64_t>(d.last, p.coreLast) - std::max<int64_t>(d.first, p.coreFirst) + 1;
    int64_t det = d.last - d.first + 1;
    // Checked first, so a detection covering the whole core but mostly something else is still
    // kNotWord.
    if (overlap < kCoverDetection * det) return kNotWord;
    if (coreOv >= kCoverCore * core) return kIsWord;
    return coreOv < kFragmentCore * core ? kNotWord : kAmbiguous;
}

std::string run_workers(int count, int workers, const std::string &workDir, int nIn,
                        const std::function<void(int, TrainSet *)> &work, TrainSet *out) {
    std::vector<pid_t> pids;
    for (int w = 0; w < workers; w++) {
        // Flushing before fork keeps buffered parent output from being written again by each
        // child.
        fflush(nullptr);
        pid_t pid = fork();
        if (pid < 0) return "fork failed";
        if (pid == 0) {
            TrainSet set;
            set.nIn = nIn;
            // Strided shares: count 10 with 3 workers gives worker 0 indices 0, 3, 6, 9, worker 1
            // indices 1, 4, 7 and worker 2 indices 2, 5, 8.
            for (int i = w; i < count; i += workers) work(i, &set);
            _exit(train_set_write(workDir + "/part" + std::to_string(w) + ".bin", set) ? 0 : 1);
        }
        pids.push_back(pid);
    }
    std::string err;
    // Every child is waited for, even after one has failed.
    for (pid_t p : pids) {
        int st = 0;
        if (waitpid(p, &st, 0) < 0 || !WIFEXITED(st) || WEXITSTATUS(st) != 0) err = "a worker failed";
    }
    if (!err.empty()) return err;
    out->nIn = nIn;
    // Reading in worker order makes the result independent of which child finished first; rows
    // come grouped by worker, not in index order.
    for (int w = 0; w < workers; w++) {
        std::string path = workDir + "/part" + std::to_string(w) + ".bin";
        bool ok = train_set_append(path, out);
        // Each part file is removed whether or not it could be read.
        remove(path.c_str());
        if (!ok) return path + ": cannot read";
    }
    return "";
}

// Only training-split speakers are used; their word and out-of-vocabulary utterances also form the
// babble list. Shuffling within each speaker keeps every session to one speaker, and the seed
// includes the pass, so each pass gets its own shuffle.
Plan plan_sessions(const Corpus &c, uint64_t seed, int pass) {
    Plan p;
    std::vector<std::vector<int>> bySpeaker(c.speakers.size());
    for (size_t i = 0; i < c.utts.size(); i++) {
        const Utterance &u = c.utts[i];
        if (c.speakers[u.speaker].split != kSplitTrain) continue;
        bySpeaker[u.speaker].push_back((int)i);
        if (u.kind == kKindWord || u.kind == kKindOov) p.babble.push_back((int)i);
    }
    for (size_t s = 0; s < bySpeaker.size(); s++) {
        std::vector<int> &v = bySpeaker[s];
        Rng r(seed_mix(seed, 30 + pass, s));
        // Fisher–Yates shuffle of one speaker's utterance indices.
        for (size_t i = v.size(); i > 1; i--) std::swap(v[i - 1], v[r.below((int)i)]);
        for (size_t i = 0; i < v.size(); i += kUttsPerSession)
            p.sessions.emplace_back(v.begin() + i, v.begin() + std::min(v.size(), i + kUttsPerSession));
    }
    return p;
}

std::string harvest_word_patterns(const Corpus &c, uint64_t seed, int passes, float festivalWeight,
                                  const std::vector<float> &net0, const std::vector<float> &net1, int workers,
                                  const std::string &workDir, TrainSet *patterns) {
    std::vector<Plan> plans;
    for (int p = 0; p < passes; p++) plans.push_back(plan_sessions(c, seed, p));
    // Every pass has the same session count, because it depends only on each speaker's utterance
    // count; passes must be at least 1 for plans[0] to exist.
    int perPass = (int)plans[0].sessions.size();
    return run_workers(perPass * passes, workers, workDir, kRecDefaultParams.patternValues, [&](int i, TrainSet *set) {
        // Work index i = pass * perPass + session.
        const Plan &pl = plans[i / perPass];
        // The seed depends on i, so every session of every pass gets its own room, babble and
        // jitter.
        Rng r(seed_mix(seed, 20, i));
        Room room = room_random(r, RoomSet::Train, -1);
        const std::vector<int> &utts = pl.sessions[i % perPass];
        Session s = session_build(c, utts, room, pl.babble, r);
        // The first utterance's speaker stands for the session's, since plan_sessions never mixes
        // speakers.
        float voiceWeight = speaker_is_festival(c.speakers[c.utts[utts[0]].speaker]) ? festivalWeight : 1.0f;
        std::string e;
        recognise_session(s, net0, net1, nullptr, [&](const Detection &d, const float *pat, bool) {
            int ov = 0, idx = match_detection(s, d, &ov);
            int cls = 0;
            if (idx >= 0) {
                const Utterance &u = c.utts[s.placed[idx].utt];
                // Utterances that are not vocabulary words, such as out-of-vocabulary ones, always
                // give class 0; jittered copies are judged on their own shifted frames.
                Coverage cov = u.kind == kKindWord ? word_coverage(s.placed[idx], d, ov) : kNotWord;
                if (cov == kAmbiguous) return;
                if (cov == kIsWord) cls = u.cls;
            }
            set->add(pat, cls, voiceWeight);
        }, kJitterCopies, &r, &e);
        // Exit status 1 is what makes the parent's waitpid report a failed worker.
        if (!e.empty()) { fprintf(stderr, "harvest: %s\n", e.c_str()); _Exit(1); }
    }, patterns);
}

