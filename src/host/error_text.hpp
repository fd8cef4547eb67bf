// The host's own words for one of its error numbers (errno on POSIX, GetLastError() on Windows):
// "Permission denied", "Accès refusé", in the system's language, without the line end and full
// stop Windows adds. Every text that tells a failure of the host takes its words from here.
#pragma once

#include <string>

namespace quorvel {

std::string host_error_text(unsigned long error);

}  // namespace quorvel
