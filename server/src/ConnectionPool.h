#pragma once
// A bounded pool of database connections, one per transaction in flight: a caller past the bound waits
// for one to come back. Connections are made when first needed.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tallowmere::Server {

template <class Connection>
class ConnectionPool {
public:
    ConnectionPool(size_t limit, std::function<std::unique_ptr<Connection>()> make)
        : limit_(limit < 1 ? 1 : limit), make_(std::move(make)) {}

    std::unique_ptr<Connection> Acquire() {
        std::unique_lock lock(mutex_);
        if (idle_.empty() && open_ >= limit_) {
            ++waiting_;
            cv_.wait(lock, [&] { return !idle_.empty() || open_ < limit_; });
            --waiting_;
        }
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        ++open_;
        lock.unlock();
        try {
            return make_();
        } catch (...) {
            Release(nullptr);
            throw;
        }
    }

    // Gives a connection back; a broken one (or none) is dropped and a new one made when needed.
    void Release(std::unique_ptr<Connection> c, bool usable = true) {
        std::lock_guard lock(mutex_);
        if (c && usable)
            idle_.push_back(std::move(c));
        else
            --open_;
        if (waiting_) cv_.notify_one();
    }

private:
    size_t limit_, open_ = 0, waiting_ = 0;
    std::function<std::unique_ptr<Connection>()> make_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace Tallowmere::Server
