// snd.h — the device table: drivers by number, open devices by handle.
//
// Driver 1 is the live capture driver (capture.h), driver 2 the memory
// driver (memdrv.h). Both are registered, and the handle table cleared, on
// the first snd_open of the process. Handles are 1..9.
//
//   snd_open   handle 1..9; SND_OPEN_BAD_MODE, SND_OPEN_NO_HANDLE,
//              SND_OPEN_FAILED (no such driver); or the driver's open result
//   snd_start  driver start result; SND_START_HANDLE_FREE
//   snd_stop   driver stop result; SND_STOP_HANDLE_FREE
//   snd_read   driver read result (bytes read, or SND_READ_FAILED);
//              SND_READ_FAILED when the handle is free
//   snd_close  driver close result (handle freed when 0); SND_CLOSE_HANDLE_FREE
//   snd_when   0 and the capture time (microseconds, sound/echo.h's clock)
//              of the first sample the last read returned; SND_WHEN_UNKNOWN
//              when the driver does not know it or the handle is free
//
// A driver's operations return the same codes, so that the table passes
// them on unchanged:
//   open   0, or SND_OPEN_FAILED
//   close  0; SND_CLOSE_HANDLE_FREE for a null handle
//   start  0 when capture runs; SND_START_FAILED; SND_START_AGAIN when not
//          ready yet (the recogniser asks again at once)
//   stop   0
//   read   bytes copied (fewer than asked: the stream ended or failed);
//          SND_READ_FAILED
//   when   0 and the capture time; SND_WHEN_UNKNOWN
#pragma once

#include <cstddef>
#include <cstdint>

// Results. 0 is success everywhere; each call's codes carry its name.
enum {
    SND_OPEN_BAD_MODE = -24,       // snd_open: mode above 2
    SND_OPEN_NO_HANDLE = -18,      // snd_open: all nine handles in use
    SND_OPEN_FAILED = -20,         // snd_open: no such driver; a driver's open: no device
    SND_START_FAILED = -1,         // a driver's start: capture does not run (or null handle)
    SND_START_HANDLE_FREE = -2,    // snd_start: the handle is not open
    SND_START_AGAIN = -4,          // a driver's start: not ready yet, start again
    SND_STOP_HANDLE_FREE = -1,     // snd_stop: the handle is not open
    SND_READ_FAILED = -1,          // snd_read, a driver's read: failed, or no such handle
    SND_CLOSE_HANDLE_FREE = -1,    // snd_close: not open; a driver's close: null handle
    SND_WHEN_UNKNOWN = -1,         // snd_when, a driver's when: capture time not known
    SND_REGISTER_BAD_DRIVER = -1,  // snd_register: number outside 1..SND_MAX_DRIVERS-1
};

// One driver's operations. A driver handle is an opaque pointer. `when` is
// optional (null: capture times unknown).
struct SndDriver {
    int (*open)(void **handle, unsigned mode, int rate, const char *device_arg);
    int (*close)(void *handle);
    int (*start)(void *handle);
    int (*stop)(void *handle);
    int (*read)(void *handle, void *buffer, int bytes);
    int (*when)(void *handle, int64_t *first_sample_us);
};

enum { SND_MAX_DRIVERS = 4, SND_MAX_HANDLES = 9 };

int snd_open(int driver, unsigned mode, int rate, int buffer_bytes, const char *device_arg);
int snd_start(int handle);
int snd_stop(int handle);
int snd_read(int handle, void *buffer, int bytes);
int snd_close(int handle);
int snd_when(int handle, int64_t *first_sample_us);

// Replaces driver number 1..SND_MAX_DRIVERS-1 (tests install fakes this way).
// Returns 0, or SND_REGISTER_BAD_DRIVER. Not thread-safe: call while idle.
int snd_register(int driver, const SndDriver *ops);
