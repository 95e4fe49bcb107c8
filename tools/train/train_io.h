// train_io.h — the trainer's files: training sets and network images.
#pragma once

#include <string>
#include <vector>

#include "mlp.h"

// A training set's file: the row count (uint64), then every input, every
// label, every weight, in native byte order. The append reads a file's rows
// onto the end of `set` (whose nIn must be the file's); on a missing or short
// file it returns false and leaves `set` as it was.
bool train_set_write(const std::string &path, const TrainSet &set);
bool train_set_append(const std::string &path, TrainSet *set);

// Writes an image as little-endian float32. "" or a message.
std::string write_image(const std::string &path, const std::vector<float> &image);
// Reads one back; false (and *image empty) when the file cannot be opened.
bool read_image(const std::string &path, std::vector<float> *image);
