#pragma once
// redis-server (Debian's) on a free port of 127.0.0.1, its data in a folder of its own, nothing saved;
// it can be stopped and started again on the same port.
#include "support/Process.h"
#include "support/TestSupport.h"

#include <memory>
#include <string>

namespace Tallowmere::Testing {

class RedisServer {
public:
    RedisServer();
    ~RedisServer();
    bool Start(); // waits (at most 20 s) until it answers; false when it does not
    void Stop();  // kills it and waits for its end
    bool Running() const { return process_ != nullptr; }
    int Port() const { return port_; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<Process> process_;
};

} // namespace Tallowmere::Testing
