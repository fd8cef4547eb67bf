// A readable name for a parameterised test's case, from its description: letters and digits
// kept, anything else (spaces, punctuation) one underscore, as GoogleTest's names require.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace quorvel::test {

inline std::string case_name(std::string_view description) {
    std::string name;
    for (const char c : description) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name.push_back(c);
        } else if (!name.empty() && name.back() != '_') {
            name.push_back('_');
        }
    }
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    return name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for parameters with a description in name.
struct NamedCase {
    template <typename Info>
    std::string operator()(const Info& info) const {
        return case_name(info.param.name);
    }
};

}  // namespace quorvel::test
