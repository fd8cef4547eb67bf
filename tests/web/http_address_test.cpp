// The address of "--http" and who needs the token.
#include <gtest/gtest.h>

#include "http_address.hpp"

namespace quorvel::web {
namespace {

struct AddressCase {
    const char* text;
    // nullopt means the text must be refused.
    std::optional<std::pair<std::string, int>> expected;
};

class HttpAddressTest : public testing::TestWithParam<AddressCase> {};

TEST_P(HttpAddressTest, Parses) {
    const auto address = parse_http_address(GetParam().text);
    ASSERT_EQ(address.has_value(), GetParam().expected.has_value());
    if (address) {
        EXPECT_EQ(address->host, GetParam().expected->first);
        EXPECT_EQ(address->port, GetParam().expected->second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, HttpAddressTest,
    testing::Values(AddressCase{"8080", std::pair<std::string, int>{"127.0.0.1", 8080}},
                    AddressCase{"0.0.0.0:80", std::pair<std::string, int>{"0.0.0.0", 80}},
                    AddressCase{"[::1]:9000", std::pair<std::string, int>{"::1", 9000}},
                    AddressCase{"localhost:0", std::pair<std::string, int>{"localhost", 0}},
                    AddressCase{"", std::nullopt}, AddressCase{"70000", std::nullopt},
                    AddressCase{"host:", std::nullopt}, AddressCase{":80", std::nullopt},
                    AddressCase{"::1:80", std::nullopt}, AddressCase{"[]:80", std::nullopt},
                    AddressCase{"80x", std::nullopt}, AddressCase{"-1", std::nullopt}));

// Only 127.x.x.x, ::1 and localhost count as loopback; wildcard binds and look-alike names do not.
// http_url brackets IPv6 hosts, and two calls to new_token give different 32-character tokens.
TEST(HttpAddress, OnlyLoopbackGoesWithoutToken) {
    for (const char* host : {"127.0.0.1", "127.0.0.2", "::1", "localhost"}) {
        EXPECT_TRUE(is_loopback(host)) << host;
    }
    for (const char* host : {"0.0.0.0", "::", "192.168.1.10", "localhost.example", "1270.0.0.1"}) {
        EXPECT_FALSE(is_loopback(host)) << host;
    }
    EXPECT_EQ(http_url("::1", 80), "http://[::1]:80/");
    const std::string token = new_token();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_NE(token, new_token());
}

}  // namespace
}  // namespace quorvel::web
