// rttyoff: takes a model 525 or 535 receiver out of RTTY output mode.

#include "driver/program.h"
#include "platform/host/start_up.h"

int main(int argc, char** argv)
{
    // The command line is the platform's: it cables the emulated PC. The
    // program's own modules take no arguments.
    platform::StartUp(argc, argv);
    RunProgram();
}
