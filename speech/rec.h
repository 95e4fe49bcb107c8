// rec.h — the recogniser core: a small table of recogniser instances.
//
// Plain procedural C++ with integer results, no GUI library. Instances are
// numbered 1..3; each owns one device handle of the device table (snd.h), a
// block buffer, the endpointing rings and its SNR threshold. The front-end
// tables, the network registry and RecParams are process-wide and live from
// the first rec_init to the last rec_free.
//
// Threads: the listening thread calls rec_listen; the GUI thread calls the
// rest. rec_init/rec_free of an instance never overlap its rec_listen. Run
// state, listening flag, ring index, energy ring and snrDb are std::atomic
// (relaxed). Instances may listen on different threads at once: the front
// end and the networks take turns (their tables are process-wide), and a
// second instance may be opened and freed while the first one listens.
//
// Results (negative = error code of the failing step, named below):
//   rec_init    instance 1..3; REC_INIT_* for its own steps, the network
//               loader's NN_ERR_* (nn.h) and snd_open's SND_OPEN_* (snd.h)
//               unchanged
//   rec_free    0 (device close result); REC_FREE_SLOT_FREE; REC_FREE_CAPTURING
//   rec_start   0; REC_START_SLOT_FREE; REC_START_CAPTURING; or the device
//               start result
//   rec_stop    device stop result (0); REC_STOP_SLOT_FREE; REC_STOP_STOPPED
//   rec_listen  class >= 0 (0 = heard but rejected, 1..20 vocabulary);
//               REC_LISTEN_TOO_LONG, REC_LISTEN_SHORT_READ,
//               REC_LISTEN_NO_INSTANCE, REC_LISTEN_READ_FAILED,
//               REC_LISTEN_STOPPED
//   rec_level   0..100; REC_LEVEL_SLOT_FREE
//   rec_get_snr snrDb; REC_GET_SNR_SLOT_FREE (-1.0)
//   rec_set_snr 0; REC_SET_SNR_OUT_OF_RANGE (outside 0 < v <= REC_SNR_MAX);
//               REC_SET_SNR_SLOT_FREE
//   rec_quiet   0 and the held-back speech report; REC_QUIET_SLOT_FREE
//
// The same number means different things for different calls (-2 is a
// word too long for rec_listen but a free slot for rec_start): compare a
// result only with the names of the call that returned it.
//
// Held-back speech (rec_quiet): network 0 heard a run of speech, at least
// startFrames of its frames were kept out only by the level gate, and no
// word was open when it ended: a word too quiet for the sensitivity. The
// report counts such words since rec_start and gives the sensitivity the
// latest one would have needed to pass the gate at its loudest. The
// listening thread writes it; any thread may poll it (the game's meter
// tick does, tarkabab-recognise reads it after each file).
#pragma once

#include "nn.h"
#include "sensitivity.h"
#include "snd.h"

// rec_init: the instance number 1..3, or the failing step's code. Besides
// these: NN_ERR_ACT_ALLOC (-1) and NN_ERR_NETWORK..NN_ERR_MALFORMED
// (-10..-14) when the networks do not load; SND_OPEN_NO_HANDLE (-18) and
// SND_OPEN_FAILED (-20) when the device does not open.
enum {
    REC_INIT_BLOCK_ALLOC = -5,    // block buffer allocation failed
    REC_INIT_RING_ALLOC = -6,     // frame ring allocation failed
    REC_INIT_FRONT_END = -7,      // front end initialisation failed (any fe_init code)
    REC_INIT_HISTORY_ALLOC = -8,  // peak history allocation failed
    REC_INIT_LEVEL_ALLOC = -9,    // peak ring or energy ring allocation failed
    REC_INIT_WINDOW_ALLOC = -24,  // speech window allocation failed
    REC_INIT_PATTERN_ALLOC = -25, // word pattern allocation failed
    REC_INIT_NO_SLOT = -26,       // all three instance slots are in use
};
int rec_init(int driver, const char *device_arg);

// rec_free: the device close result (0), or
enum {
    REC_FREE_SLOT_FREE = -1,  // no such instance
    REC_FREE_CAPTURING = -2,  // still capturing: rec_stop first
};
int rec_free(int instance);

// rec_start: 0, the device start result, or
enum {
    REC_START_SLOT_FREE = -2,  // no such instance
    REC_START_CAPTURING = -3,  // already capturing
};
int rec_start(int instance, int budget_seconds);

// rec_stop: the device stop result (0), or
enum {
    REC_STOP_SLOT_FREE = -1,  // no such instance
    REC_STOP_STOPPED = -2,    // already stopped
};
int rec_stop(int instance);

// rec_listen: the class of the word (>= 0), or
enum {
    REC_LISTEN_TOO_LONG = -2,     // the word outlasted the frame ring (about 5 s)
    REC_LISTEN_SHORT_READ = -4,   // less than a full block (the stream ended), or the
                                  // time budget ran out
    REC_LISTEN_NO_INSTANCE = -5,  // no such instance
    REC_LISTEN_READ_FAILED = -6,  // the device read failed
    REC_LISTEN_STOPPED = -7,      // capture is stopped (before or after a read)
};
int rec_listen(int instance);

// rec_level: 0..100, or
enum { REC_LEVEL_SLOT_FREE = -1 };
int rec_level(int instance);

// rec_get_snr: snrDb, or
constexpr float REC_GET_SNR_SLOT_FREE = -1.0f;
float rec_get_snr(int instance);

// rec_set_snr: 0 (stored), or
enum {
    REC_SET_SNR_OUT_OF_RANGE = -1,  // not 0 < value <= REC_SNR_MAX; the old value stays
    REC_SET_SNR_SLOT_FREE = -2,     // no such instance
};
int rec_set_snr(int instance, float value);

struct RecQuiet {
    int words;        // held-back words since rec_start
    float needed_db;  // sensitivity (dB) at which the latest one passes, just
};
// rec_quiet: 0 and *out filled, or
enum { REC_QUIET_SLOT_FREE = -1 };
int rec_quiet(int instance, RecQuiet *out);
