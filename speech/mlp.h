// mlp.h — one-hidden-layer networks as the recogniser runs them, trained.
//
// Both layers use f(a) = 0.5 * tanh(a / 2) = sigmoid(a) - 0.5, the smooth
// form of the recogniser's table lookup. Training minimises the logistic
// cross-entropy of each output against 0/1 targets (target 1 = the output
// should be positive), so outputs move well away from zero and the
// decision rule "the only positive output wins" holds with a margin.
//
// Used by the trainer (tools/train, both networks from scratch) and by the
// voice tuning (adapt.h, network 1 from its built-in weights).
//
// Minibatches are split in two halves, each with its own gradient buffer,
// summed in a fixed order: the same seed gives the same weights, on one
// thread or on two (TrainOptions::threads).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rng.h"

struct Mlp {
    int nIn = 0, nHid = 0, nOut = 0;
    std::vector<float> w1, b1;   // nHid x nIn, nHid
    std::vector<float> w2, b2;   // nOut x nHid, nOut
};

void mlp_init(Mlp *m, int nIn, int nHid, int nOut, uint64_t seed);

// Outputs f(a) of the output layer (nOut values) for one input.
void mlp_forward(const Mlp &m, const float *x, float *out);

// A training set: n rows of nIn inputs, each with a class label and a
// sample weight. Target of output j: 1 when j == label, else 0; rows whose
// label is `noneClass` have all targets 0.
struct TrainSet {
    int nIn = 0;
    std::vector<float> x;        // n * nIn
    std::vector<int> label;
    std::vector<float> weight;
    size_t size() const { return label.size(); }
    void add(const float *row, int cls, float w) {
        x.insert(x.end(), row, row + nIn);
        label.push_back(cls);
        weight.push_back(w);
    }
};

// Changes a private copy of one raw input row before it is standardised
// and learned from (fresh for every row in every epoch).
using Augment = void (*)(float *row, int nIn, Rng &rng);

// Called after every minibatch step with the steps done and the steps of
// the whole run; returning false stops the training there (mlp_train then
// returns MLP_STOPPED and the weights are those of the last step).
using StepHook = bool (*)(void *ctx, long done, long total);

// Gradient buffers, optimiser state and the row order of one training run,
// sized once for a network shape and a number of rows (mlp_work_new), so
// that a run allocates nothing. A run without one makes its own.
struct MlpWork;
MlpWork *mlp_work_new(const Mlp &shape, size_t rows);
void mlp_work_free(MlpWork *work);

struct TrainOptions {
    int epochs = 8;
    int batch = 128;
    float rate = 1e-3f;          // Adam step size, decayed to a tenth over the epochs
    float decay = 0;             // decoupled weight decay per step (times the step size)
    float inputNoise = 0;        // uniform noise of this spread added to every input
    int averageEpochs = 0;       // >0: the result is the mean of the weights after every
                                 // step of the last this many epochs, not the last step's
    int noneClass = -1;          // label with all targets 0 (-1: none)
    bool noneVotes = false;      // rows of noneClass train output noneClass positive instead,
                                 // so that it becomes a reject vote: beside a stray word's
                                 // output it makes two positives, and the rule rejects
    Augment augment = nullptr;   // applied to every row before standardising
    const float *mean = nullptr; // if set, every input i is learned as (x - mean[i]) / spread[i]
    const float *spread = nullptr;
    uint64_t seed = 1;
    const char *name = "net";    // for progress lines on stderr; nullptr: none
    int threads = 2;             // 1 or 2: who computes the two halves of a minibatch
    const uint32_t *rows = nullptr;  // if set, train on these rows of the set only
    size_t rowCount = 0;
    StepHook step = nullptr;
    void *stepCtx = nullptr;
    MlpWork *work = nullptr;     // if set, its buffers are used (no allocation)
};

enum { MLP_DONE = 0, MLP_STOPPED = 1, MLP_WORK_TOO_SMALL = -1 };

// Trains m on the set; calls `report(epoch)` after every epoch if given.
// MLP_DONE, MLP_STOPPED (the step hook said so) or MLP_WORK_TOO_SMALL (the
// work was sized for another shape or fewer rows; nothing trained).
int mlp_train(Mlp *m, const TrainSet &set, const TrainOptions &o,
              void (*report)(void *ctx, int epoch), void *ctx);

// Training on inputs of zero mean and unit spread converges faster: the
// trainer standardises every row as it learns from it (TrainOptions::mean
// and ::spread) and the shift and scale are folded into the first layer
// afterwards, so the stored network takes the recogniser's own values.
void input_spread(const TrainSet &s, std::vector<float> *mean, std::vector<float> *spread);
// The same over the set's first `rows` rows.
void input_spread(const TrainSet &s, size_t rows, std::vector<float> *mean, std::vector<float> *spread);
void mlp_fold_standardisation(Mlp *m, const std::vector<float> &mean, const std::vector<float> &spread);
// The inverse: a network on the recogniser's values becomes the same
// function of standardised inputs (to go on training it that way).
void mlp_unfold_standardisation(Mlp *m, const std::vector<float> &mean, const std::vector<float> &spread);

// The stored NetworkImage (nn.h): header (mark, 256, layer count 3, the
// three size pairs (n, 1), the unread values), bias block, weight block.
std::vector<float> mlp_image(const Mlp &m);
// Writes the image into out[0 .. mlp_image_size(m) - 1].
void mlp_image_into(const Mlp &m, float *out);
std::size_t mlp_image_size(const Mlp &m);
// The network stored in an image of one hidden layer (three layers) that
// nn_check_image accepts for network k. 0, or the nn.h code that refused it
// (NN_ERR_MALFORMED also for a layer count other than 3).
int mlp_from_image(int k, const float *image, std::size_t count, Mlp *m);
