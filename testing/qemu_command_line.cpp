/*
 * Builds QEMU's argument list from a GuestMachine, and separately judges whether a given list may
 * be run. RefusalOf hands the words to a new Checker, which passes each option's value to a rule
 * for that option and stops at the first refusal. The rules share helpers: one splits
 * comma-separated values, one limits their keys, and two judge paths after symbolic links are
 * resolved. Throughout, an empty optional means accepted and a string is the reason for refusal.
 * Order matters: a chardev must come before the -serial or -device that uses it, and QemuArguments
 * emits them that way.
 */
#include "testing/qemu_command_line.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string_view>

namespace vm {
namespace {

namespace fs = std::filesystem;

// Unix98 pseudo-terminal slaves (/dev/pts/N) have majors 136 to 143.
constexpr unsigned PtySlaveFirstMajor = 136;
constexpr unsigned PtySlaveLastMajor = 143;

// The machine's own serial devices, which no word may name.
constexpr std::array<std::string_view, 3> HostSerialDevices{"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};

// The path goes in unescaped, so a comma in it starts a new field: "/tmp/a,b" yields a part "b"
// without "=", which SplitValue marks as a problem and the check then refuses.
std::string ChardevOption(const std::string& id, const PortWiring& wiring)
{
    switch (wiring.kind) {
    case PortWiring::Kind::Pty:
        return "pty,id=" + id;
    // QEMU's "serial" backend opens an existing tty, which is why Checker sends this path through
    // PtySlave and not PlainFile.
    case PortWiring::Kind::TestPty:
        return "serial,id=" + id + ",path=" + wiring.path.string();
    case PortWiring::Kind::File:
        return "file,id=" + id + ",path=" + wiring.path.string();
    case PortWiring::Kind::Null:
        break;
    }
    return "null,id=" + id;
}

// A QEMU option value: the first field, then key=value fields, split at commas.
struct OptionValue {
    // Empty when the first field is itself key=value, as in "id=c,path=/x".
    std::string head;
    std::map<std::string, std::string> fields;
    // Set when the text is malformed; the other members may then be incomplete. OnlyFields reports
    // it, so a rule has to go through OnlyFields before it accepts a value.
    std::optional<std::string> problem;
};

// For example, "file,id=uart2,path=/tmp/report" gives the head "file" and the fields id=uart2 and
// path=/tmp/report.
OptionValue SplitValue(const std::string& value)
{
    OptionValue parsed;
    std::istringstream parts(value);
    std::string part;
    bool first = true;
    // getline yields no part after a trailing comma and none at all for an empty value, so the
    // loop cannot see those cases; they are tested after it.
    while (std::getline(parts, part, ',')) {
        // Only the first "=" separates key from value, so "path=/tmp/a=b" keeps "/tmp/a=b" whole.
        const auto equals = part.find('=');
        if (first && equals == std::string::npos) {
            parsed.head = part;
        } else if (equals == std::string::npos || equals == 0) {
            parsed.problem = "'" + value + "' has a field that is not key=value";
        } else if (!parsed.fields.emplace(part.substr(0, equals), part.substr(equals + 1)).second) {
            // emplace keeps the earlier value and reports false for a repeated key. Refusing
            // repeats means the value checked here cannot differ from one given later in the same
            // option.
            parsed.problem = "'" + value + "' gives " + part.substr(0, equals) + " twice";
        }
        first = false;
    }
    // QEMU reads ",," as a comma in a value; these tests never need one.
    if (value.find(",,") != std::string::npos || value.empty() || value.back() == ',')
        parsed.problem = "'" + value + "' has an empty field";
    return parsed;
}

// Passes on a splitting problem before it looks at keys. `what` only words the message; the fields
// are sorted, so the first key in alphabetical order that is not allowed is the one named.
std::optional<std::string> OnlyFields(const OptionValue& value, const std::set<std::string>& allowed,
                                      const std::string& what)
{
    if (value.problem)
        return value.problem;
    for (const auto& [key, field] : value.fields) {
        if (!allowed.contains(key))
            return what + " may not have " + key + "=";
    }
    return std::nullopt;
}

// `path` with every symbolic link resolved, as far as it exists.
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    // Resolves the part that exists and appends the rest, so a file still to be made gets a usable
    // path too. On an error, such as a loop of links, the path comes back as it was given.
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

// Compares text only, so the path must already be resolved. The slash in "/dev/" keeps a folder
// such as /devices from matching.
bool UnderDev(const fs::path& resolved)
{
    const std::string text = resolved.string();
    return text == "/dev" || text.rfind("/dev/", 0) == 0;
}

// A file QEMU writes to or reads: absolute, and a plain file or none yet,
// never a device.
std::optional<std::string> PlainFile(const std::string& path, bool mustExist)
{
    if (path.empty() || path.front() != '/')
        return "the path '" + path + "' is not absolute";
    struct stat status {};
    // lstat does not follow a final link, so a link whose target is missing still counts as
    // present here and is refused further down, not taken for a file yet to be made.
    if (lstat(path.c_str(), &status) != 0) {
        // Not there yet: QEMU creates it, in a folder that must be no device's.
        if (mustExist)
            return "'" + path + "' does not exist";
        // The file itself cannot be resolved yet, but its folder can: with /tmp/d linking to /dev,
        // "/tmp/d/x" has the folder "/dev" and is refused.
        const fs::path folder = Resolved(fs::path(path).parent_path());
        if (UnderDev(folder))
            return "'" + path + "' would be made under /dev (" + folder.string() + ")";
        return std::nullopt;
    }
    // A link is followed to what it names; one that names nothing is refused,
    // since QEMU would make its target wherever that is.
    if (stat(path.c_str(), &status) != 0)
        return "'" + path + "' is a symbolic link to nothing";
    const fs::path resolved = Resolved(path);
    // Comes before the type test, so even a regular file below /dev, such as one in /dev/shm, is
    // refused.
    if (UnderDev(resolved))
        return "'" + path + "' is under /dev (" + resolved.string() + ")";
    // `status` was filled again by stat, so this is the type of the link's target. Folders, pipes,
    // sockets and device nodes outside /dev end here.
    if (!S_ISREG(status.st_mode))
        return "'" + path + "' is not a plain file (" + resolved.string() + ")";
    return std::nullopt;
}

// A pseudo-terminal's slave side, the only device QEMU may open as a tty.
std::optional<std::string> PtySlave(const std::string& path)
{
    // Resolving first lets a link into /dev/pts pass and stops a link that leads elsewhere.
    const fs::path resolved = Resolved(path);
    if (resolved.string().rfind("/dev/pts/", 0) != 0)
        return "'" + path + "' is no pseudo-terminal under /dev/pts (" + resolved.string() + ")";
    struct stat status {};
    if (stat(resolved.c_str(), &status) != 0 || !S_ISCHR(status.st_mode))
        return "'" + path + "' is not a character device";
    // st_rdev is the number of the device the node stands for, while st_dev would be that of the
    // filesystem holding it. The folder alone is not enough: /dev/pts/ptmx lies there too, but has
    // major 5.
    const unsigned deviceMajor = major(status.st_rdev);
    if (deviceMajor < PtySlaveFirstMajor || deviceMajor > PtySlaveLastMajor)
        return "'" + path + "' is no pseudo-terminal slave (major " + std::to_string(deviceMajor) + ")";
    return std::nullopt;
}

// Good for one command line: the chardev ids it accepts stay in chardevs_, so a second list would
// inherit those of the first.
class Checker {
public:
    std::optional<std::string> Check(const std::vector<std::string>& arguments)
    {
        // Looks at the raw words before any option is understood, so it covers free text such as
        // the kernel's arguments: "console=/dev/ttyS0" is refused, while "console=ttyS3" passes
        // because it has no "/dev/".
        for (const std::string& word : arguments) {
            for (std::string_view device : HostSerialDevices) {
                if (word.find(device) != std::string::npos)
                    return "'" + word + "' names a serial device of this machine (" + std::string(device) + "*)";
            }
        }
        // Options that take a value, each with the rule for it. An option found neither here nor
        // in `flags` is refused, so a new option in QemuArguments needs an entry in one of them.
        const std::map<std::string, std::function<std::optional<std::string>(const std::string&)>> valued{
            {"-accel", [](const std::string& value) { return Is(value, "tcg", "-accel"); }},
            {"-display", [](const std::string& value) { return Is(value, "none", "-display"); }},
            {"-m", [](const std::string& value) { return Number(value, "-m"); }},
            {"-smp", [](const std::string& value) { return Number(value, "-smp"); }},
            {"-kernel", [](const std::string& value) { return PlainFile(value, true); }},
            {"-initrd", [](const std::string& value) { return PlainFile(value, true); }},
            {"-append", [](const std::string&) { return std::optional<std::string>(); }},
            {"-chardev", [this](const std::string& value) { return Chardev(value); }},
            {"-serial", [this](const std::string& value) { return Serial(value); }},
            {"-device", [this](const std::string& value) { return Device(value); }},
            {"-qmp", [](const std::string& value) { return Monitor(value); }},
        };
        const std::set<std::string> flags{"-nodefaults", "-no-user-config", "-S", "-no-reboot"};
        for (std::size_t index = 0; index < arguments.size(); ++index) {
            const std::string& option = arguments[index];
            if (flags.contains(option))
                continue;
            const auto checker = valued.find(option);
            if (checker == valued.end())
                return "QEMU option '" + option + "' is not one these tests use";
            if (index + 1 >= arguments.size())
                return option + " has no value";
            // Steps onto the value, so the next turn of the loop starts at the following option
            // and the message below prints the value. A forgotten value swallows the next word:
            // "-m" before "-nodefaults" is refused because "-nodefaults" is no number.
            if (auto problem = checker->second(arguments[++index]))
                return option + " " + arguments[index] + ": " + *problem;
        }
        if (std::find(arguments.begin(), arguments.end(), "-nodefaults") == arguments.end())
            return "-nodefaults is missing: QEMU would add devices of its own";
        return std::nullopt;
    }

private:
    // The whole value must match, so "tcg" with further fields after it is refused.
    static std::optional<std::string> Is(const std::string& value, const char* wanted, const char* option)
    {
        if (value == wanted)
            return std::nullopt;
        return std::string(option) + " must be " + wanted;
    }

    static std::optional<std::string> Number(const std::string& value, const char* option)
    {
        // all_of is true for an empty string, hence the separate test. Signs and unit suffixes
        // fail: "256" passes, "256M" does not.
        if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::string(option) + " must be a number";
    }

    // Accepts one backend and records its id for the -serial and -device options that follow.
    std::optional<std::string> Chardev(const std::string& text)
    {
        const OptionValue value = SplitValue(text);
        const auto id = value.fields.find("id");
        if (id == value.fields.end() || id->second.empty())
            return "a chardev needs an id";
        std::optional<std::string> problem;
        if (value.head == "pty" || value.head == "null") {
            problem = OnlyFields(value, {"id"}, "a " + value.head + " chardev");
        } else if (value.head == "file" || value.head == "serial") {
            problem = OnlyFields(value, {"id", "path"}, "a " + value.head + " chardev");
            const auto path = value.fields.find("path");
            if (!problem && path == value.fields.end())
                problem = "a " + value.head + " chardev needs a path";
            // Without a problem so far, `path` is known to point at a field, so it may be
            // dereferenced. A file may be missing, since QEMU creates it; a tty has to exist.
            if (!problem)
                problem = value.head == "file" ? PlainFile(path->second, false) : PtySlave(path->second);
        } else {
            problem = "chardev backend '" + value.head + "' is not allowed: only pty, null, file and serial on a pty";
        }
        // A refused chardev is not recorded, so nothing can be attached to it.
        if (!problem)
            chardevs_.insert(id->second);
        return problem;
    }

    std::optional<std::string> Serial(const std::string& value) const
    {
        if (value == "none")
            return std::nullopt;
        const std::string prefix = "chardev:";
        // "chardev:uart0" is looked up as "uart0", which must have been accepted earlier in the
        // list.
        if (value.rfind(prefix, 0) == 0 && chardevs_.contains(value.substr(prefix.size())))
            return std::nullopt;
        return "a serial port goes only to a chardev given before it";
    }

    std::optional<std::string> Device(const std::string& text) const
    {
        const OptionValue value = SplitValue(text);
        if (value.head == "VGA" || value.head == "qemu-xhci")
            return OnlyFields(value, {"id"}, value.head);
        if (value.head == "usb-serial") {
            // Has to come before the lookup, since it also reports a value that could not be split
            // properly.
            if (auto problem = OnlyFields(value, {"id", "chardev"}, "usb-serial"))
                return problem;
            const auto chardev = value.fields.find("chardev");
            if (chardev == value.fields.end() || !chardevs_.contains(chardev->second))
                return "usb-serial goes only to a chardev given before it";
            return std::nullopt;
        }
        return "device '" + value.head + "' is not allowed: only VGA, qemu-xhci and usb-serial";
    }

    static std::optional<std::string> Monitor(const std::string& text)
    {
        const std::string prefix = "unix:";
        if (text.rfind(prefix, 0) != 0)
            return "QMP listens only on a unix socket";
        // With "unix:" cut off, the socket's path becomes the head:
        // "unix:/tmp/m,server=on,wait=off" gives "/tmp/m".
        OptionValue value = SplitValue(text.substr(prefix.size()));
        if (auto problem = OnlyFields(value, {"server", "wait"}, "-qmp"))
            return problem;
        if (value.head.empty() || value.head.front() != '/')
            return "the socket's path is not absolute";
        if (UnderDev(Resolved(value.head)))
            return "the socket is under /dev";
        return std::nullopt;
    }

    // Ids of the chardevs accepted so far, added by Chardev and read by Serial and Device.
    std::set<std::string> chardevs_;
};

}  // namespace

// Does no checking of its own; the result has to pass RefusalOf before it is run.
std::vector<std::string> QemuArguments(const GuestMachine& machine)
{
    std::vector<std::string> arguments{
        "-nodefaults", "-no-user-config", "-display", "none", "-accel", "tcg", "-m", "256", "-smp", "1",
        "-kernel", machine.kernel.string(), "-initrd", machine.initramfs.string(), "-append", machine.kernelArguments,
        "-no-reboot", "-S", "-qmp", "unix:" + machine.monitorSocket.string() + ",server=on,wait=off",
        "-device", "VGA"};
    // QEMU numbers serial ports by the order of their -serial options, so a Null port is written
    // out as well: left out, it would shift the later ports down by one.
    for (std::size_t index = 0; index < machine.uarts.size(); ++index) {
        const std::string id = UartChardevId(index);
        arguments.insert(arguments.end(), {"-chardev", ChardevOption(id, machine.uarts[index]), "-serial", "chardev:" + id});
    }
    // The controller comes first because usb-serial needs a USB bus to plug into, and the chardev
    // comes before the device that names it.
    if (machine.usbAdapter) {
        arguments.insert(arguments.end(), {"-device", "qemu-xhci,id=xhci", "-chardev",
                                           ChardevOption(UsbAdapterChardevId, *machine.usbAdapter), "-device",
                                           std::string("usb-serial,id=") + UsbAdapterDeviceId +
                                               ",chardev=" + UsbAdapterChardevId});
    }
    return arguments;
}

std::optional<std::string> RefusalOf(const std::vector<std::string>& arguments)
{
    return Checker().Check(arguments);
}

}  // namespace vm
