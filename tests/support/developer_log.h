#pragma once
// The developer log lines ("tillcore" debug messages) of the suite, kept for the tests.

#include <string>
#include <vector>

namespace till::test {

std::vector<std::string>& developerLines();

}  // namespace till::test
