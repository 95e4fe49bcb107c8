// train_io.cpp — training sets and network images on disk.
#include "train_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Writes the row count first so that train_set_append can size its vectors before reading. Then
// set.x goes out as one block, followed by n labels and n weights. fclose runs even after a failed
// write, and the function returns true only when every write and the close succeeded.
bool train_set_write(const std::string &path, const TrainSet &set) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    uint64_t n = set.size();
    bool ok = fwrite(&n, sizeof n, 1, f) == 1 && fwrite(set.x.data(), sizeof(float), set.x.size(), f) == set.x.size() &&
              fwrite(set.label.data(), sizeof(int), n, f) == n && fwrite(set.weight.data(), sizeof(float), n, f) == n;
    return fclose(f) == 0 && ok;
}

// Remembers the old lengths x0 and l0, grows all three vectors by the file's row count and reads
// directly into the new tails. On any short read the vectors are cut back to x0 and l0, so a set
// gathered from several files keeps only complete files. Example: with nIn 4, 10 rows already held
// and a file of 3 rows, x grows from 40 to 52 floats and label and weight grow from 10 to 13.
bool train_set_append(const std::string &path, TrainSet *set) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint64_t n = 0;
    size_t x0 = set->x.size(), l0 = set->label.size(), nIn = (size_t)set->nIn;
    bool ok = fread(&n, sizeof n, 1, f) == 1;
    if (ok) {
        set->x.resize(x0 + n * nIn);
        set->label.resize(l0 + n);
        set->weight.resize(l0 + n);
        ok = fread(set->x.data() + x0, sizeof(float), n * nIn, f) == n * nIn &&
             fread(set->label.data() + l0, sizeof(int), n, f) == n &&
             fread(set->weight.data() + l0, sizeof(float), n, f) == n;
    }
    fclose(f);
    if (!ok) { set->x.resize(x0); set->label.resize(l0); set->weight.resize(l0); }
    return ok;
}

// Reads one float at a time until a read comes back short. A trailing partial float is therefore
// dropped, and an empty file returns true with an empty image.
bool read_image(const std::string &path, std::vector<float> *image) {
    image->clear();
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    float v;
    while (fread(&v, sizeof v, 1, f) == 1) image->push_back(v);
    fclose(f);
    return true;
}

// Returns an empty string on success. The strerror text is added only when the open fails; a short
// write or a failed close gives the plain message.
std::string write_image(const std::string &path, const std::vector<float> &image) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return path + ": cannot write: " + strerror(errno);
    // x86-64 and every other target we build on store floats little-endian.
    size_t n = fwrite(image.data(), sizeof(float), image.size(), f);
    if (fclose(f) != 0 || n != image.size()) return path + ": write failed";
    return "";
}
