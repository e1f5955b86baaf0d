#pragma once

// The display when standard output is not a terminal: a pipe, a log, a
// service started at boot. Nothing is drawn while the program runs and no
// escape sequence is ever written; at the end each row of the final screen
// that holds text is written as a plain line without trailing blanks.

#include <cstdio>

#include "platform/console/console_device.h"

namespace platform {

class PlainDisplay final : public Display {
public:
    explicit PlainDisplay(std::FILE* out, bool utf8) : out_(out), utf8_(utf8) {}
    void Show(const TextScreen&) override {}
    void Bell() override {}
    void Close(const TextScreen& screen) override;

private:
    std::FILE* out_;
    bool utf8_;
};

}  // namespace platform
