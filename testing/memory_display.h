#pragma once

// A display held in memory, for tests: it shows nothing, and counts the
// bells and notes the close it is asked for.

#include "platform/console/console_device.h"

namespace platform::testing {

class MemoryDisplay final : public Display {
public:
    void Show(const TextScreen&) override {}
    void Bell() override { ++bells_; }
    void Close(const TextScreen&) override { closed_ = true; }

    int Bells() const { return bells_; }
    bool Closed() const { return closed_; }

private:
    int bells_ = 0;
    bool closed_ = false;
};

}  // namespace platform::testing
