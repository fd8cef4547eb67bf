// A per-process file-size limit for the life of the object (POSIX): SIGXFSZ is ignored, so that
// a write past the limit fails instead of ending the process; both are restored at the end.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

namespace quorvel::test {

class ScopedFileSizeLimit {
  public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &saved_action_);
        ::getrlimit(RLIMIT_FSIZE, &saved_limit_);
        rlimit limit = saved_limit_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_limit_);
        ::sigaction(SIGXFSZ, &saved_action_, nullptr);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  private:
    rlimit saved_limit_{};
    struct sigaction saved_action_ {};
};

}  // namespace quorvel::test
#endif
