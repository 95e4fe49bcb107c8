// capture.h — the live capture driver (driver 1 of the device table).
//
// Delivers the default PulseAudio source as signed 16-bit mono at the rate
// asked for (20000 Hz), in ten fragments of 5120 bytes (128 ms each) that
// complete in order. A capture thread of the driver completes fragments; a
// completed fragment goes back to capture only through cap_read, so a stream
// that is no longer read starves after ten fragments (1.28 s).
//
// Results are the device table's driver codes (snd.h):
//
//   cap_open     0, or SND_OPEN_FAILED (mode and user argument ignored)
//   cap_close    0; SND_CLOSE_HANDLE_FREE for a null handle
//   cap_start    0 when capture runs; SND_START_FAILED on failure (no
//                server, no source) or a null handle
//   cap_stop     0; does nothing (capture keeps running)
//   cap_read     bytes copied (0..length); SND_READ_FAILED for a null handle;
//                blocks until a fragment is ready; a short read when capture
//                failed, was stopped or has delivered nothing for 3 s
//   cap_when     0 and the capture time (echo_now_us) of the first sample
//                that the last cap_read returned; SND_WHEN_UNKNOWN
//   cap_write    0; does nothing
//   cap_control  0; does nothing
#pragma once

#include <cstdint>

#include "snd.h"

int cap_open(void **handle, unsigned mode, int rate, const char *user_arg);
int cap_close(void *handle);
int cap_start(void *handle);
int cap_stop(void *handle);
int cap_read(void *handle, void *buffer, int length);
int cap_when(void *handle, int64_t *first_sample_us);
int cap_write(void *handle, const void *buffer, int length);
int cap_control(void *handle, int value);
