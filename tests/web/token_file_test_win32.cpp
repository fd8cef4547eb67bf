// The token file on Windows: its access list names its owner alone, whatever the folder gives
// (the installer's demo lies in the public Documents).
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/host_path.hpp"
#include "http_address.hpp"
#include "support/temp_directory.hpp"

namespace quorvel::web {
namespace {

std::vector<unsigned char> own_user() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), size, &size));
    ::CloseHandle(token);
    return user;
}

// Wine keeps no access list of a file (it shows one made from the Unix mode, which
// wine_console_test.py looks at from the Linux side).
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(TokenFile, OnlyItsOwnerMayReadIt) {
    test::TempDirectory root;
    const std::string path = path_text(root.path() / "quorvel-http.token");
    const std::string token = new_token();
    ASSERT_TRUE(write_token_file(path, token));
    EXPECT_EQ(read_token_file(path).token, token);
    // Written again over the first: the same rights.
    ASSERT_TRUE(write_token_file(path, token));
    if (under_wine()) {
        GTEST_SKIP() << "Wine keeps no access list of a file";
    }

    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = host_path(path).wstring();
    ASSERT_EQ(::GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &access, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "rights inherited from the folder";
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->AceCount, 1);
    void* entry = nullptr;
    ASSERT_TRUE(::GetAce(access, 0, &entry));
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    auto user = own_user();
    EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart),
                           reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
    ::LocalFree(descriptor);
}

}  // namespace
}  // namespace quorvel::web
