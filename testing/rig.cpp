/*
 * Builds the bench PC and turns a program's halt into an exit code. The constructor hooks the
 * machine and console into the runtime, and the destructor unhooks them. Run calls the program; on
 * a halt, EndRun closes the console, collects the diagnostics and throws RunEnded, which Run
 * catches. EndRun is static and finds its rig through active_, so rigs must not overlap in time.
 */
#include "testing/rig.h"

#include "platform/runtime/break_request.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/runtime.h"

namespace platform::testing {
namespace {

// Has no std::exception base, so a program's handler for those lets it pass; a catch (...) there
// would swallow it.
struct RunEnded {
    int code;
};

}  // namespace

Rig* Rig::active_ = nullptr;

MemorySerialLine& Rig::Fit(MemorySerialLine& line, bool fitted)
{
    line.SetFitted(fitted);
    return line;
}

// With a com1Line given, com1_ stays off the machine and com1Fitted has no effect.
Rig::Rig(RigWiring wiring)
    : machineClock_(wiring.realTime ? static_cast<platform::Clock&>(realClock_) : clock_),
      machine_(machineClock_,
               wiring.com1Line != nullptr ? wiring.com1Line : &Fit(com1_, wiring.com1Fitted),
               &Fit(com2_, wiring.com2Fitted)),
      console_(display_, keyboard_, machine_, machineClock_)
{
    active_ = this;
    machine_.AttachProbe(&probe_);
    com1_.ReserveSent(1024);
    com2_.ReserveSent(1024);
    ExitHandler = nullptr;
    ClearBreak();
    TakeDiagnostics();
    NoteOutcome("");  // nothing done yet
    InstallRuntime(Runtime{&machine_, &console_});
    InstallRunEnding(EndRun);
}

Rig::~Rig()
{
    InstallRuntime(Runtime{});
    InstallRunEnding(nullptr);
    ExitHandler = nullptr;
    ClearBreak();
    active_ = nullptr;
}

void Rig::EndRun(int code)
{
    Rig& rig = *active_;
    rig.console_.Close();
    if (rig.haltObserver_)
        rig.haltObserver_();
    for (std::string& line : TakeDiagnostics())
        rig.diagnostics_.push_back(std::move(line));
    throw RunEnded{code};
}

int Rig::Run(const std::function<void()>& program)
{
    InstallRunEnding(EndRun);  // a new run: not halting yet
    try {
        program();
    } catch (const RunEnded& ended) {
        return ended.code;
    }
    return -1;
}

std::string Rig::Row(int row) const
{
    std::string text = Text(1, row, ScreenColumns);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string Rig::Text(int column, int row, int length) const
{
    std::string text;
    const TextScreen& screen = console_.Screen();
    // Cut at the right edge: 5 characters asked for from column ScreenColumns - 1 give 2.
    for (int c = column; c < column + length && c <= ScreenColumns; ++c)
        text.push_back(static_cast<char>(screen.At(c, row).character));
    return text;
}

std::uint8_t Rig::Attribute(int column, int row) const
{
    return console_.Screen().At(column, row).attribute;
}

}  // namespace platform::testing
