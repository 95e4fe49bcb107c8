// memdrv.h — the memory driver (driver 2 of the device table).
//
// Plays samples to the recogniser as if they came from the microphone, so
// tools, tests and the trainer run exactly the game's code path. The
// samples (signed 16-bit mono at 20000 Hz) come either from a buffer
// (memdrv_set_source) or, block by block, from a function the caller
// supplies (memdrv_set_pull), so that a long recording never has to be in
// memory at once. The next open of driver 2 takes the pending source (and
// clears it). The opened device then serves:
//
//   the samples, in reads of up to 5120 bytes (2560 samples),
//   then 1.0 s of digital silence, so that a word running to the end of the
//   data still closes,
//   then short reads (fewer bytes than asked, finally 0), on which
//   rec_listen ends with REC_LISTEN_SHORT_READ.
//
// Buffer: samples == nullptr withdraws a pending source; a count of 0
// serves only the silence. The samples are not copied: keep them alive
// until the device is closed.
//
// Pull: each read of the device calls pull(ctx, out, max) as often as it
// takes to fill the read. pull writes up to max samples to out and returns
// how many it wrote (1..max); 0 means the data has ended (pull is not
// called again and the silence follows); a negative value means it failed:
// that read and every later one return SND_READ_FAILED, on which rec_listen
// ends with REC_LISTEN_READ_FAILED.
// pull == nullptr withdraws a pending source. ctx must outlive the device.
//
// Opening driver 2 with no pending source fails with SND_OPEN_FAILED.
//
// memdrv_set_start_time(t) gives the next opened device a clock: its reads
// then report (memdrv_when) that their first sample was captured at
// t + 50 us per sample served before, as if the samples had been recorded
// in real time from t on (sound/echo.h's clock). Without it, or after
// memdrv_set_start_time(-1), capture times are unknown.
#pragma once

#include <cstddef>
#include <cstdint>

enum { MEMDRV_DRIVER = 2 };
constexpr int MEMDRV_TAIL_SAMPLES = 20000;  // 1.0 s of silence after the data

void memdrv_set_source(const int16_t *samples, std::size_t count);
void memdrv_set_start_time(int64_t first_sample_us);

using MemdrvPull = long (*)(void *ctx, int16_t *out, std::size_t max);
void memdrv_set_pull(MemdrvPull pull, void *ctx);

// The driver's operations, as registered with the device table.
int memdrv_open(void **handle, unsigned mode, int rate, const char *device_arg);
int memdrv_close(void *handle);
int memdrv_start(void *handle);
int memdrv_stop(void *handle);
int memdrv_read(void *handle, void *buffer, int bytes);
int memdrv_when(void *handle, int64_t *first_sample_us);
