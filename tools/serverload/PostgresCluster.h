#pragma once
// A throw-away PostgreSQL cluster for one test process or load run: initdb in a temporary folder, the
// server on a free port of 127.0.0.1, each test on a database of its own; stopped and removed when the
// process ends (and the server dies with the process if that ends otherwise). PostgreSQL refuses to run
// as root, so under root the cluster runs as the `postgres` user of the Debian package (or `nobody`).
#include <memory>
#include <string>

namespace Tallowmere::Load {

class PostgresCluster {
public:
    // The process's cluster, started on first use; nullptr when PostgreSQL is not installed or does not
    // start (`why` says which).
    static PostgresCluster* Shared(std::string* why = nullptr);
    ~PostgresCluster();

    // A new empty database; its postgresql:// address.
    std::string NewDatabase();
    int Port() const { return port_; }

private:
    PostgresCluster() = default;
    bool Start(std::string& why);

    std::string folder_, bin_;
    int port_ = 0, pid_ = -1;
    unsigned uid_ = 0, gid_ = 0;
    int databases_ = 0;
};

} // namespace Tallowmere::Load
