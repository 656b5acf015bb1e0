// Runs over an archive go two ways: one entry at a time, and with the entry data written behind
// the run on a second thread. Tests that hold for both take the way as their parameter.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace brimvale::testing {

inline std::string RunModeName(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "WrittenBehind" : "OneAtATime";
}

}  // namespace brimvale::testing
