/*
 * Wraps a serial line so that CTS always reads as on when flow control is None, and returns it
 * unwrapped otherwise.
 */
#include "platform/pc/flow_control.h"

namespace platform::pc {

ModemStatusLines WithoutHandshake::ModemStatus(Microseconds now)
{
    ModemStatusLines lines = line_->ModemStatus(now);
    lines.clearToSend = true;
    return lines;
}

std::unique_ptr<SerialLine> WithFlowControl(std::unique_ptr<SerialLine> line, FlowControl flow)
{
    if (flow == FlowControl::None)
        return std::make_unique<WithoutHandshake>(std::move(line));
    return line;
}

}  // namespace platform::pc
