// snd.cpp — the device table: driver registry and handles 1..9.
#include "snd.h"

#include "capture.h"
#include "memdrv.h"

namespace {

enum { kCaptureDriver = 1, kMaxMode = 2 };

// One open device: its slot in drivers and the pointer that driver's operations get back.
struct Handle {
    int driver;    // 0 = free
    void *device;  // the driver's own handle
};

SndDriver drivers[SND_MAX_DRIVERS];
bool registered[SND_MAX_DRIVERS];
Handle handles[SND_MAX_HANDLES + 1];  // index 0 unused
bool ready = false;

// Runs once per process; snd_register calls it before installing, so a driver installed there is
// never overwritten by the built-ins later.
void register_builtin() {
    if (ready) return;
    ready = true;
    for (Handle &h : handles) h = Handle{0, nullptr};
    drivers[kCaptureDriver] = SndDriver{cap_open, cap_close, cap_start, cap_stop, cap_read, cap_when};
    registered[kCaptureDriver] = true;
    drivers[MEMDRV_DRIVER] =
        SndDriver{memdrv_open, memdrv_close, memdrv_start, memdrv_stop, memdrv_read, memdrv_when};
    registered[MEMDRV_DRIVER] = true;
}

// Null for 0, anything above SND_MAX_HANDLES or a free slot; each caller maps null to its own
// code.
Handle *used(int handle) {
    if (handle < 1 || handle > SND_MAX_HANDLES || handles[handle].driver == 0) return nullptr;
    return &handles[handle];
}

}  // namespace

int snd_register(int driver, const SndDriver *ops) {
    // Checked before the table is set up, so a bad call changes nothing.
    if (driver < 1 || driver >= SND_MAX_DRIVERS || !ops) return SND_REGISTER_BAD_DRIVER;
    register_builtin();
    drivers[driver] = *ops;
    registered[driver] = true;
    return 0;
}

int snd_open(int driver, unsigned mode, int rate, int, const char *device_arg) {
    register_builtin();
    if (mode > kMaxMode) return SND_OPEN_BAD_MODE;
    if (driver < 1 || driver >= SND_MAX_DRIVERS || !registered[driver]) return SND_OPEN_FAILED;
    // The lowest free handle is taken, so closed handles are reused.
    int h = 1;
    while (h <= SND_MAX_HANDLES && handles[h].driver != 0) ++h;
    if (h > SND_MAX_HANDLES) return SND_OPEN_NO_HANDLE;
    void *device = nullptr;
    const int rc = drivers[driver].open(&device, mode, rate, device_arg);
    // Negative driver codes pass through and positive ones become SND_OPEN_FAILED; the slot is
    // filled only after success.
    if (rc != 0) return rc < 0 ? rc : SND_OPEN_FAILED;
    handles[h] = Handle{driver, device};
    return h;
}

int snd_start(int handle) {
    Handle *h = used(handle);
    return h ? drivers[h->driver].start(h->device) : SND_START_HANDLE_FREE;
}

int snd_stop(int handle) {
    Handle *h = used(handle);
    return h ? drivers[h->driver].stop(h->device) : SND_STOP_HANDLE_FREE;
}

int snd_read(int handle, void *buffer, int bytes) {
    Handle *h = used(handle);
    return h ? drivers[h->driver].read(h->device, buffer, bytes) : SND_READ_FAILED;
}

int snd_close(int handle) {
    Handle *h = used(handle);
    if (!h) return SND_CLOSE_HANDLE_FREE;
    const int rc = drivers[h->driver].close(h->device);
    // After a failed close the handle stays open and may be closed again.
    if (rc == 0) *h = Handle{0, nullptr};
    return rc;
}

int snd_when(int handle, int64_t *first_sample_us) {
    Handle *h = used(handle);
    // A driver without when answers SND_WHEN_UNKNOWN rather than being called.
    if (!h || !drivers[h->driver].when) return SND_WHEN_UNKNOWN;
    return drivers[h->driver].when(h->device, first_sample_us);
}
