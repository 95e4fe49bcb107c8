// replay_resource.h — the voice tuning's replay set, compiled into the
// programs that tune (the game and tarkabab-tune); see speech/replay.h for
// its form and resources/networks/README for how it is made.
#pragma once

#include <cstddef>

// The replay set's bytes (read-only, for the whole run) and their count;
// nullptr and 0 in a build made without networks/replay.bin.
const unsigned char *replay_resource(std::size_t *bytes);
