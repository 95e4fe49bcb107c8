// pulse.h — one PulseAudio connection with its own loop thread.
//
// Shared by the capture driver (speech/capture.cpp) and prompt playback
// (prompts/playback.cpp). A PulseConn owns a threaded main loop and a
// context connected to the default server; callbacks of its streams run on
// the loop's thread. Nothing here can hang: connecting and every wait take a
// deadline, autospawning a server is off, and closing never waits for the
// server.
//
//   pulse_connect     0 connected; -1 no server (or none within timeout_ms)
//   pulse_wait        waits, loop locked, until done(arg) or the deadline;
//                     returns done(arg)
//   pulse_close       disconnects and stops the loop thread; safe on a
//                     half-open or already closed connection
//   pulse_stream_latency_us
//                     a stream's latency in microseconds, loop locked: for
//                     playback how long a sample written now takes to be
//                     heard, for recording how long ago the next sample to
//                     be read was captured; -1 while the server has not
//                     reported its timing yet
//
// Lock discipline: everything between pulse_connect and pulse_close that
// touches the context or a stream runs with pa_threaded_mainloop_lock held
// (callbacks already hold it).
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>

// The name the player sees for our streams in the desktop's mixer.
inline constexpr const char *kPulseAppName = "Tarkabab";

struct PulseConn {
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    bool timed_out = false;  // set by the deadline timer of pulse_wait
};

int pulse_connect(PulseConn *conn, int timeout_ms);
bool pulse_wait(PulseConn *conn, bool (*done)(void *), void *arg, int timeout_ms);
void pulse_close(PulseConn *conn);
int64_t pulse_stream_latency_us(pa_stream *stream);
