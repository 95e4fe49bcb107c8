// wav.h — WAV files of the data tools (libsndfile), mono.
//
// int16 samples are written as 16-bit PCM, float samples as 32-bit float
// (full scale -1 .. 1), both at the given sample rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool write_wav(const std::string &path, const std::vector<int16_t> &x, int rate);
bool write_wav(const std::string &path, const std::vector<float> &x, int rate);

// Reads a mono file as floats (full scale -1 .. 1) and its rate. False when it
// cannot be opened, has several channels or no samples, or reads short.
bool read_wav(const std::string &path, std::vector<float> *x, int *rate);
