/*
 * Opens, checks and reads the token file on POSIX systems, and writes it afresh with owner-only
 * permissions.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "http_address.hpp"

namespace quorvel::web {

std::optional<std::string> token_file_bytes(const std::string& path, std::size_t limit,
                                            std::string& refused) {
    // No link followed, no wait on a pipe planted under the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is no refusal and leaves the reason empty; O_NOFOLLOW makes opening a
        // symbolic link fail with ELOOP.
        refused = errno == ENOENT ? "" : errno == ELOOP ? "lien symbolique" : "illisible";
        return std::nullopt;
    }
    struct stat status {};
    std::optional<std::string> bytes;
    // The checks run on the open descriptor, not on the path, so the file inspected is the one
    // that is read.
    if (::fstat(fd, &status) != 0) {
        refused = "illisible";
    } else if (!S_ISREG(status.st_mode)) {
        refused = "pas un fichier ordinaire";
    } else if (status.st_uid != ::geteuid()) {
        refused = "pas à l'utilisateur du serveur";
    } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        refused = "ouvert au groupe ou aux autres";
    } else {
        std::string text(limit + 1, '\0');
        std::size_t got = 0;
        bool failed = false;
        // Reads until limit + 1 bytes or end of file, retrying on EINTR: with a limit of 256, a
        // 300-byte file yields 257 bytes, which the caller refuses.
        while (got < text.size()) {
            const ssize_t count = ::read(fd, text.data() + got, text.size() - got);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            failed = count < 0;
            if (count <= 0) {
                break;
            }
            got += static_cast<std::size_t>(count);
        }
        if (failed) {
            refused = "illisible";
        } else {
            text.resize(got);
            bytes = std::move(text);
        }
    }
    ::close(fd);
    return bytes;
}

bool write_token_file(const std::string& path, const std::string& token) {
    const std::string text = token + "\n";
    // A new file, made with mode 0600 from the start: no moment where others could read it.
    ::unlink(path.c_str());
    // Deleting first lets O_EXCL create the file anew with mode 0600; if something appears under
    // the name in between, open fails rather than reusing it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

}  // namespace quorvel::web
