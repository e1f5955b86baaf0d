#pragma once

// What models 525 and 535 take on the line, and a check of one run's bytes
// against them: which model the bytes are the commands of, and whether they
// went at that model's speed and framing.

#include <vector>

#include "tools/receiver_sim/receiver_simulator.h"

namespace receiver_sim {

// `under` holds, for each byte, the settings it went under (nullptr when none were seen).
ModelCheck CheckAgainstModels(const std::vector<ReceivedByte>& bytes,
                              const std::vector<const LineSettingsSeen*>& under);

}  // namespace receiver_sim
