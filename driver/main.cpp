// rttyoff: takes a model 525 or 535 receiver out of RTTY output mode.

#include "driver/program.h"
#include "platform/start_up.h"

int main()
{
    platform::StartUp();
    RunProgram();
}
