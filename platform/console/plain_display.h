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
    PlainDisplay(std::FILE* out, bool utf8) : out_(out), utf8_(utf8) {}
    // `utf8` is asked only when a line holds a character outside printable
    // ASCII, which is all the character set decides (most runs never ask),
    // or before a system error is put into words.
    PlainDisplay(std::FILE* out, bool (*utf8)()) : out_(out), decideUtf8_(utf8) {}
    void Show(const TextScreen&) override {}
    void Bell() override {}
    void Close(const TextScreen& screen) override;

private:
    bool Utf8();

    std::FILE* out_;
    bool (*decideUtf8_)() = nullptr;
    bool utf8_ = false;
};

}  // namespace platform
