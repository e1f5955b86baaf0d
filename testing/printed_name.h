#pragma once

// A parameterised case named for how its parameter prints (its PrintTo),
// each character other than a letter or a digit as '_': a case printed as
// "port 1 2400 N81" is named port_1_2400_N81. The name is the same from
// build to build.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace platform::testing {

struct PrintedName {
    template <typename Parameter>
    std::string operator()(const ::testing::TestParamInfo<Parameter>& info) const
    {
        std::string name = ::testing::PrintToString(info.param);
        for (char& character : name) {
            if (std::isalnum(static_cast<unsigned char>(character)) == 0)
                character = '_';
        }
        return name;
    }
};

}  // namespace platform::testing
