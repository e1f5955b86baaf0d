/*
 * Binds six libtelnet functions at run time into one table shared by all callers. The first
 * success is kept and later calls return the same table; a failure leaves the table empty and the
 * flag unset, so the next call tries again.
 */
#include "platform/host/posix/telnet_library.h"

#include "platform/host/posix/shared_library.h"

namespace platform::posix {
namespace {

// The library libtelnet's Debian package ships, by the name its ABI gives
// it; the package depends on it (libtelnet2).
constexpr const char* LibraryName = "libtelnet.so.2";

network::TelnetFunctions library;
bool loaded = false;

}  // namespace

const network::TelnetFunctions* LoadTelnetLibrary(std::string& failure)
{
    if (loaded)
        return &library;
    std::string reason;
    void* handle = OpenSharedLibrary(LibraryName, reason);
    if (handle == nullptr) {
        failure = "the telnet library cannot be loaded (" + reason + ")";
        return nullptr;
    }
    const bool complete = FindSymbol(handle, "telnet_init", library.init) &&
                          FindSymbol(handle, "telnet_free", library.free) &&
                          FindSymbol(handle, "telnet_recv", library.receive) &&
                          FindSymbol(handle, "telnet_send", library.send) &&
                          FindSymbol(handle, "telnet_negotiate", library.negotiate) &&
                          FindSymbol(handle, "telnet_subnegotiation", library.subnegotiate);
    if (!complete) {
        failure = std::string("the telnet library ") + LibraryName + " lacks what libtelnet should have";
        dlclose(handle);
        // The && chain stops at the first missing symbol, so earlier entries may already point
        // into the library just closed.
        library = {};
        return nullptr;
    }
    // The handle is not kept: the library stays open until the process ends, which keeps these
    // pointers valid.
    loaded = true;
    return &library;
}

}  // namespace platform::posix
