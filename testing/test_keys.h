#pragma once

// Keys for the rig's scripted keyboard, in its notation: a 0 byte and a scan
// code make an extended key.

#include <ostream>
#include <string>
#include <string_view>

namespace ui_test {

inline std::string Extended(char scanCode)
{
    return std::string(1, '\0') + scanCode;
}

inline const std::string Up = Extended('\x48');
inline const std::string Down = Extended('\x50');
inline const std::string Left = Extended('\x4B');
inline const std::string Right = Extended('\x4D');
inline const std::string Home = Extended('\x47');
inline const std::string End = Extended('\x4F');
inline const std::string PgUp = Extended('\x49');
inline const std::string PgDn = Extended('\x51');
inline const std::string Ins = Extended('\x52');
inline const std::string Del = Extended('\x53');
inline const std::string ShiftTab = Extended('\x0F');
inline const std::string CtrlPgUp = Extended('\x84');
inline const std::string CtrlPgDn = Extended('\x76');
inline const std::string F1 = Extended('\x3B');
inline const std::string Enter = "\r";
inline const std::string Esc = "\x1B";
inline const std::string Backspace = "\b";
inline const std::string Tab = "\t";

// A text attribute from its foreground and background colour numbers.
constexpr unsigned char Attribute(int foreground, int background)
{
    return static_cast<unsigned char>(background << 4 | foreground);
}

// What the field editor's colours come out as under each scheme.
struct SchemeLooks {
    int useColor;
    const char* name;
    unsigned char field;          // Yellow on Blue
    unsigned char message;        // Red on Blue
    unsigned char grayOnField;    // LightGray on Blue
    unsigned char plain;          // LightGray on Black
    unsigned char lightGreen;     // LightGreen on Black
    unsigned char lightRed;       // LightRed on Black
};

inline void PrintTo(const SchemeLooks& looks, std::ostream* out)
{
    *out << looks.name;
}

inline constexpr SchemeLooks ColorLooks{1,
                                        "Color",
                                        Attribute(14, 1),
                                        Attribute(4, 1),
                                        Attribute(7, 1),
                                        Attribute(7, 0),
                                        Attribute(10, 0),
                                        Attribute(12, 0)};
inline constexpr SchemeLooks MonochromeLooks{0,
                                             "Monochrome",
                                             Attribute(15, 7),
                                             Attribute(15, 7),
                                             Attribute(7, 7),
                                             Attribute(7, 0),
                                             Attribute(15, 0),
                                             Attribute(15, 0)};

}  // namespace ui_test
