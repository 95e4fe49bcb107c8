// scoring.h — running tarkabab-recognise over sessions and scoring its lines
// against what was said (the evaluation's and the tuning measurement's).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "augment.h"

constexpr double kFrameSeconds = 0.0128;

// One line of tarkabab-recognise: frames of the detection and its class.
struct Line { int64_t first, last; int cls; };
using Recognised = std::map<std::string, std::vector<Line>>;

// Runs `program` (with `args` before the files, e.g. "--nets 'DIR'") over
// the files in two processes; its lines go into *out by file. Work files
// are work/recognised<tag><n>.tsv. False (and a message) when it failed.
bool recognise_files(const std::string &program, const std::string &args, const std::string &work,
                     const std::string &tag, const std::vector<std::string> &files, Recognised *out);

// What the recogniser made of one placed utterance: the class of the
// detection overlapping it most among those with a vocabulary class, 0
// when only class 0 detections overlap it, -1 when none does. Marks the
// lines that overlap it in used (lines.size() entries).
int utterance_result(const Placed &p, const std::vector<Line> &lines, std::vector<int> *used);

// "12.3 %" (one decimal), "–" when b is 0.
std::string pct(int a, int b);
