/*
 * Tries a library first by its full path in the folder the C library came from, then by bare name;
 * only the second attempt's error is reported.
 */
#include "platform/host/posix/shared_library.h"

#include <cstdlib>

namespace platform::posix {
namespace {

void* OpenBesideTheCLibrary(const char* name)
{
    const char* searchPath = std::getenv("LD_LIBRARY_PATH");
    Dl_info found{};
    if ((searchPath != nullptr && *searchPath != '\0') ||
        dladdr(reinterpret_cast<void*>(&dladdr), &found) == 0 || found.dli_fname == nullptr)
        return nullptr;
    std::string path = found.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return nullptr;
    // For /usr/lib/libc.so.6 and libtinfo.so.6 this gives /usr/lib/libtinfo.so.6.
    path.replace(slash + 1, std::string::npos, name);
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

void* OpenSharedLibrary(const char* name, std::string& failure)
{
    void* library = OpenBesideTheCLibrary(name);
    if (library == nullptr)
        library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Asked once and kept, because dlerror clears its message when read.
        const char* reason = dlerror();
        failure = reason != nullptr ? reason : name;
    }
    return library;
}

}  // namespace platform::posix
