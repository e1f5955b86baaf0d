// rttyoff-receiver: a pretend receiver on a pseudo-terminal, for trying
// rttyoff without one. Prints the device to wire as COM1, then every byte,
// line setting and command it sees, and ends when the program closes the line.
//
//   rttyoff-receiver [--chatter]

#include <cstdio>
#include <cstring>

#include "tools/receiver_sim/receiver_simulator.h"

int main(int argc, char** argv)
{
    receiver_sim::ReceiverSimulator receiver;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--chatter") == 0) {
            receiver.ChatterWhileOpen(true);
        } else {
            std::fprintf(stderr, "usage: %s [--chatter]\n", argv[0]);
            return 2;
        }
    }
    if (receiver.DeviceName().empty()) {
        std::perror("rttyoff-receiver: cannot make a pseudo-terminal");
        return 1;
    }
    std::printf("receiver ready on %s\n", receiver.DeviceName().c_str());
    std::printf("run:  RTTYOFF_COM1=%s rttyoff   (with COM port 1 in CONFIG.DAT)\n", receiver.DeviceName().c_str());
    std::fflush(stdout);
    bool running = true;
    while (running) {
        running = receiver.Step(std::chrono::milliseconds(50));
        for (const std::string& line : receiver.TakeLog())
            std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    return 0;
}
