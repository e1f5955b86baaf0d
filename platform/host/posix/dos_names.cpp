#include "platform/host/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "platform/host/host_errors.h"
#include "platform/runtime/io_codes.h"

namespace platform {
namespace {

constexpr bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// DOS folds names to upper case; only the ASCII letters are folded here.
constexpr char FoldCase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool IsDotEntry(std::string_view part)
{
    return part == "." || part == "..";
}

enum class Lookup { Found, Missing, Unlisted };

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

// The entry of `directory` that `part` names: the exact spelling when it
// exists, otherwise the least (in byte order) of the entries that differ only
// in case, so the choice does not depend on the order of the listing.
Lookup FindEntry(const std::string& directory, std::string_view part, std::string& entry)
{
    // The exact spelling is looked up first, without listing the directory:
    // the name as written is most often the one there. Any entry counts,
    // a dangling link too, as the listing shows those.
    struct stat status {};
    if (fstatat(AT_FDCWD, (directory + '/').append(part).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        entry = part;
        return Lookup::Found;
    }
    const std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
    if (!listing)
        return Lookup::Unlisted;
    std::optional<std::string> best;
    while (const dirent* found = readdir(listing.get())) {
        const std::string_view candidate(found->d_name);
        if (candidate == part) {
            entry = part;
            return Lookup::Found;
        }
        if (SameIgnoringCase(candidate, part) && (!best || candidate < *best))
            best = std::string(candidate);
    }
    if (!best)
        return Lookup::Missing;
    entry = *best;
    return Lookup::Found;
}

}  // namespace

std::int16_t ResolveDosName(std::string_view name, std::string& hostPath)
{
    // The host would end the name at a NUL and so name another file.
    if (name.find('\0') != std::string_view::npos)
        return IoPathNotFound;

    hostPath.clear();
    if (!name.empty() && IsSeparator(name.front()))
        hostPath.assign(1, '/');  // not = "/": GCC 12 at -O3 warns falsely (-Wrestrict)
    std::string_view rest = name;
    std::string entry;
    for (;;) {
        const auto cut = std::ranges::find_if(rest, IsSeparator);
        const std::string_view part(rest.begin(), cut);
        const bool isLast = cut == rest.end();
        if (!part.empty()) {
            const std::string directory = hostPath.empty() ? std::string(".") : hostPath;
            const Lookup lookup = IsDotEntry(part) ? Lookup::Unlisted : FindEntry(directory, part, entry);
            if (lookup == Lookup::Missing && !isLast)
                return IoPathNotFound;
            // A directory that cannot be listed is left to the host to judge.
            hostPath += lookup == Lookup::Found ? std::string_view(entry) : part;
            if (!isLast)
                hostPath += '/';
        }
        if (isLast)
            break;
        rest.remove_prefix(part.size() + 1);
    }
    if (hostPath.empty())
        return IoFileNotFound;
    return 0;
}

}  // namespace platform
