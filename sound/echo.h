// echo.h — when the game's own voice may be in the microphone.
//
// A laptop's built-in microphone hears its loudspeakers, so every prompt
// the game says would come back as a word the player never said. The game
// listens half-duplex instead: playback declares, for each sound, the span
// of time in which it can be heard, and the recogniser treats what it
// captured inside such a span as non-speech.
//
// A span runs from the moment the first sample is handed to the sound
// server until the last one has left the loudspeaker, plus kEchoTailUs for
// the room's echo. Times are microseconds of the monotonic clock
// (echo_now_us), the same clock the capture driver stamps its audio with.
//
//   echo_sound_begin(until)      a sound starts now and will be heard until
//                                `until` at the latest; returns its span id
//   echo_sound_until(id, until)  a better estimate of its end, later or
//                                earlier (never before its start); an id
//                                that has been overwritten is ignored
//   echo_heard(from, to)         1 when [from, to] meets a span (with its
//                                tail), else 0
//   echo_forget()                drops every span (tests)
//
// The last kEchoSpans spans are kept (several seconds of prompts, more
// than the capture path ever lags). Any thread may call any of these.
#pragma once

#include <cstdint>

enum { kEchoSpans = 16 };
constexpr int64_t kEchoTailUs = 250000;  // a room's echo dies away within about 250 ms

int64_t echo_now_us();
int echo_sound_begin(int64_t until_us);
void echo_sound_until(int id, int64_t until_us);
int echo_heard(int64_t from_us, int64_t to_us);
void echo_forget();
