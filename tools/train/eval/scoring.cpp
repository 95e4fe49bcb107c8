// scoring.cpp — tarkabab-recognise over files, its lines against the truth.
#include "scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// Runs a recogniser program over a list of audio files in parallel processes and reads its
// tab-separated output back as frame ranges with a class, grouped by file. utterance_result then
// matches those detections against one placed utterance, and pct formats a ratio for the report
// tables. Callers pass the Line list of one file from recognise_files to utterance_result together
// with a used vector of the same length, all zeros at the start. The work files are named by tag
// and job index, so calls with the same tag overwrite the previous output. This is harmless
// because each call has finished parsing before it returns.
constexpr int kParallel = 2;

}  // namespace

bool recognise_files(const std::string &program, const std::string &args, const std::string &work,
                     const std::string &tag, const std::vector<std::string> &files, Recognised *out) {
    std::vector<std::string> outputs(kParallel);
    std::vector<std::thread> jobs;
    std::vector<int> status(kParallel, 0);
    for (int j = 0; j < kParallel; j++) {
        std::string cmd = "'" + program + "'" + (args.empty() ? "" : " " + args);
        // Files are dealt out round-robin: with two jobs and five files, job 0 gets files 0, 2 and
        // 4 and job 1 gets files 1 and 3.
        for (size_t i = j; i < files.size(); i += kParallel) cmd += " '" + files[i] + "'";
        outputs[j] = work + "/recognised" + tag + std::to_string(j) + ".tsv";
        cmd += " > '" + outputs[j] + "' 2> '" + outputs[j] + ".err'";  // its notes on quiet speech, one per file
        // Each thread writes only its own status slot, and every thread is joined before any slot
        // is read.
        jobs.emplace_back([cmd, &status, j] { status[j] = std::system(cmd.c_str()); });
    }
    for (auto &t : jobs) t.join();
    for (int j = 0; j < kParallel; j++) {
        std::ifstream err(outputs[j] + ".err");
        std::string said((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        // A failing job ends the call after printing its stderr text, but any earlier job's lines
        // are already in *out.
        if (status[j] != 0) {
            fprintf(stderr, "%starkabab-eval: %s failed (status %d)\n", said.c_str(), program.c_str(), status[j]);
            return false;
        }
        if (!said.empty())
            fprintf(stderr, "tarkabab-eval: %s: %ld files with speech too quiet for the default sensitivity\n",
                    (outputs[j] + ".err").c_str(), (long)std::count(said.begin(), said.end(), '\n'));
        std::ifstream in(outputs[j]);
        std::string line;
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream is(line);
            for (std::string v; std::getline(is, v, '\t');) f.push_back(v);
            // Fields are file, start seconds, end seconds and class; lines with fewer than four
            // fields are skipped.
            if (f.size() < 4) continue;
            // Seconds are rounded to frame indices: 0.64 s / 0.0128 = 50.
            Line l{std::llround(std::atof(f[1].c_str()) / kFrameSeconds), std::llround(std::atof(f[2].c_str()) / kFrameSeconds),
                   std::atoi(f[3].c_str())};
            (*out)[f[0]].push_back(l);
        }
    }
    return true;
}

int utterance_result(const Placed &p, const std::vector<Line> &lines, std::vector<int> *used) {
    int best = -1, bestOv = 0, any = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        // The overlap is inclusive. A line on frames 10–20 and an utterance on 18–30 share 20 − 18
        // + 1 = 3 frames, and touching at a single frame counts as 1.
        int64_t ov = std::min<int64_t>(lines[i].last, p.lastFrame) - std::max<int64_t>(lines[i].first, p.firstFrame) + 1;
        if (ov <= 0) continue;
        (*used)[i] = 1;
        any = 1;
        // Only positive classes compete for best, and the strict > keeps the earlier line on a
        // tie. Class-0 overlaps only set any, which turns -1 into 0.
        if (lines[i].cls > 0 && ov > bestOv) { bestOv = (int)ov; best = (int)i; }
    }
    return best >= 0 ? lines[best].cls : any ? 0 : -1;
}

std::string pct(int a, int b) {
    char s[32];
    // A zero denominator prints a dash instead of dividing by zero.
    if (b == 0) return "–";
    snprintf(s, sizeof s, "%.1f %%", 100.0 * a / b);
    return s;
}
