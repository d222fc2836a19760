// scripts/measure-peers's floor for vuplay --jack: the same JACK client and
// reader as vuplay's (JackInput: the process callback fills the ring, the
// reader sleeps to the cycle that completes each block and converts it),
// with nothing after it: no Render, no window, no pulse. What a meter that
// takes every block when it is heard costs at the least, in the same run as
// the meters.
//
//   jack_floor LEFT_PORT RIGHT_PORT
#include <cstdio>
#include <string>

#include "host/audio/JackInput.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: jack_floor LEFT_PORT RIGHT_PORT\n");
        return 2;
    }
    std::string error;
    auto input = vuplay::JackInput::Open({argv[1], argv[2], {}}, &error);
    if (!input) {
        std::fprintf(stderr, "jack_floor: %s\n", error.c_str());
        return 1;
    }
    vuplay::Block block;
    while (input->ReadBlock(block) == vuplay::kBlockFrames) {
    }
    return 0;
}
