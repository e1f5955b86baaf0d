#pragma once

// A shared library the program loads only for a run that needs it (the
// terminal library to draw, libtelnet for an rfc2217:// port), so that
// other runs map and bind none of it.

#include <dlfcn.h>
#include <string>

namespace platform::posix {

// Opens `name` (its ABI's file name, libtinfo.so.6 say) with every symbol
// bound at once: from the folder the C library was loaded from, as the
// system installs both, so that the dynamic loader need not look the name
// up in its cache; by name alone where LD_LIBRARY_PATH is set or it is not
// there. Null with the loader's reason in `failure` when it cannot be.
void* OpenSharedLibrary(const char* name, std::string& failure);

// The symbol `name` of `library` as a `Function`; false when it lacks it.
template <typename Function>
bool FindSymbol(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace platform::posix
