#pragma once

// Files closed together take their names all or none does (CONFIG.DAT and
// @MONITOR.DAT from --setup): each host makes them ready, names them and
// takes a name back in its own way; the order of those steps is this one.

#include <span>

namespace platform {

// Makes every member ready (`ready`), then names each in turn (`name`),
// stopping at the first error; when one fails, each member named before it
// gets back what its name had (`takeBack`). Members whose step is not to
// be taken (`takes` false) are passed over. The first error, or 0; whether
// each member was named is noted in its `named`.
template <typename Member, typename Takes, typename Ready, typename Name, typename TakeBack>
auto NameAllOrNone(std::span<Member> members, Takes takes, Ready ready, Name name, TakeBack takeBack)
{
    decltype(ready(members.front())) error{};
    for (Member& member : members) {
        if (takes(member) && error == 0)
            error = ready(member);
    }
    for (Member& member : members) {
        if (takes(member) && error == 0) {
            error = name(member);
            member.named = error == 0;
        }
    }
    if (error != 0) {
        for (Member& member : members) {
            if (member.named)
                takeBack(member);
        }
    }
    return error;
}

}  // namespace platform
