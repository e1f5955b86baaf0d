#include "platform/host/posix/terminfo_library.h"

#include <array>
#include <cstring>

// For the functions' types only: the library is loaded, never linked.
#include <curses.h>
#include <term.h>  // its capability macros take names such as "columns": nothing else here includes it

#include "platform/host/posix/shared_library.h"

namespace platform::posix {
namespace {

// The library ncurses' packages ship terminfo in, by the name its ABI
// gives it; the package depends on it (libtinfo6).
constexpr const char* LibraryName = "libtinfo.so.6";

struct Functions {
    decltype(&::setupterm) setupterm = nullptr;
    decltype(&::set_curterm) setCurterm = nullptr;
    decltype(&::del_curterm) delCurterm = nullptr;
    decltype(&::tigetstr) tigetstr = nullptr;
    decltype(&::tiparm) tiparm = nullptr;
    decltype(&::tputs) tputs = nullptr;
    decltype(&::use_extended_names) useExtendedNames = nullptr;
    const char* const* strnames = nullptr;
};

Functions library;
bool loaded = false;
std::string* paddedTarget = nullptr;  // where tputs' characters go
TERMTYPE* inUse = nullptr;            // the description asked, as term.h's macros see it

// term.h names each standard capability's slot in a description: its
// macros (cursor_address is CUR Strings[10]) read the slot, and with CUR
// left empty and these in place they give its number.
struct SlotNumber {
    constexpr int operator[](int slot) const { return slot; }
};
#undef CUR
#define CUR
constexpr SlotNumber Booleans{};
constexpr SlotNumber Numbers{};
constexpr SlotNumber Strings{};

constexpr std::array StringSlots{
    cursor_address, clear_screen, clr_eos, exit_attribute_mode, enter_bold_mode, enter_blink_mode,
    enter_reverse_mode, set_a_foreground, set_a_background, set_foreground, set_background, orig_pair,
    cursor_invisible, cursor_normal, enter_ca_mode, exit_ca_mode, keypad_xmit, keypad_local, bell,
    flash_screen, exit_am_mode, enter_am_mode};
constexpr std::array FlagSlots{auto_right_margin, eat_newline_glitch, back_color_erase};
constexpr std::array NumberSlots{max_colors, max_pairs, lines, columns};
#undef CUR

int AppendCharacter(int character)
{
    paddedTarget->push_back(static_cast<char>(character));
    return character;
}

TERMINAL* AsTerminal(TerminalDescription* description)
{
    return reinterpret_cast<TERMINAL*>(description);
}

}  // namespace

namespace terminfo {

bool Load(std::string& failure)
{
    if (loaded)
        return true;
    std::string reason;
    void* handle = OpenSharedLibrary(LibraryName, reason);
    if (handle == nullptr) {
        failure = "the terminal library cannot be loaded (" + reason + ")";
        return false;
    }
    void* names = dlsym(handle, "strnames");
    library.strnames = static_cast<const char* const*>(names);
    const bool complete = FindSymbol(handle, "setupterm", library.setupterm) &&
                          FindSymbol(handle, "set_curterm", library.setCurterm) &&
                          FindSymbol(handle, "del_curterm", library.delCurterm) &&
                          FindSymbol(handle, "tigetstr", library.tigetstr) &&
                          FindSymbol(handle, "tiparm", library.tiparm) &&
                          FindSymbol(handle, "tputs", library.tputs) &&
                          FindSymbol(handle, "use_extended_names", library.useExtendedNames) && names != nullptr;
    if (!complete) {
        failure = std::string("the terminal library ") + LibraryName + " lacks what terminfo should have";
        dlclose(handle);
        return false;
    }
    loaded = true;
    return true;
}

TerminalDescription* SetUp(const char* type, int fd, bool extendedNames)
{
    library.useExtendedNames(extendedNames);
    int error = 0;
    if (library.setupterm(type, fd, &error) != OK)
        return nullptr;
    // setupterm makes what it read the description in use; it is handed out as such.
    TERMINAL* made = library.setCurterm(nullptr);
    library.setCurterm(made);
    inUse = reinterpret_cast<TERMTYPE*>(made);
    return reinterpret_cast<TerminalDescription*>(made);
}

void Use(TerminalDescription* description)
{
    library.setCurterm(AsTerminal(description));
    inUse = reinterpret_cast<TERMTYPE*>(description);
}

const char* String(StringCapability capability)
{
    const char* value = inUse->Strings[StringSlots[static_cast<std::size_t>(capability)]];
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;  // cancelled in the description
}

int Number(NumberCapability capability)
{
    const int value = inUse->Numbers[NumberSlots[static_cast<std::size_t>(capability)]];
    return value < 0 ? -1 : value;
}

bool Flag(FlagCapability capability)
{
    return inUse->Booleans[FlagSlots[static_cast<std::size_t>(capability)]] > 0;
}

void Release(TerminalDescription* description)
{
    if (description != nullptr)
        library.delCurterm(AsTerminal(description));
}

const char* String(const char* name)
{
    const char* value = library.tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}


const char* WithParameters(const char* capability, int first, int second)
{
    return library.tiparm(capability, first, second);
}

void AppendPadded(std::string& out, const char* capability, int linesAffected)
{
    if (capability == nullptr)
        return;
    // Most capabilities have no padding ($<5>, say), and are as they stand.
    if (std::strstr(capability, "$<") == nullptr) {
        out.append(capability);
        return;
    }
    paddedTarget = &out;
    library.tputs(capability, linesAffected, AppendCharacter);
    paddedTarget = nullptr;
}

const char* StandardStringName(int index)
{
    return index >= 0 && index < STRCOUNT ? library.strnames[index] : nullptr;
}

}  // namespace terminfo
}  // namespace platform::posix
