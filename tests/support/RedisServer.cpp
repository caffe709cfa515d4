/*
 * Starts redis-server as a child and takes an accepted TCP connection as the sign that it is
 * ready. process_ is set only while a start is under way or has succeeded, so Start, Stop and the
 * constructor's retries all go by it; port_ outlives Stop, which lets a later Start use the same
 * port.
 */
#include "support/RedisServer.h"

#include "support/TcpPorts.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>

namespace Tallowmere::Testing {

RedisServer::RedisServer() {
    // Another test may take the port between the look and the start: try a few.
    for (int attempt = 0; attempt < 5 && !process_; ++attempt) {
        port_ = FreeTcpPort();
        if (!Start()) port_ = 0;
    }
    if (!process_) ADD_FAILURE() << "redis-server did not start";
}

RedisServer::~RedisServer() {
    Stop();
}

bool RedisServer::Start() {
    if (process_ || port_ == 0) return process_ != nullptr;
    process_ = std::make_unique<Process>(
        "redis-server", std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1",
                                                 "--dir", dir_.Path().string(), "--save", "", "--appendonly",
                                                 "no", "--loglevel", "warning"});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (TcpPortAnswers(port_)) return true;
        if (process_->WaitExit(0.05) != -1) break; // it ended (the port was taken)
    }
    // A child that runs but did not answer in time is killed here by its handle.
    process_.reset();
    return false;
}

void RedisServer::Stop() {
    if (!process_) return;
    process_->Signal(SIGKILL);
    process_->WaitExit(20);
    process_.reset();
}

} // namespace Tallowmere::Testing
