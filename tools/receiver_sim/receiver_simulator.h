#pragma once

// A stand-in for a model 525 or 535 receiver: a pseudo-terminal whose far
// side rttyoff opens as its serial port. It records every byte with its time
// since the first byte, the line settings the program set, and the commands
// it understood, and it knows when the program has closed the line.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace receiver_sim {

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
};

struct Command {
    std::string text;          // e.g. "H1"
    bool carriageReturn;       // followed by 0D
    std::chrono::microseconds sinceFirst;  // of its first byte
};

class ReceiverSimulator {
public:
    ReceiverSimulator();
    ~ReceiverSimulator();
    ReceiverSimulator(const ReceiverSimulator&) = delete;
    ReceiverSimulator& operator=(const ReceiverSimulator&) = delete;

    // The device name to give to RTTYOFF_COM1; empty when no pty could be made.
    const std::string& DeviceName() const { return deviceName_; }

    // While the line is open, send a byte now and then, like a receiver that talks all the time.
    void ChatterWhileOpen(bool chatter) { chatter_ = chatter; }

    // Waits up to `timeout` for something to happen and records it. Returns
    // false once the program has opened and closed the line again.
    bool Step(std::chrono::milliseconds timeout);

    bool Opened() const { return opened_; }
    bool Closed() const { return closed_; }
    const std::vector<ReceivedByte>& Bytes() const { return bytes_; }
    const std::vector<LineSettingsSeen>& Settings() const { return settings_; }
    // Settings in force when byte `index` arrived.
    const LineSettingsSeen* SettingsAt(std::size_t index) const;
    std::vector<Command> Commands() const;

    // Human-readable lines for what happened since the last call.
    std::vector<std::string> TakeLog();

private:
    void ReadSettings();
    void ReadBytes();
    std::chrono::microseconds SinceStart() const;

    int master_ = -1;
    std::string deviceName_;
    bool opened_ = false;
    bool closed_ = false;
    bool chatter_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point firstByte_;
    std::chrono::steady_clock::time_point lastChatter_;
    std::vector<ReceivedByte> bytes_;
    std::vector<std::size_t> settingsAtByte_;
    std::vector<LineSettingsSeen> settings_;
    std::vector<std::string> log_;
    std::size_t commandsLogged_ = 0;
};

}  // namespace receiver_sim
