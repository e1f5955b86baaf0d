#include "platform/host/windows/keyboard.h"

#include <array>

namespace platform::windows {

StreamKeyboard::StreamKeyboard(HANDLE input)
    : input_(input), arrived_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

StreamKeyboard::~StreamKeyboard()
{
    // The reader may be blocked in ReadFile for good (a pipe nobody
    // writes); it is left to end with the process.
    if (reader_.joinable())
        reader_.detach();
}

void StreamKeyboard::Start()
{
    // Started at the first look, so that a run that never reads a key
    // (--version, a configured run) never reads its input.
    if (started_)
        return;
    started_ = true;
    reader_ = std::thread([this] { ReadUntilTheEnd(); });
}

void StreamKeyboard::ReadUntilTheEnd()
{
    std::array<std::uint8_t, 256> chunk{};
    for (;;) {
        DWORD read = 0;
        const bool ok = ReadFile(input_, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr) != 0;
        const std::lock_guard<std::mutex> lock(mutex_);
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.begin() + read);
        if (!ok || read == 0)
            endSeen_ = true;
        SetEvent(arrived_);
        if (endSeen_)
            return;
    }
}

bool StreamKeyboard::Poll(KeyBuffer& buffer, bool)
{
    Start();
    const std::lock_guard<std::mutex> lock(mutex_);
    // One byte at a time, so that nothing is taken that the buffer cannot hold.
    while (!buffer.Full() && !bytes_.empty()) {
        const std::uint8_t byte = bytes_.front();
        bytes_.pop_front();
        if (const auto key = decoder_.Feed(byte))
            buffer.Push(*key);
    }
    if (bytes_.empty()) {
        ended_ = endSeen_;
        if (!ended_)
            ResetEvent(arrived_);
    }
    return !ended_;
}

WaitHandle StreamKeyboard::WaitDescriptor() const
{
    return ended_ ? NoWaitHandle : arrived_;
}

}  // namespace platform::windows
