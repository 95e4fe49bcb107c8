// nn.cpp — network registry: image loader, forward pass, decision rule.
#include "nn.h"

#include "resources.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The activation table built in nn_init_activation holds 0.5 * tanh((i - kActCentre) * kActStep *
// kActGain) for index i. Index 0 gives an argument of about -6.0 and index 2047 about +6.0.
// Because the centre sits halfway between 1023 and 1024, those two entries are exact negatives of
// each other.
constexpr double kActStep = 0.0009765625;     // 1/1024
constexpr float kActGain = 6.00293f;
constexpr double kActCentre = 1023.5;
constexpr float kActIndexScale = 2047.0f;
constexpr float kActIndexRange = 24.0f;
constexpr int kActMid = 1024;
constexpr int kImageFixedHeader = 3;          // mark, unread, layer count
constexpr const char *kResourceName[NN_NETWORKS] = {"net0.f32", "net1.f32"};

// One loaded network. weights is in the interleaved layout that layer_fn reads. scratch holds the
// outputs of every non-input layer back to back, each padded to whole groups.
struct Network {
    int layers = 0;                 // 0 while not loaded
    int sizes[NN_MAX_LAYERS] = {};
    float *weights = nullptr;       // interleaved groups, layer after layer
    float *scratch = nullptr;       // acc and outputs, layer after layer (padded)
    int scratch_capacity = 0;
    int evaluated = 0;              // 1 after the first nn_eval
};

// An owned copy of an installed image, freed when it is replaced or removed.
struct Installed {
    unsigned char *bytes = nullptr;  // little-endian float32
    std::size_t count = 0;           // floats
};

Network nets[NN_NETWORKS];
Installed installed[NN_NETWORKS];
float *act = nullptr;

using LayerFn = void (*)(const float *, int, int, const float *, float *);
// Set by nn_set_path. nn_init_activation and nn_load pick the default first, so it is set by the
// time nn_eval, which needs both, calls it.
LayerFn layer_fn = nullptr;

// Rounds up to whole groups: 21 units give 3 groups, and 8 units give 1.
int groups_of(int units) { return (units + NN_LANES - 1) / NN_LANES; }

// Reads float i of a little-endian byte image.
float image_at(const unsigned char *bytes, std::size_t i) {
    const unsigned char *p = bytes + 4 * i;
    // The bytes are assembled by shifts, so the result does not depend on host byte order. p[3] is
    // widened first so that shifting it by 24 cannot reach the sign bit of an int.
    const uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Integer field: truncated toward zero, narrowed to 16 bits. Values that
// cannot be truncated into an int at all are reported as malformed.
bool image_int(const unsigned char *bytes, std::size_t i, int *out) {
    const float v = image_at(bytes, i);
    // 2147483520 is the largest float below 2^31, and converting a float outside the int range is
    // undefined. Accepted values are truncated, then cut to 16 bits: 65540.0 gives 4, and -1.7
    // gives -1.
    if (!(std::fabs(v) < 2147483520.0f)) return false;
    *out = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(v) & 0xFFFF));
    return true;
}

// Every size and block offset is validated before anything is read past the header, so nn_load can
// copy without bounds checks.
int check_bytes(int k, const unsigned char *bytes, std::size_t count, int *layers_out, int *sizes_out) {
    if (k < 0 || k >= NN_NETWORKS) return NN_ERR_NETWORK;
    if (!bytes || count < 1) return NN_ERR_MALFORMED;
    int mark = 0;
    if (!image_int(bytes, 0, &mark) || mark != NN_IMAGE_MARK) return NN_ERR_MARK;
    int layers = 0;
    // The count check comes before reading value [2], which would otherwise lie past the end.
    if (count < kImageFixedHeader || !image_int(bytes, 2, &layers)) return NN_ERR_MALFORMED;
    if (layers < NN_MIN_LAYERS || layers > NN_MAX_LAYERS) return NN_ERR_MALFORMED;
    // 3 fixed values, 2 per layer, then 10 unread. For L = 3 this is 19, where the bias block
    // starts.
    const std::size_t header = kImageFixedHeader + 2 * layers + NN_IMAGE_UNREAD;
    if (count < header) return NN_ERR_MALFORMED;
    int sizes[NN_MAX_LAYERS];
    int64_t units = 0, weights = 0;
    for (int l = 0; l < layers; ++l) {
        int a = 0, b = 0;
        if (!image_int(bytes, kImageFixedHeader + 2 * l, &a) ||
            !image_int(bytes, kImageFixedHeader + 2 * l + 1, &b))
            return NN_ERR_MALFORMED;
        // With 16-bit factors the product fits in an int. A zero or negative size, from one
        // negative factor or a zero, is rejected.
        sizes[l] = a * b;
        if (sizes[l] < 1) return NN_ERR_MALFORMED;
        if (l > 0) {
            units += sizes[l];
            // Counted in 64 bits because a product of layer sizes can pass the int range.
            weights += static_cast<int64_t>(sizes[l - 1]) * sizes[l];
        }
    }
    if (sizes[0] != NN_INPUTS[k] || sizes[layers - 1] != NN_OUTPUTS[k]) return NN_ERR_MALFORMED;
    if (static_cast<int64_t>(header) + units + weights > static_cast<int64_t>(count))
        return NN_ERR_MALFORMED;
    if (layers_out) *layers_out = layers;
    if (sizes_out)
        for (int l = 0; l < layers; ++l) sizes_out[l] = sizes[l];
    return 0;
}

void unload(Network &n) {
    delete[] n.weights;
    delete[] n.scratch;
    n = Network{};
}

void choose_default_path() {
    if (!layer_fn) nn_set_path(NN_PATH_AUTO);
}

// The registry and its scratch are shared by every recogniser instance; an
// instance on another thread (a voice tuning beside the listening thread)
// waits for an evaluation or a load to finish.
std::mutex registry_lock;

}  // namespace

int nn_init_activation() {
    std::lock_guard<std::mutex> hold(registry_lock);
    // Repeated calls reuse the table and only refill it.
    if (!act) act = new (std::nothrow) float[NN_ACT_SIZE];
    if (!act) return NN_ERR_ACT_ALLOC;
    for (int i = 0; i < NN_ACT_SIZE; ++i) {
        const double a = (i - kActCentre) * kActStep * static_cast<double>(kActGain);
        act[i] = 0.5f * static_cast<float>(std::tanh(a));
    }
    choose_default_path();
    return 0;
}

int nn_check_image(int k, const float *image, std::size_t count, int *layers, int *sizes) {
    if (k < 0 || k >= NN_NETWORKS) return NN_ERR_NETWORK;
    if (!image) return NN_ERR_MALFORMED;
    // Host floats are little-endian on every platform this builds for.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian host expected");
    // The assertion guarantees that host floats already have the byte order image_at expects, so
    // the float array can be read as bytes.
    return check_bytes(k, reinterpret_cast<const unsigned char *>(image), count, layers, sizes);
}

int nn_install_image(int k, const float *image, std::size_t count) {
    if (k < 0 || k >= NN_NETWORKS) return NN_ERR_NETWORK;
    std::lock_guard<std::mutex> hold(registry_lock);
    if (!image) {
        delete[] installed[k].bytes;
        installed[k] = Installed{};
        return 0;
    }
    const int rc = nn_check_image(k, image, count, nullptr, nullptr);
    if (rc) return rc;
    // The old image is freed only after the copy succeeds, so a failed allocation keeps the
    // previous one installed.
    unsigned char *copy = new (std::nothrow) unsigned char[count * 4];
    if (!copy) return NN_ERR_WEIGHT_ALLOC;
    std::memcpy(copy, image, count * 4);
    delete[] installed[k].bytes;
    installed[k] = Installed{copy, count};
    return 0;
}

int nn_load(int k) {
    if (k < 0 || k >= NN_NETWORKS) return NN_ERR_NETWORK;
    std::lock_guard<std::mutex> hold(registry_lock);
    choose_default_path();
    Network &n = nets[k];
    // The network is unloaded first, so every early return below leaves it unloaded.
    unload(n);

    const unsigned char *bytes = installed[k].bytes;
    std::size_t count = installed[k].count;
    if (!bytes) {
        const ResEntry *res = res_find(kResourceName[k]);
        // A missing resource, or one that is not a whole number of floats, counts as malformed.
        if (!res || res->size % 4 != 0) return NN_ERR_MALFORMED;
        bytes = res->data;
        count = res->size / 4;
    }
    int layers = 0, sizes[NN_MAX_LAYERS];
    const int rc = check_bytes(k, bytes, count, &layers, sizes);
    if (rc) return rc;

    std::size_t total = 0, padded_units = 0;
    for (int l = 1; l < layers; ++l) {
        // Each group holds NN_LANES biases plus NN_LANES weights per input. Example: 21 outputs
        // after 64 hidden units take 3 * 8 * 65 = 1560 floats.
        total += static_cast<std::size_t>(groups_of(sizes[l])) * NN_LANES * (sizes[l - 1] + 1);
        padded_units += static_cast<std::size_t>(groups_of(sizes[l])) * NN_LANES;
    }
    // Zero-initialised, so the padding lanes of the last group have zero bias and zero weights.
    n.weights = new (std::nothrow) float[total]();
    if (!n.weights) return unload(n), NN_ERR_WEIGHT_ALLOC;

    // The bias cursor starts after the header. The weight cursor starts after all the biases of
    // all layers, and both advance unit by unit.
    std::size_t bias = kImageFixedHeader + 2 * layers + NN_IMAGE_UNREAD;
    std::size_t weight = bias;
    for (int l = 1; l < layers; ++l) weight += sizes[l];
    float *dst = n.weights;
    for (int l = 1; l < layers; ++l) {
        const int in = sizes[l - 1];
        const std::size_t group_floats = static_cast<std::size_t>(in + 1) * NN_LANES;
        for (int u = 0; u < sizes[l]; ++u) {
            // Unit u sits in group u / 8 at lane u % 8: the bias at g[lane], and the weight for
            // input i at g[8 + 8*i + lane].
            float *g = dst + (u / NN_LANES) * group_floats;
            const int lane = u % NN_LANES;
            g[lane] = image_at(bytes, bias++);
            for (int i = 0; i < in; ++i) g[NN_LANES + i * NN_LANES + lane] = image_at(bytes, weight++);
        }
        dst += groups_of(sizes[l]) * group_floats;
    }

    n.scratch = new (std::nothrow) float[padded_units]();
    if (!n.scratch) return unload(n), NN_ERR_SCRATCH_ALLOC;
    n.scratch_capacity = static_cast<int>(padded_units);
    n.layers = layers;
    for (int l = 0; l < layers; ++l) n.sizes[l] = sizes[l];
    return 0;
}

int nn_eval(int k, const float *input) {
    // A bad network number, a missing table or an unloaded network all give 0, the same as "no
    // class accepted".
    if (k < 0 || k >= NN_NETWORKS) return 0;
    std::lock_guard<std::mutex> hold(registry_lock);
    if (!act) return 0;
    Network &n = nets[k];
    if (n.layers == 0) return 0;
    const float *x = input;
    const float *w = n.weights;
    float *out = n.scratch;
    for (int l = 1; l < n.layers; ++l) {
        const int in = n.sizes[l - 1], units = n.sizes[l], groups = groups_of(units);
        // Raw sums are written for all groups * NN_LANES lanes, including padding. Only the real
        // units are passed through the table, and the next layer reads only its first `in` values.
        layer_fn(w, in, groups, x, out);
        for (int u = 0; u < units; ++u) out[u] = act[nn_act_index(out[u])];
        w += static_cast<std::size_t>(groups) * NN_LANES * (in + 1);
        x = out;
        out += groups * NN_LANES;
    }
    n.evaluated = 1;
    // x now points at the last layer's outputs inside scratch.
    return nn_decide(x, n.sizes[n.layers - 1]);
}

const float *nn_last_outputs(int k, int *count) {
    if (k < 0 || k >= NN_NETWORKS || nets[k].layers == 0 || !nets[k].evaluated) return nullptr;
    const Network &n = nets[k];
    std::size_t offset = 0;
    // Skips the padded outputs of the hidden layers, 1 .. L-2. For L = 2 the offset is 0.
    for (int l = 1; l < n.layers - 1; ++l) offset += groups_of(n.sizes[l]) * NN_LANES;
    if (count) *count = n.sizes[n.layers - 1];
    return n.scratch + offset;
}

void nn_free() {
    std::lock_guard<std::mutex> hold(registry_lock);
    // Installed images are kept, so a later nn_load can use them again.
    for (Network &n : nets) unload(n);
    delete[] act;
    act = nullptr;
}

int nn_act_index(float acc) {
    // acc = 1.0 gives t ≈ 85.29, which gives index 1109. acc = -1.0 gives index 939.
    const float t = acc * kActIndexScale / kActIndexRange;
    if (std::isnan(t)) return kActMid;
    if (t >= static_cast<float>(NN_ACT_SIZE - kActMid)) return NN_ACT_SIZE - 1;
    if (t <= -static_cast<float>(kActMid)) return 0;
    // Any t between -1 and 1 lands on index 1024.
    int i = static_cast<int>(t) + kActMid;  // truncation toward zero
    if (i < 0) i = 0;
    if (i > NN_ACT_SIZE - 1) i = NN_ACT_SIZE - 1;
    return i;
}

float nn_activation(int index) {
    if (!act || index < 0 || index >= NN_ACT_SIZE) return 0.0f;
    return act[index];
}

int nn_decide(const float *outputs, int count) {
    // -0.5 is below every table entry, so a real output becomes the first winner. NaN outputs
    // never compare greater and are skipped.
    float best = -0.5f;
    int winner = 0;
    for (int i = 0; i < count; ++i)
        if (outputs[i] > best) best = outputs[i], winner = i;
    // If output 0 is the only positive one, the result is 0 as well.
    if (!(best > 0.0f)) return 0;
    float second = -0.5f;
    for (int i = 0; i < count; ++i)
        if (i != winner && outputs[i] > second) second = outputs[i];
    // Example: {-0.4, 0.3, 0.1} gives 0, and {-0.4, 0.3, -0.2} gives 1. Two equal positive maxima
    // also give 0, because the second loop finds the other one.
    return second > 0.0f ? 0 : winner;
}

int nn_set_path(int path) {
    const bool simd = nn_simd_available();
    // AUTO resolves to a concrete path, so the return value says which path was chosen.
    if (path == NN_PATH_AUTO) path = simd ? NN_PATH_AVX2 : NN_PATH_SCALAR;
    if (path == NN_PATH_AVX2 && !simd) return NN_PATH_UNAVAILABLE;
    if (path != NN_PATH_AVX2 && path != NN_PATH_SCALAR) return NN_PATH_UNAVAILABLE;
    layer_fn = path == NN_PATH_AVX2 ? nn_layer_sums_avx2 : nn_layer_sums_scalar;
    return path;
}
