/*
 * Judges one finished run: the bytes are compared with each model's whole command sequence, then
 * the line settings they went under are reduced to the distinct ones and held against that model's
 * speed. The verdict goes into the result's model number and fit flag, and the findings into its
 * text lines. An early return leaves the fit flag false but keeps the lines gathered so far.
 */
#include "tools/receiver_sim/model_check.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace receiver_sim {
namespace {

struct Model {
    int number;
    unsigned baud;
    std::vector<std::uint8_t> bytes;  // "H1", "X0", the pause, "H0", framed for the model
    // Also the index of the first byte after the pause, so it must stay above 0 and below the size
    // of `bytes`.
    std::size_t beforePause;          // bytes sent before the pause
};

const std::array<Model, 2>& Models()
{
    static const std::array<Model, 2> models{{
        {525, 1200, {0x48, 0x31, 0x58, 0x30, 0x48, 0x30}, 4},
        {535, 4800, {0x48, 0x31, 0x0D, 0x58, 0x30, 0x0D, 0x48, 0x30, 0x0D}, 6},
    }};
    return models;
}

std::string Needs(const Model& model)
{
    return std::to_string(model.baud) + " 8N1";
}

bool SameLine(const LineSettingsSeen& one, const LineSettingsSeen& other)
{
    // The time the settings were seen is left out, so a line that goes raw, cooked and back to the
    // same raw settings counts as two settings, not three.
    return one.Framing() == other.Framing() && one.raw == other.raw;
}

}  // namespace

ModelCheck CheckAgainstModels(const std::vector<ReceivedByte>& bytes,
                              const std::vector<const LineSettingsSeen*>& under)
{
    ModelCheck check;
    if (bytes.empty()) {
        check.lines.push_back("no bytes from the program");
        return check;
    }
    const Model* fits = nullptr;
    for (const Model& model : Models()) {
        // Only an exact match counts: a missing, extra or repeated byte fits no model.
        bool same = model.bytes.size() == bytes.size();
        for (std::size_t index = 0; same && index < bytes.size(); ++index)
            same = bytes[index].value == model.bytes[index];
        if (same)
            fits = &model;
    }
    check.model = fits != nullptr ? fits->number : 0;
    check.lines.push_back(std::to_string(bytes.size()) + " bytes: " +
                          (fits != nullptr ? "the commands for model " + std::to_string(fits->number)
                                           : std::string("the commands for neither model 525 nor model 535")));

    // The settings the bytes went under, each once, in the order they came.
    std::vector<const LineSettingsSeen*> lines;
    for (const LineSettingsSeen* settings : under) {
        if (settings == nullptr) {
            check.lines.push_back("bytes came before any line settings were seen");
            return check;
        }
        bool known = false;
        for (const LineSettingsSeen* seen : lines)
            known = known || SameLine(*seen, *settings);
        if (!known)
            lines.push_back(settings);
    }
    if (lines.size() > 1) {
        std::string all;
        for (const LineSettingsSeen* seen : lines)
            all += (all.empty() ? "" : ", ") + seen->Framing() + (seen->raw ? "" : " cooked");
        check.lines.push_back("the bytes went under more than one setting: " + all);
        return check;
    }
    // There is exactly one entry here, provided `under` has one for each byte: the bytes are not
    // empty, and a null or a second setting has already returned.
    const LineSettingsSeen& line = *lines.front();
    const std::string seen = line.Framing() + (line.raw ? "" : " on a cooked line");
    if (fits == nullptr) {
        check.lines.push_back("line: " + seen);
        return check;
    }
    check.lineFits = line.Framing() == Needs(*fits) && line.raw;
    const std::string model = "model " + std::to_string(fits->number);
    check.lines.push_back(check.lineFits ? seen + " ok for " + model
                                         : seen + " wrong for " + model + ", which needs " + Needs(*fits) +
                                               " on a raw line");
    // The matched length keeps both indexes in range: for model 525 this is byte 4 minus byte 3.
    // The times are those of reading, so bytes taken in one read show a pause of 0.0 ms.
    const auto pause = bytes[fits->beforePause].sinceFirst - bytes[fits->beforePause - 1].sinceFirst;
    char text[64];
    std::snprintf(text, sizeof text, "pause of %.1f ms before H0", static_cast<double>(pause.count()) / 1000.0);
    check.lines.push_back(text);
    return check;
}

}  // namespace receiver_sim
