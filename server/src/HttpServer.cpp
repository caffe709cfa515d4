/*
 * Serves HTTP/1.1, over TLS when a certificate is set. Accepted sockets are spread over several
 * io_contexts with one thread each, and a connection stays on its context until it ends. Listen
 * binds, Start queues the first accept and launches the threads, Stop joins them. A connection
 * loops through waiting, reading head and body, running the handler and writing the answer, each
 * step started by the completion of the one before. Limits, handler and counters sit in one shared
 * object, where a mutex guards the open connection counts and the totals are atomic.
 */
#include "HttpServer.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <optional>
#include <spdlog/spdlog.h>
#include <strings.h>
#include <thread>
#include <unordered_map>

namespace Tallowmere::Server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// "Content-Type" and "content-type" are not less than each other in either direction, so a map
// with this order treats them as one key.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

// A missing header and one sent with an empty value both give an empty string; has_header tells
// them apart.
std::string HttpRequest::get_header_value(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::get_param_value(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

namespace {

// The -1 for a character that is no hex digit lets Decode leave a malformed escape alone.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes in a single pass, so "%2541" gives "%41" and not "A". An escape that is cut short or not
// hex is kept as typed: "100%" and "%zz" come out unchanged.
std::string Decode(std::string_view s, bool plusIsSpace) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // Two characters must follow the percent sign: in "%41" the size is 3 and 0 + 2 < 3 holds,
        // while the "%" of "%4" is copied literally.
        if (c == '%' && i + 2 < s.size()) {
            int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

} // namespace

// Splits first and decodes afterwards, so an encoded "&" or "=" stays inside its value.
// "/a%2Fb?x=1&&y&x=a+b" gives the path "/a/b" and the parameters x="1", y="" and x="a b": the
// empty pair is skipped, and a repeated name keeps both values.
void ParseTarget(const std::string& target, std::string& path,
                 std::multimap<std::string, std::string>& params) {
    size_t q = target.find('?');
    path = Decode(std::string_view(target).substr(0, q), false);
    params.clear();
    if (q == std::string::npos) return;
    std::string_view query = std::string_view(target).substr(q + 1);
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            params.emplace(Decode(pair.substr(0, eq), true),
                           eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

namespace {

// What the listener and its connections share; the connections keep it alive past the listener.
struct Shared {
    HttpLimits limits;
    HttpServer::Handler handler;
    // Guards perAddress and open, which change together: connections end on several threads while
    // new ones are being admitted.
    std::mutex mutex;
    std::unordered_map<std::string, size_t> perAddress;
    size_t open = 0;
    std::atomic<uint64_t> accepted{0}, refused{0}, timedOut{0}, requests{0};

    // Each true takes a slot that must be given back by one Leave; the destructor of Session does
    // that.
    bool Admit(const std::string& address) {
        std::lock_guard lock(mutex);
        // The lookup creates a zero entry for an unknown address. A refusal removes it again, or
        // refused addresses would pile up in the map.
        size_t& mine = perAddress[address];
        if (open >= limits.maxConnections || mine >= limits.maxPerAddress) {
            if (mine == 0) perAddress.erase(address);
            return false;
        }
        ++mine;
        ++open;
        return true;
    }
    void Leave(const std::string& address) {
        std::lock_guard lock(mutex);
        auto it = perAddress.find(address);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
        --open;
    }
};

// The answers the transport gives by itself carry the server's envelope too.
HttpResponse TransportAnswer(int status) {
    HttpResponse r;
    r.status = status;
    const char* message = status == 503 ? "接続が多すぎます。しばらくしてからお試しください。"
                          : status == 400 ? "リクエストが正しくありません。"
                                          : "リクエストが大きすぎます。";
    // Comes after the message is picked, so a body over the limit is answered with status 400 but
    // with the text for a request that is too large.
    if (status == 413) r.status = 400;
    r.body = std::string("{\"message\":\"") + message + "\"}";
    return r;
}

// One client connection. The handler of each pending operation holds a shared_ptr to the session,
// so it lives while something is outstanding and is destroyed, giving back its slot, once a
// handler finishes without starting another. Its operations follow one another on one thread, so
// the members need no lock.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(Stream stream, std::shared_ptr<Shared> shared, std::string address)
        : stream_(std::move(stream)), shared_(std::move(shared)), address_(std::move(address)) {}
    ~Session() { shared_->Leave(address_); }

    // The session is made on the accepting thread; the dispatch moves its first step to the thread
    // of its own context. This cannot happen in the constructor, because shared_from_this needs an
    // owning shared_ptr.
    void Run() {
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(stream_); }

    void Begin() {
        if constexpr (kTls) {
            Lowest().expires_after(shared_->limits.handshake);
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec) return self->Fail(ec);
                                        self->WaitRequest();
                                    });
        } else {
            WaitRequest();
        }
    }

    // Between requests the connection may stay idle for a while; the head deadline starts with the first
    // byte of a request.
    void WaitRequest() {
        // A parser takes a single message, so each request gets a new one, with its limits set
        // before any byte is parsed.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(shared_->limits.maxHeadBytes));
        parser_->body_limit(shared_->limits.maxBodyBytes);
        // A client may send its next request without waiting for the answer. Those bytes are
        // already in buffer_, and waiting on the socket for more could then last until the idle
        // deadline.
        if (buffer_.size() > 0) return ReadHead();
        Lowest().expires_after(shared_->limits.idle);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->Fail(ec);
                                    self->buffer_.commit(n);
                                    self->ReadHead();
                                });
    }

    void ReadHead() {
        // Set once for the whole head, so a client that sends it byte by byte does not extend the
        // deadline.
        Lowest().expires_after(shared_->limits.head);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                    if (ec) return self->Fail(ec);
                                    self->OnHead();
                                });
    }

    void OnHead() {
        if (parser_->is_done()) return Handle();
        // Kept as a lambda because the body is read either at once or only after the interim
        // answer has been written.
        auto readBody = [self = this->shared_from_this()] {
            self->Lowest().expires_after(self->shared_->limits.body);
            http::async_read(self->stream_, self->buffer_, *self->parser_,
                             [self](beast::error_code ec, size_t) {
                                 if (ec) return self->Fail(ec);
                                 self->Handle();
                             });
        };
        const auto& head = parser_->get();
        auto expect = head.find(http::field::expect);
        // Such a client holds its body back until told to go on; without the interim answer both
        // sides could wait for each other.
        if (expect != head.end() && beast::iequals(expect->value(), "100-continue")) {
            // The write refers to the message without copying it, so its handler captures cont to
            // keep it alive until the write has ended.
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            Lowest().expires_after(shared_->limits.write);
            http::async_write(
                stream_, *cont,
                [self = this->shared_from_this(), cont, readBody](beast::error_code ec, size_t) {
                    if (ec) return self->Fail(ec);
                    readBody();
                });
            return;
        }
        readBody();
    }

    // Copies the parsed message into a plain HttpRequest and runs the handler right here. While
    // the handler blocks, the other connections on the same io_context wait too.
    void Handle() {
        shared_->requests.fetch_add(1, std::memory_order_relaxed);
        auto& msg = parser_->get();
        HttpRequest req;
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        ParseTarget(req.target, req.path, req.params);
        for (const auto& field : msg)
            req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        // Moved, since a body can be large. Afterwards msg is only asked for keep-alive and
        // version, which do not depend on the body.
        req.body = std::move(msg.body());
        req.remote_addr = address_;
        HttpResponse answer;
        try {
            answer = shared_->handler(req);
        } catch (const std::exception& e) {
            // The exception text goes to the log only; the client gets a general message, and the
            // connection can stay open for further requests.
            spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
            answer.status = 500;
            answer.body = "{\"message\":\"サーバーでエラーが発生しました。\"}";
        }
        Answer(std::move(answer), msg.keep_alive(), msg.version());
    }

    void Answer(HttpResponse answer, bool keepAlive, unsigned version) {
        // The response is a member because the asynchronous write needs it after this method has
        // returned. The assignment clears the fields of the previous answer.
        res_ = {};
        res_.version(version == 10 ? 10 : 11);
        res_.result(static_cast<unsigned>(answer.status));
        res_.set(http::field::content_type, answer.contentType);
        res_.body() = std::move(answer.body);
        // Needs the version set first, since the Connection field depends on it; prepare_payload
        // then needs the body in place to set Content-Length.
        res_.keep_alive(keepAlive);
        res_.prepare_payload();
        Lowest().expires_after(shared_->limits.write);
        http::async_write(stream_, res_,
                          [self = this->shared_from_this(), keepAlive](beast::error_code ec, size_t) {
                              if (ec) return self->Fail(ec);
                              // Tested before keepAlive, which is false for these answers as well:
                              // a plain Close would skip the draining.
                              if (self->lingering_) return self->Linger();
                              if (!keepAlive) return self->Close();
                              self->WaitRequest();
                          });
    }

    // Picks the ending after a failed operation. A timeout is counted and closed without an
    // answer. The body limit is tested before the general category check, which it would also
    // match and so be answered as a malformed request.
    void Fail(beast::error_code ec) {
        if (ec == beast::error::timeout) {
            shared_->timedOut.fetch_add(1, std::memory_order_relaxed);
            return Close();
        }
        if (ec == http::error::body_limit) return AnswerAndClose(413);
        // A request the parser refuses gets an answer; a client that just went away does not.
        if (ec.category() == beast::error_code(http::error::end_of_stream).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return AnswerAndClose(400);
        Close();
    }

    // The flag is set before the write starts because the write's completion reads it. Version and
    // keep-alive are fixed, as the request may not have been parsed far enough to tell.
    void AnswerAndClose(int status) {
        lingering_ = true;
        Answer(TransportAnswer(status), false, 11);
    }

    // After refusing a request whose body is still coming, read and drop what the client sends for a
    // moment, so that it gets to read the answer instead of a reset connection.
    void Linger() {
        beast::error_code ignored;
        // Closes the sending side only: the client sees the answer end while its remaining data
        // can still be received.
        Lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        // Drain does not renew this deadline, so it covers the whole draining, however many reads
        // that takes.
        Lowest().expires_after(std::chrono::seconds(2));
        Drain();
    }

    // Nothing is committed to buffer_, so the same space is used again for each read. Besides the
    // deadline, the amount ends it: with the default body limit of 16 MiB, once more than 64 MiB
    // were dropped.
    void Drain() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(64 * 1024),
                                [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > 4 * self->shared_->limits.maxBodyBytes)
                                        return self->Close();
                                    self->Drain();
                                });
    }

    // Errors are ignored because the peer may be gone already.
    void Close() {
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Lowest().socket().close(ignored);
    }

    Stream stream_;
    std::shared_ptr<Shared> shared_;
    std::string address_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    bool lingering_ = false;
    size_t drained_ = 0;
};

} // namespace

struct HttpServer::Impl {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    // Before the io_contexts: the connections they still hold when they go use the TLS context.
    std::optional<net::ssl::context> tls;
    // One io_context per thread, each connection on one of them: a request is read, handled and answered
    // on one thread, with no hand-over between threads on the way.
    std::vector<std::unique_ptr<net::io_context>> contexts;
    // The acceptor and the timer run on contexts[0]; being declared after contexts, they are
    // destroyed before it.
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> retry;
    std::vector<std::thread> threads;
    std::string certificate, key;
    size_t next = 0;

    // Keeps one accept outstanding. Sockets go to the contexts in turn, with three of them 0, 1,
    // 2, 0, but the completion runs on contexts[0], so next is not touched by two threads at once.
    void Accept() {
        net::io_context& target = *contexts[next++ % contexts.size()];
        acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
            if (ec == net::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors and the like: try again shortly instead of spinning.
                retry->expires_after(std::chrono::milliseconds(50));
                retry->async_wait([this](beast::error_code e) {
                    if (!e) Accept();
                });
                return;
            }
            OnSocket(std::move(socket));
            Accept();
        });
    }

    void OnSocket(tcp::socket socket) {
        beast::error_code ec;
        auto endpoint = socket.remote_endpoint(ec);
        // The client has already left. Returning before Admit means there is no slot to give back.
        if (ec) return;
        std::string address = endpoint.address().to_string();
        socket.set_option(tcp::no_delay(true), ec);
        if (!shared->Admit(address)) {
            shared->refused.fetch_add(1, std::memory_order_relaxed);
            // A short refusal the client can read; the send buffer of a new socket takes it at once.
            HttpResponse r = TransportAnswer(503);
            std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: " + r.contentType +
                               "\r\nContent-Length: " + std::to_string(r.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + r.body;
            // Keeps a send that cannot complete at once from holding up the accepting thread.
            socket.non_blocking(true, ec);
            socket.send(net::buffer(text), 0, ec);
            socket.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
        shared->accepted.fetch_add(1, std::memory_order_relaxed);
        if (tls) {
            using TlsStream = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<Session<TlsStream>>(TlsStream(beast::tcp_stream(std::move(socket)), *tls),
                                                 shared, address)
                ->Run();
        } else {
            std::make_shared<Session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), shared,
                                                         address)
                ->Run();
        }
    }
};

HttpServer::HttpServer(HttpLimits limits, Handler handler, std::string certificateFile, std::string keyFile)
    : impl_(std::make_unique<Impl>()) {
    impl_->shared->limits = limits;
    impl_->shared->handler = std::move(handler);
    // At least one context must exist, because the acceptor and the retry timer are built on the
    // first.
    int n = std::max(1, limits.threads);
    for (int i = 0; i < n; ++i)
        impl_->contexts.push_back(std::make_unique<net::io_context>(1));
    impl_->acceptor = std::make_unique<tcp::acceptor>(*impl_->contexts[0]);
    impl_->retry = std::make_unique<net::steady_timer>(*impl_->contexts[0]);
    impl_->certificate = std::move(certificateFile);
    impl_->key = std::move(keyFile);
}

HttpServer::~HttpServer() {
    Stop();
}

int HttpServer::Listen(const std::string& host, int port, std::string& error) {
    try {
        // Certificate and key are loaded before the port is bound, so a bad file fails without
        // taking the port.
        if (!impl_->certificate.empty()) {
            impl_->tls.emplace(net::ssl::context::tls_server);
            impl_->tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                                    net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                                    net::ssl::context::no_tlsv1_1);
            impl_->tls->use_certificate_chain_file(impl_->certificate);
            impl_->tls->use_private_key_file(impl_->key, net::ssl::context::pem);
        }
        // make_address takes numeric addresses only, hence the mapping of "localhost"; another
        // host name throws and ends in the -1 below.
        tcp::endpoint endpoint(net::ip::make_address(host == "localhost" ? "127.0.0.1" : host),
                               static_cast<unsigned short>(port));
        impl_->acceptor->open(endpoint.protocol());
        // Address and port reuse only affect the bind if they are set before it.
        impl_->acceptor->set_option(net::socket_base::reuse_address(true));
        if (impl_->shared->limits.reusePort) {
            int one = 1;
            ::setsockopt(impl_->acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        }
        impl_->acceptor->bind(endpoint);
        impl_->acceptor->listen(net::socket_base::max_listen_connections);
        // Asks the socket rather than returning the argument, since with port 0 the system picks
        // the number.
        return impl_->acceptor->local_endpoint().port();
    } catch (const std::exception& e) {
        error = e.what();
        beast::error_code ignored;
        impl_->acceptor->close(ignored);
        return -1;
    }
}

// Does nothing when already running or when Listen has not succeeded. The first accept is queued
// before a thread exists, so it cannot race with the completion handlers.
void HttpServer::Start() {
    if (!impl_->threads.empty() || !impl_->acceptor->is_open()) return;
    impl_->Accept();
    for (auto& context : impl_->contexts)
        impl_->threads.emplace_back([ioc = context.get()] {
            // Without the guard, run() would return at once on a context that has no connection
            // yet.
            auto work = net::make_work_guard(*ioc);
            ioc->run();
        });
}

// Returns early when no threads run, so the destructor can call it again after an explicit Stop.
// It waits for handlers still in progress, and must be called from outside the listener's threads,
// as a thread cannot join itself.
void HttpServer::Stop() {
    if (!impl_ || impl_->threads.empty()) return;
    net::post(*impl_->contexts[0], [this] {
        beast::error_code ignored;
        impl_->acceptor->close(ignored);
        impl_->retry->cancel();
    });
    for (auto& context : impl_->contexts)
        context->stop();
    for (auto& t : impl_->threads)
        if (t.joinable()) t.join();
    impl_->threads.clear();
}

// The totals are read one by one without a common lock, so under load they need not belong to the
// same instant.
HttpCounters HttpServer::Counters() const {
    HttpCounters c;
    c.accepted = impl_->shared->accepted;
    c.refused = impl_->shared->refused;
    c.timedOut = impl_->shared->timedOut;
    c.requests = impl_->shared->requests;
    std::lock_guard lock(impl_->shared->mutex);
    c.open = impl_->shared->open;
    return c;
}

} // namespace Tallowmere::Server
