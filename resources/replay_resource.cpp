// replay_resource.cpp — where the assembler put networks/replay.bin.
#include "replay_resource.h"

extern "C" {
extern const unsigned char tarkabab_replay_begin[];
extern const unsigned char tarkabab_replay_end[];
}

const unsigned char *replay_resource(std::size_t *bytes) {
    // The two symbols bracket the bytes, so their difference is the length; an empty span gives
    // nullptr with the count set to 0.
    const std::size_t n = static_cast<std::size_t>(tarkabab_replay_end - tarkabab_replay_begin);
    if (bytes) *bytes = n;
    return n ? tarkabab_replay_begin : nullptr;
}
