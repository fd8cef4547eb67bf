/*
 * Converts between UTF-8 text and std::filesystem paths through char8_t, so that the bytes are
 * read as UTF-8 on every host, and opens and flushes stdio streams by such names.
 */
#include "host/host_path.hpp"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quorvel {

std::filesystem::path host_path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::FILE* open_stream(const std::string& utf8, const char* mode) {
#ifdef _WIN32
    const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
    return ::_wfopen(host_path(utf8).c_str(), wide_mode.c_str());
#else
    return std::fopen(utf8.c_str(), mode);
#endif
}

bool flush_to_disk(std::FILE* stream) {
    // The stdio buffer must reach the operating system first, or fsync and _commit would miss it.
    if (std::fflush(stream) != 0) {
        return false;
    }
#ifdef _WIN32
    return ::_commit(::_fileno(stream)) == 0;  // FlushFileBuffers
#else
    return ::fsync(::fileno(stream)) == 0;
#endif
}

}  // namespace quorvel
