#include "platform/host/posix/user_locale.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace platform::posix {
namespace {

bool localeTaken = false;

}  // namespace

void UseUserLocale()
{
    if (localeTaken)
        return;
    localeTaken = true;
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

bool UserLocaleIsUtf8()
{
    UseUserLocale();
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

}  // namespace platform::posix
