// pulse.cpp — one PulseAudio connection with its own loop thread.
#include "pulse.h"

namespace {

void on_context_state(pa_context *, void *userdata) {
    pa_threaded_mainloop_signal(static_cast<PulseConn *>(userdata)->loop, 0);
}

// Fires on the loop thread when pulse_wait's deadline passes; the flag lets the waiting loop tell
// a timeout from any other wakeup.
void on_deadline(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata) {
    auto *conn = static_cast<PulseConn *>(userdata);
    conn->timed_out = true;
    pa_threaded_mainloop_signal(conn->loop, 0);
}

bool context_settled(void *arg) {
    pa_context_state_t s = pa_context_get_state(static_cast<PulseConn *>(arg)->context);
    return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
}

}  // namespace

bool pulse_wait(PulseConn *conn, bool (*done)(void *), void *arg, int timeout_ms) {
    // A met condition returns without arming a timer. pa_threaded_mainloop_wait needs the loop
    // lock held and releases it while blocked, letting callbacks run.
    if (done(arg)) return true;
    conn->timed_out = false;
    pa_time_event *deadline = pa_context_rttime_new(
        conn->context, pa_rtclock_now() + static_cast<pa_usec_t>(timeout_ms) * PA_USEC_PER_MSEC,
        on_deadline, conn);
    while (!done(arg) && !conn->timed_out) pa_threaded_mainloop_wait(conn->loop);
    if (deadline) pa_threaded_mainloop_get_api(conn->loop)->time_free(deadline);
    // Rechecked rather than reporting the timeout, so a condition met as the deadline fired still
    // counts.
    return done(arg);
}

void pulse_close(PulseConn *conn) {
    if (!conn->loop) return;
    if (conn->context) {
        pa_threaded_mainloop_lock(conn->loop);
        // The callback is detached first, so disconnecting does not signal a loop that is about to
        // be freed.
        pa_context_set_state_callback(conn->context, nullptr, nullptr);
        pa_context_disconnect(conn->context);
        pa_context_unref(conn->context);
        conn->context = nullptr;
        pa_threaded_mainloop_unlock(conn->loop);
    }
    // Stopping joins the loop thread, so it happens only after the lock is released.
    pa_threaded_mainloop_stop(conn->loop);
    pa_threaded_mainloop_free(conn->loop);
    conn->loop = nullptr;
}

int pulse_connect(PulseConn *conn, int timeout_ms) {
    conn->loop = pa_threaded_mainloop_new();
    if (!conn->loop) return -1;
    if (pa_threaded_mainloop_start(conn->loop) < 0) {
        pa_threaded_mainloop_free(conn->loop);
        conn->loop = nullptr;
        return -1;
    }
    pa_threaded_mainloop_lock(conn->loop);
    pa_proplist *props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, kPulseAppName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "tarkabab");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "audio-input-microphone");
    conn->context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(conn->loop),
                                                 kPulseAppName, props);
    pa_proplist_free(props);
    bool ready = false;
    if (conn->context) {
        pa_context_set_state_callback(conn->context, on_context_state, conn);
        // With autospawn off, a missing server fails at once instead of being started.
        if (pa_context_connect(conn->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
            // The result is not needed: the context state decides success, whether it settled or
            // the deadline hit.
            pulse_wait(conn, context_settled, conn, timeout_ms);
            ready = pa_context_get_state(conn->context) == PA_CONTEXT_READY;
        }
    }
    pa_threaded_mainloop_unlock(conn->loop);
    if (!ready) {
        // Leaves conn with both pointers null, so a later pulse_close does nothing.
        pulse_close(conn);
        return -1;
    }
    return 0;
}

int64_t pulse_stream_latency_us(pa_stream *stream) {
    pa_usec_t usec = 0;
    int negative = 0;
    if (!stream || pa_stream_get_latency(stream, &usec, &negative) < 0) return -1;
    // A negative latency is reported as 0, so -1 alone means unknown.
    return negative ? 0 : static_cast<int64_t>(usec);
}
