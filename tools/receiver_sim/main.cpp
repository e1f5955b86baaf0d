// rttyoff-receiver: a pretend receiver on a pseudo-terminal, for trying
// rttyoff without one. Prints the device to wire as COM1, then every byte,
// line setting and command it sees, and ends when the program closes the line.
//
//   rttyoff-receiver [--chatter] [--flood[=BURST]] [--close-after=N | --unplug-after=N]
//
// --chatter        send a byte every 2 ms while the line is open
// --flood[=BURST]  send back to back at the line's full rate while the line is
//                  open, and BURST bytes at once when the first byte comes
// --close-after=N  take N bytes and no more, then close the receiver's side
// --unplug-after=N take N bytes, then hang the program's device up, as
//                  unplugging a USB adapter does (needs root)

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tools/receiver_sim/receiver_simulator.h"

namespace {

// The number after `prefix` in `argument`, or -1 when it is not that option.
long OptionValue(std::string_view argument, std::string_view prefix)
{
    if (argument.substr(0, prefix.size()) != prefix)
        return -1;
    const std::string value(argument.substr(prefix.size()));
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    return (value.empty() || *end != '\0' || number < 0) ? -1 : number;
}

int Usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [--chatter] [--flood[=BURST]] [--close-after=N | --unplug-after=N]\n", program);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    receiver_sim::ReceiverSimulator receiver;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--chatter") {
            receiver.ChatterWhileOpen(true);
        } else if (argument == "--flood") {
            receiver.FloodWhileOpen(0);
        } else if (const long burst = OptionValue(argument, "--flood="); burst >= 0) {
            receiver.FloodWhileOpen(static_cast<std::size_t>(burst));
        } else if (const long count = OptionValue(argument, "--close-after="); count >= 0) {
            receiver.HangUpAfter(static_cast<std::size_t>(count), receiver_sim::HangUp::CloseSide);
        } else if (const long unplug = OptionValue(argument, "--unplug-after="); unplug >= 0) {
            receiver.HangUpAfter(static_cast<std::size_t>(unplug), receiver_sim::HangUp::UnplugDevice);
        } else {
            return Usage(argv[0]);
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
    if (receiver.BytesSent() > 0)
        std::printf("receiver sent %zu bytes\n", receiver.BytesSent());
    return 0;
}
