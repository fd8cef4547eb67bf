#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "http_address.hpp"

namespace quorvel::web {

bool write_token_file(const std::string& path, const std::string& token) {
    const std::string text = token + "\n";
    // A new file, made with mode 0600 from the start: no moment where others could read it.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

}  // namespace quorvel::web
