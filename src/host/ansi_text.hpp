// Text that a person wrote with the host's own editor, as UTF-8. On Windows, text that is not
// valid UTF-8 was saved in the system's ANSI code page (Notepad's "ANSI"), and is converted
// from it; elsewhere the bytes are the text, unchanged.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

std::string utf8_from_host_text(std::string_view bytes);

}  // namespace quorvel
