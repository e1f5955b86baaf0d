#pragma once

// A stand-in for a model 525 or 535 receiver: a pseudo-terminal whose far
// side rttyoff opens as its serial port. It records every byte with its time
// since the first byte, the line settings the program set, and the commands
// it understood, and it knows when the program has opened and closed the
// line. It serves one run after another on the same device. It can also
// misbehave as receivers and cables do: talk all the time, flood the line,
// or go away in the middle of a run.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace receiver_sim {

class PreparedHangUp;

struct ReceivedByte {
    std::chrono::microseconds sinceFirst;
    std::uint8_t value;
};

struct LineSettingsSeen {
    std::chrono::microseconds sinceStart;
    unsigned baud;
    unsigned dataBits;
    char parity;  // 'N', 'E', 'O'
    unsigned stopBits;
    bool raw;     // no echo, no line editing, no output processing
    std::string Describe() const;
    // Speed and framing the short way, as in "4800 8N1".
    std::string Framing() const;
};

// How the receiver leaves the line in the middle of a run.
enum class HangUp : std::uint8_t {
    CloseSide,     // closes its side of the pseudo-terminal: the far end of the cable is gone
    UnplugDevice,  // hangs the program's device up, as unplugging a USB adapter does (root only)
};

struct Command {
    std::string text;          // e.g. "H1"
    bool carriageReturn;       // followed by 0D
    std::chrono::microseconds sinceFirst;  // of its first byte
};

// Which model the bytes of a run are the commands of, and whether the line
// was set up the way that model needs.
struct ModelCheck {
    int model = 0;             // 525 or 535; 0 when the bytes fit neither
    bool lineFits = false;     // every byte went at the model's speed, 8N1, on a raw line
    std::vector<std::string> lines;  // what to tell the user, e.g. "4800 8N1 ok for model 535"
};

class ReceiverSimulator {
public:
    ReceiverSimulator();
    ~ReceiverSimulator();
    ReceiverSimulator(const ReceiverSimulator&) = delete;
    ReceiverSimulator& operator=(const ReceiverSimulator&) = delete;

    // The device name to give to RTTYOFF_COM1; empty when no pty could be made.
    const std::string& DeviceName() const { return deviceName_; }

    // While the program has the line open, send a byte now and then, like a
    // receiver that talks all the time. The device's own settings are made
    // not to echo, as for a flood.
    void ChatterWhileOpen(bool chatter);

    // While the program has the line raw, send back to back at the line's
    // full rate; and when the program's first byte comes, `burst` bytes at
    // once on top. The line's own settings are made not to echo, so that
    // nothing sent comes back as if the program had said it once the
    // device has its settings back.
    void FloodWhileOpen(std::size_t burst);
    // Bytes the receiver put on the line in this run (flood, burst and
    // chatter), and how many bytes of the burst the pseudo-terminal took in
    // its one write.
    std::size_t BytesSent() const { return bytesSent_; }
    std::size_t BurstSent() const { return burstSent_; }

    // In every run: takes `count` bytes from the program and no more, then leaves the line
    // `delay` later (at once by default). Closing its side drops what the
    // program sent meanwhile; after an unplug it still reads what had come
    // before the device went.
    void HangUpAfter(std::size_t count, HangUp how,
                     std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    bool HungUp() const { return hungUp_; }
    // Bytes the program had sent that the receiver had not read when it left:
    // they were on the line, and closing its side dropped them.
    std::size_t UnreadWhenLeft() const { return unreadWhenLeft_; }
    // How long after the last byte it read the receiver left the line.
    std::chrono::microseconds LeftAfterLastByte() const { return leftAfterLastByte_; }
    // Why the hang-up could not be done (UnplugDevice needs root); empty otherwise.
    const std::string& HangUpFailure() const { return hangUpFailure_; }

    // Waits up to `timeout` for something to happen and records it. Returns
    // false once the program has opened and closed the line again, or once
    // the receiver has closed its side.
    bool Step(std::chrono::milliseconds timeout);

    // Once a run has ended, makes ready for the next one on the same device,
    // with nothing of the last run kept. After the receiver closed its side a
    // new pseudo-terminal is made, with a new DeviceName. False when none can be.
    bool NextRun();
    // 1 for the first run, counting up with NextRun.
    unsigned RunNumber() const { return runNumber_; }

    bool Opened() const { return opened_; }
    bool Closed() const { return closed_; }
    const std::vector<ReceivedByte>& Bytes() const { return bytes_; }
    const std::vector<LineSettingsSeen>& Settings() const { return settings_; }
    // Settings in force when byte `index` was sent: the last raw settings
    // seen by the time it was read (a program sends on a raw line, and may
    // have put the device's own settings back before the byte was read), or
    // the latest when the line was never raw.
    const LineSettingsSeen* SettingsAt(std::size_t index) const;
    // The commands understood so far. A command is a capital letter and a
    // digit; after it, a carriage return (model 535), or the next command
    // (model 525). The last command of a 525 has nothing after it: it counts
    // once the line has been quiet for a while after a run of commands
    // without terminator, or once the line closed.
    const std::vector<Command>& Commands() const { return commands_; }
    // Which model the bytes fit and how the line was set; meant for the end of a run.
    ModelCheck CheckModel() const;

    // Human-readable lines for what happened since the last call.
    std::vector<std::string> TakeLog();

private:
    bool MakeTerminal();
    void KeepEchoOff();
    std::optional<LineSettingsSeen> CurrentSettings() const;
    void ReadSettings();
    void ReadBytes();
    void ReadCommands();
    void Talk();
    void Flood();
    void LeaveTheLine();
    bool LeavingDue();
    bool LineIsRaw() const { return !settings_.empty() && settings_.back().raw; }
    std::size_t Send(const std::uint8_t* bytes, std::size_t count);
    std::chrono::microseconds SinceStart() const;

    int master_ = -1;
    std::string deviceName_;
    unsigned runNumber_ = 1;
    bool opened_ = false;
    bool closed_ = false;
    // The line's settings as the program finds them, looked at until it
    // opens the line: the settings it puts back when it ends.
    std::optional<LineSettingsSeen> found_;
    bool chatter_ = false;
    bool echoOff_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point firstByte_;
    std::chrono::steady_clock::time_point lastByte_;
    std::chrono::steady_clock::time_point lastChatter_;
    std::vector<ReceivedByte> bytes_;
    std::vector<std::size_t> settingsAtByte_;
    std::vector<LineSettingsSeen> settings_;
    std::vector<std::string> log_;

    std::vector<Command> commands_;
    std::size_t bytesParsed_ = 0;  // bytes looked at for commands
    bool unterminated_ = false;    // a command was followed by the next without terminator

    bool flood_ = false;
    std::size_t burst_ = 0;
    std::size_t burstSent_ = 0;
    bool burstDone_ = false;
    double floodCredit_ = 0;  // characters the line had time for and not yet sent
    std::chrono::steady_clock::time_point floodCounted_;
    std::size_t bytesSent_ = 0;

    std::size_t hangUpAfter_ = 0;
    HangUp hangUpHow_ = HangUp::CloseSide;
    std::chrono::milliseconds hangUpDelay_{0};
    std::chrono::steady_clock::time_point leaveAt_{};
    bool hangUpWanted_ = false;
    bool hangUpArmed_ = false;
    std::size_t unreadWhenLeft_ = 0;
    std::chrono::microseconds leftAfterLastByte_{0};
    std::unique_ptr<PreparedHangUp> preparedHangUp_;
    bool hungUp_ = false;
    std::string hangUpFailure_;
};

}  // namespace receiver_sim
