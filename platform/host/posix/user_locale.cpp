/*
 * Sets two locale categories from the environment, each on first need and behind its own flag, so
 * one can be taken without the other.
 */
#include "platform/host/posix/user_locale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace platform::posix {
namespace {

bool characterSetTaken = false;
bool messagesTaken = false;

}  // namespace

void UseUserCharacterSet()
{
    if (characterSetTaken)
        return;
    characterSetTaken = true;
    std::setlocale(LC_CTYPE, "");
}

void UseUserLocale()
{
    UseUserCharacterSet();
    if (messagesTaken)
        return;
    messagesTaken = true;
    std::setlocale(LC_MESSAGES, "");
}

bool UserLocaleIsUtf8()
{
    UseUserLocale();
    return UserCharacterSetIsUtf8();
}

bool UserCharacterSetIsUtf8()
{
    // nl_langinfo reports on LC_CTYPE as currently set, so this comes first.
    UseUserCharacterSet();
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace platform::posix
