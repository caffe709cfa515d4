#pragma once
// The real sandbox server as a child process on a free port of 127.0.0.1 with a fresh data folder: ready
// when it prints its "listening on" line (hard time-out), stopped with SIGTERM at the end. And the few
// calls a screen test needs to arrange an account.
#include "support/TestSupport.h"

#include <string>
#include <sys/types.h>

namespace Tallowmere::Testing {

class TrainingSandboxServer {
public:
    TrainingSandboxServer();
    ~TrainingSandboxServer();
    bool Ready() const { return port_ > 0; }
    const std::string& Failure() const { return failure_; }
    int Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Registers a mail account and signs it in; the access token, or empty.
    std::string SignUp(const std::string& mail, const std::string& password);

private:
    TempDir data_;
    pid_t pid_ = -1;
    int port_ = 0;
    std::string failure_;
};

} // namespace Tallowmere::Testing
