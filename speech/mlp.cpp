// mlp.cpp — forward pass, back-propagation and Adam for the two networks.
#include "mlp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "nn.h"

namespace {

// Each minibatch is split at its midpoint into two gradient buffers that Adam::step adds as g0 +
// g1; the split is the same with one thread or two, so the update does not depend on o.threads.
constexpr int kHalves = 2;  // gradient buffers per minibatch, summed in order
constexpr int kLayers = 3;  // input, hidden, output
// Image header: format mark, 256 and the layer count, followed by a (size, 1) pair per layer.
constexpr int kImageFixed = 3;  // image values before the size pairs: mark, 256, layer count
// The ten header values the recogniser does not read, kept in the customary
// form: the first is 235 in a speech detector's image, 270 in a word network's.
constexpr float kUnreadSpeech = 235, kUnreadWord = 270;
// The remaining NN_IMAGE_UNREAD - 1 unread header values, written after kUnreadSpeech or
// kUnreadWord.
constexpr float kUnreadRest[NN_IMAGE_UNREAD - 1] = {-0.3f, 0.3f, 0, 0, 0, 0.1f, 0.1f, 0.6f, 0.6f};
constexpr float kImageUnread1 = 256;  // the value after the format mark
constexpr float kAdamB1 = 0.9f, kAdamB2 = 0.999f, kAdamEps = 1e-8f;
// Adam::step clamps every weight and bias to [-8, 8] after each update.
constexpr float kWeightLimit = 8.0f;   // keeps every stored value modest

// The two hot loops get an AVX2/FMA clone chosen at load time. Not under
// ThreadSanitizer: the clone resolver runs before its runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define MLP_HOT __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define MLP_HOT
#endif

// Logistic function; hidden units and mlp_forward's outputs use it shifted down by 0.5, giving
// values in (-0.5, 0.5).
inline float sigm(float a) { return 1.0f / (1.0f + std::exp(-a)); }

// Gradient sums for one half of a minibatch, plus per-row scratch; the two Grads share no memory,
// so the halves can be filled on different threads.
struct Grad {
    std::vector<float> w1, b1, w2, b2;
    std::vector<float> a1, h, dh, o, xn;  // per-sample scratch
    double loss = 0;
    // Zeroes the sums and the loss and sizes the scratch; xn is sized by mlp_work_new and resized
    // by assign in accumulate.
    void reset(const Mlp &m) {
        w1.assign(m.w1.size(), 0); b1.assign(m.b1.size(), 0);
        w2.assign(m.w2.size(), 0); b2.assign(m.b2.size(), 0);
        a1.resize(m.nHid); h.resize(m.nHid); dh.resize(m.nHid); o.resize(m.nOut);
        loss = 0;
    }
};

// w1 is row-major, one row of nIn weights per hidden unit; a1 keeps the pre-activation and h the
// shifted activation.
MLP_HOT void hidden(const Mlp &m, const float *x, float *a1, float *h) {
    for (int u = 0; u < m.nHid; u++) {
        const float *w = &m.w1[(size_t)u * m.nIn];
        float acc = m.b1[u];
        for (int i = 0; i < m.nIn; i++) acc += w[i] * x[i];
        a1[u] = acc;
        h[u] = sigm(acc) - 0.5f;
    }
}

// Accumulates the gradient of rows [from, to) of the shuffled order.
MLP_HOT void accumulate(const Mlp &m, const TrainSet &s, const std::vector<uint32_t> &order, size_t from,
                size_t to, const TrainOptions &o, uint64_t noiseSeed, Grad *g) {
    // With noneVotes the comparison is against -1, so a row labelled noneClass trains its own
    // output towards 1; otherwise such a row has target 0 on every output.
    const int noneClass = o.noneVotes ? -1 : o.noneClass;
    const float noise = o.inputNoise;
    for (size_t r = from; r < to; r++) {
        size_t row = order[r];
        const float *x = &s.x[row * (size_t)m.nIn];
        // The row is copied into scratch only when something changes it: augment first, then
        // standardisation by mean and spread, then noise. The generator is seeded from noiseSeed
        // and the row index, so a row gets the same draws whichever half or thread handles it.
        if (noise > 0 || o.augment || o.mean) {
            Rng rr(seed_mix(noiseSeed, row));
            g->xn.assign(x, x + m.nIn);
            float *xn = g->xn.data();
            if (o.augment) o.augment(xn, m.nIn, rr);
            if (o.mean)
                for (int i = 0; i < m.nIn; i++) xn[i] = (xn[i] - o.mean[i]) / o.spread[i];
            if (noise > 0)
                for (int i = 0; i < m.nIn; i++) xn[i] += noise * (float)rr.uniform(-1.7320508, 1.7320508);
            x = xn;
        }
        int label = s.label[row];
        float sw = s.weight[row];
        hidden(m, x, g->a1.data(), g->h.data());
        std::fill(g->dh.begin(), g->dh.end(), 0.0f);
        for (int j = 0; j < m.nOut; j++) {
            const float *w = &m.w2[(size_t)j * m.nHid];
            float acc = m.b2[j];
            for (int u = 0; u < m.nHid; u++) acc += w[u] * g->h[u];
            // Training uses the unshifted sigmoid p, while mlp_forward reports p - 0.5.
            float p = sigm(acc);
            float t = (j == label && label != noneClass) ? 1.0f : 0.0f;
            // Weighted binary cross-entropy per output; p is clamped at 1e-7, so a saturated
            // output costs at most about 16.1 times the row weight instead of infinity.
            g->loss -= sw * (t ? std::log(std::max(p, 1e-7f)) : std::log(std::max(1 - p, 1e-7f)));
            // The gradient of that loss with respect to the output's pre-activation is sw*(p - t).
            float d = sw * (p - t);
            g->b2[j] += d;
            float *gw = &g->w2[(size_t)j * m.nHid];
            // dh collects the error sent back through the current weights; no weight changes until
            // the whole minibatch is in.
            for (int u = 0; u < m.nHid; u++) { gw[u] += d * g->h[u]; g->dh[u] += d * w[u]; }
        }
        for (int u = 0; u < m.nHid; u++) {
            float hu = g->h[u];
            // The logistic derivative s(1-s) written with h = s - 0.5: (h + 0.5)(0.5 - h), for
            // example 0.25 at h = 0.
            float d = g->dh[u] * (hu + 0.5f) * (0.5f - hu);
            g->b1[u] += d;
            float *gw = &g->w1[(size_t)u * m.nIn];
            // x is the perturbed copy when one was made, so first-layer gradients see the same
            // input as the forward pass.
            for (int i = 0; i < m.nIn; i++) gw[i] += d * x[i];
        }
    }
}

// Per-parameter first and second moment estimates for one weight or bias vector.
struct Adam {
    std::vector<float> m, v;
    void size(size_t n) { m.assign(n, 0); v.assign(n, 0); }
    void clear() { std::fill(m.begin(), m.end(), 0.0f); std::fill(v.begin(), v.end(), 0.0f); }
    void step(std::vector<float> &p, const std::vector<float> &g0, const std::vector<float> &g1,
              float rate, float scale, int t, float decay = 0) {
        // Sizes the moments on first use if size was never called.
        if (m.empty()) { m.assign(p.size(), 0); v.assign(p.size(), 0); }
        // Bias corrections; t counts steps from 1, so at the first step c1 = 0.1 and c2 = 0.001.
        float c1 = 1 - std::pow(kAdamB1, (float)t), c2 = 1 - std::pow(kAdamB2, (float)t);
        for (size_t i = 0; i < p.size(); i++) {
            // The two halves' sums, scaled to a mean over the minibatch rows.
            float g = (g0[i] + g1[i]) * scale;
            m[i] = kAdamB1 * m[i] + (1 - kAdamB1) * g;
            v[i] = kAdamB2 * v[i] + (1 - kAdamB2) * g * g;
            // Decay shrinks the parameter directly, apart from the adaptive step; mlp_train passes
            // decay only for w1 and w2.
            float q = p[i] * (1 - rate * decay) - rate * (m[i] / c1) / (std::sqrt(v[i] / c2) + kAdamEps);
            p[i] = std::max(-kWeightLimit, std::min(kWeightLimit, q));
        }
    }
};

}  // namespace

// Biases start at zero and weights uniform in plus or minus s; w1 is drawn before w2, so one seed
// gives one network. For nIn + nHid = 24, s1 = 4*sqrt(0.25)*0.5 = 1.0.
void mlp_init(Mlp *m, int nIn, int nHid, int nOut, uint64_t seed) {
    Rng r(seed);
    m->nIn = nIn; m->nHid = nHid; m->nOut = nOut;
    // Glorot-style scale; f has slope 1/4 at zero, so inputs are scaled up.
    float s1 = 4.0f * std::sqrt(6.0f / (nIn + nHid)) * 0.5f, s2 = 4.0f * std::sqrt(6.0f / (nHid + nOut)) * 0.5f;
    m->w1.resize((size_t)nHid * nIn); m->b1.assign(nHid, 0);
    m->w2.resize((size_t)nOut * nHid); m->b2.assign(nOut, 0);
    for (float &w : m->w1) w = (float)r.uniform(-s1, s1);
    for (float &w : m->w2) w = (float)r.uniform(-s2, s2);
}

// Allocates scratch on each call; out receives nOut values in (-0.5, 0.5).
void mlp_forward(const Mlp &m, const float *x, float *out) {
    std::vector<float> a1(m.nHid), h(m.nHid);
    hidden(m, x, a1.data(), h.data());
    for (int j = 0; j < m.nOut; j++) {
        const float *w = &m.w2[(size_t)j * m.nHid];
        float acc = m.b2[j];
        for (int u = 0; u < m.nHid; u++) acc += w[u] * h[u];
        out[j] = sigm(acc) - 0.5f;
    }
}

// Buffers one training run needs, sized for one network shape and up to rows rows, so repeated
// mlp_train calls can reuse them through o.work.
struct MlpWork {
    int nIn = 0, nHid = 0, nOut = 0;
    size_t rows = 0;
    std::vector<uint32_t> order;
    Grad g[kHalves];
    Adam a1w, a1b, a2w, a2b;
};

MlpWork *mlp_work_new(const Mlp &shape, size_t rows) {
    MlpWork *w = new MlpWork;
    w->nIn = shape.nIn; w->nHid = shape.nHid; w->nOut = shape.nOut;
    w->rows = rows;
    w->order.resize(rows);
    for (Grad &q : w->g) { q.reset(shape); q.xn.resize(shape.nIn); }
    w->a1w.size(shape.w1.size()); w->a1b.size(shape.b1.size());
    w->a2w.size(shape.w2.size()); w->a2b.size(shape.b2.size());
    return w;
}

void mlp_work_free(MlpWork *work) { delete work; }

// Runs o.epochs epochs of shuffled minibatch Adam over the chosen rows, optionally averaging
// weights over the last epochs; returns MLP_DONE, MLP_STOPPED when the step callback declines, or
// MLP_WORK_TOO_SMALL.
int mlp_train(Mlp *m, const TrainSet &set, const TrainOptions &o,
              void (*report)(void *ctx, int epoch), void *ctx) {
    // o.rows, when given, lists rowCount row indices of set to train on; otherwise every row is
    // used.
    size_t n = o.rows ? o.rowCount : set.size();
    if (n == 0) return MLP_DONE;
    MlpWork *own = nullptr, *w = o.work;
    if (!w) w = own = mlp_work_new(*m, n);
    // Supplied work must match the network's shape and hold at least n rows.
    if (w->nIn != m->nIn || w->nHid != m->nHid || w->nOut != m->nOut || w->rows < n) return MLP_WORK_TOO_SMALL;
    std::vector<uint32_t> &order = w->order;
    for (size_t i = 0; i < n; i++) order[i] = o.rows ? o.rows[i] : (uint32_t)i;
    Grad *g = w->g;
    Adam &a1w = w->a1w, &a1b = w->a1b, &a2w = w->a2w, &a2b = w->a2b;
    // Moments are cleared and t restarts, so each call starts Adam afresh even on reused work.
    for (Adam *a : {&a1w, &a1b, &a2w, &a2b}) a->clear();
    Rng rng(o.seed);
    int t = 0;
    // The running sums of every weight over the averaged steps, in the order
    // w1, b1, w2, b2.
    std::vector<float> *const params[] = {&m->w1, &m->b1, &m->w2, &m->b2};
    std::vector<std::vector<double>> sums;
    // Example: epochs 20 and averageEpochs 5 give 15, so the weights after every step of epochs
    // 15..19 are averaged. averageEpochs of at least epochs averages every step; 0 gives epochs
    // and no sums.
    int firstAveraged = o.averageEpochs > 0 ? std::max(0, o.epochs - o.averageEpochs) : o.epochs;
    if (firstAveraged < o.epochs)
        for (const std::vector<float> *p : params) sums.emplace_back(p->size(), 0.0);
    long averaged = 0;
    // Total step count passed to the step callback: epochs times ceil(n / batch), for example 16
    // per epoch for 1000 rows in batches of 64.
    const long steps = (long)o.epochs * (long)((n + o.batch - 1) / o.batch);
    int result = MLP_DONE;
    for (int epoch = 0; epoch < o.epochs && result == MLP_DONE; epoch++) {
        // Shuffles order in place each epoch from the end down, one rng draw per position,
        // starting from the previous epoch's order.
        for (size_t i = n - 1; i > 0; i--) std::swap(order[i], order[(size_t)rng.below((int)(i + 1))]);
        // The rate falls geometrically from o.rate at the first epoch to o.rate/10 at the last;
        // with 11 epochs, epoch 5 uses about 0.316 of o.rate. A single epoch keeps o.rate.
        float rate = o.rate * std::pow(0.1f, (float)epoch / std::max(1, o.epochs - 1));
        double loss = 0;
        for (size_t b = 0; b < n; b += o.batch) {
            // The last minibatch may be short; mid splits [b, e) into the two halves.
            size_t e = std::min(n, b + o.batch), mid = (b + e) / 2;
            for (int k = 0; k < kHalves; k++) g[k].reset(*m);
            // One seed serves every minibatch of an epoch; rows differ, so draws differ, and each
            // epoch gets new noise.
            uint64_t noiseSeed = seed_mix(o.seed, 1000 + epoch);
            // The helper fills g[1] while this thread fills g[0]; join comes before either is
            // read.
            if (o.threads > 1) {
                std::thread helper(accumulate, std::cref(*m), std::cref(set), std::cref(order), mid, e, std::cref(o),
                                   noiseSeed, &g[1]);
                accumulate(*m, set, order, b, mid, o, noiseSeed, &g[0]);
                helper.join();
            } else {
                accumulate(*m, set, order, b, mid, o, noiseSeed, &g[0]);
                accumulate(*m, set, order, mid, e, o, noiseSeed, &g[1]);
            }
            loss += g[0].loss + g[1].loss;
            // Averages over the minibatch's actual row count.
            float scale = 1.0f / (float)(e - b);
            t++;
            a1w.step(m->w1, g[0].w1, g[1].w1, rate, scale, t, o.decay);
            a1b.step(m->b1, g[0].b1, g[1].b1, rate, scale, t);
            a2w.step(m->w2, g[0].w2, g[1].w2, rate, scale, t, o.decay);
            a2b.step(m->b2, g[0].b2, g[1].b2, rate, scale, t);
            // The running sums take the parameters after each update in the averaged epochs.
            if (epoch >= firstAveraged) {
                for (size_t k = 0; k < sums.size(); k++)
                    for (size_t i = 0; i < sums[k].size(); i++) sums[k][i] += (*params[k])[i];
                averaged++;
            }
            // A false return from the step callback stops at once, part way through an epoch; that
            // epoch is neither logged nor reported, but any averaging so far is still applied.
            if (o.step && !o.step(o.stepCtx, t, steps)) { result = MLP_STOPPED; break; }
        }
        if (result != MLP_DONE) break;
        // Mean weighted loss per row for the epoch.
        if (o.name) fprintf(stderr, "%s: epoch %d/%d, loss %.4f\n", o.name, epoch + 1, o.epochs, loss / n);
        if (report) report(ctx, epoch);
    }
    // The final weights become the double-precision mean of the sums, replacing the last step's
    // weights.
    if (averaged > 0)
        for (size_t k = 0; k < sums.size(); k++)
            for (size_t i = 0; i < sums[k].size(); i++) (*params[k])[i] = (float)(sums[k][i] / (double)averaged);
    // Frees only work allocated here; own is null when the caller supplied o.work.
    mlp_work_free(own);
    return result;
}

void input_spread(const TrainSet &s, std::vector<float> *mu, std::vector<float> *sd) {
    input_spread(s, s.size(), mu, sd);
}

// Population mean and standard deviation of each input over the first rows rows of s; the variance
// floor 1e-6 keeps sd at least 0.001.
void input_spread(const TrainSet &s, size_t rows, std::vector<float> *mu, std::vector<float> *sd) {
    int n = s.nIn;
    std::vector<double> sum(n, 0), sq(n, 0);
    for (size_t r = 0; r < rows; r++)
        for (int i = 0; i < n; i++) { double v = s.x[r * n + i]; sum[i] += v; sq[i] += v * v; }
    mu->resize(n); sd->resize(n);
    for (int i = 0; i < n; i++) {
        double m = sum[i] / rows, v = sq[i] / rows - m * m;
        (*mu)[i] = (float)m; (*sd)[i] = (float)std::sqrt(std::max(v, 1e-6));
    }
}

// Turns a network trained on (x - mu)/sd into one that takes raw x: each weight becomes w/sd and
// the bias loses the sum of the new weights times mu, so w*(x - mu)/sd is unchanged.
void mlp_fold_standardisation(Mlp *m, const std::vector<float> &mu, const std::vector<float> &sd) {
    int n = m->nIn;
    for (int u = 0; u < m->nHid; u++) {
        double shift = 0;
        for (int i = 0; i < n; i++) {
            float &w = m->w1[(size_t)u * n + i];
            w /= sd[i];
            shift += (double)w * mu[i];
        }
        m->b1[u] -= (float)shift;
    }
}

// Inverse of the fold: the shift uses each raw-input weight before it is multiplied back by sd,
// and is added to the bias.
void mlp_unfold_standardisation(Mlp *m, const std::vector<float> &mu, const std::vector<float> &sd) {
    int n = m->nIn;
    for (int u = 0; u < m->nHid; u++) {
        double shift = 0;
        for (int i = 0; i < n; i++) {
            float &w = m->w1[(size_t)u * n + i];
            shift += (double)w * mu[i];
            w *= sd[i];
        }
        m->b1[u] += (float)shift;
    }
}

// Header, per-layer pairs and unread values, then every bias and weight.
std::size_t mlp_image_size(const Mlp &m) {
    return kImageFixed + 2 * kLayers + NN_IMAGE_UNREAD + m.b1.size() + m.b2.size() + m.w1.size() + m.w2.size();
}

// Layout: header with the three (size, 1) pairs, the unread values, then b1, b2, w1, w2, each
// weight matrix stored one unit's row at a time.
void mlp_image_into(const Mlp &m, float *out) {
    const float head[kImageFixed + 2 * kLayers] = {NN_IMAGE_MARK, kImageUnread1, kLayers, (float)m.nIn, 1, (float)m.nHid, 1,
                                         (float)m.nOut, 1};
    out = std::copy(head, head + kImageFixed + 2 * kLayers, out);
    *out++ = m.nIn == NN_INPUTS[0] ? kUnreadSpeech : kUnreadWord;
    out = std::copy(kUnreadRest, kUnreadRest + NN_IMAGE_UNREAD - 1, out);
    out = std::copy(m.b1.begin(), m.b1.end(), out);
    out = std::copy(m.b2.begin(), m.b2.end(), out);
    out = std::copy(m.w1.begin(), m.w1.end(), out);
    std::copy(m.w2.begin(), m.w2.end(), out);
}

std::vector<float> mlp_image(const Mlp &m) {
    std::vector<float> img(mlp_image_size(m));
    mlp_image_into(m, img.data());
    return img;
}

// Reads the layout mlp_image_into writes, once nn_check_image accepts the image for k; only
// three-layer images are taken, and the sizes come from the header's pairs.
int mlp_from_image(int k, const float *image, std::size_t count, Mlp *m) {
    int layers = 0, sizes[NN_MAX_LAYERS] = {};
    const int rc = nn_check_image(k, image, count, &layers, sizes);
    if (rc != 0) return rc;
    if (layers != kLayers) return NN_ERR_MALFORMED;
    m->nIn = sizes[0]; m->nHid = sizes[1]; m->nOut = sizes[2];
    const float *p = image + kImageFixed + 2 * kLayers + NN_IMAGE_UNREAD;  // the bias block
    m->b1.assign(p, p + m->nHid); p += m->nHid;
    m->b2.assign(p, p + m->nOut); p += m->nOut;
    m->w1.assign(p, p + (size_t)m->nHid * m->nIn); p += (size_t)m->nHid * m->nIn;
    m->w2.assign(p, p + (size_t)m->nOut * m->nHid);
    return 0;
}
