// UTF-8 text of the core and UTF-16 text of the Windows calls.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

std::wstring wide_text(std::string_view utf8);
std::string utf8_text(std::wstring_view wide);

}  // namespace quorvel
