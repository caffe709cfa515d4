#pragma once
// The HTTP/1.1 listener of the server (Boost.Beast on Asio): event-driven, so a connection that sends
// nothing holds no thread. Every connection lives under deadlines (idle between requests, a request's
// head, its body, writing the answer) and the listener caps connections in total and per client
// address, so idle or slow clients cannot starve honest ones. Handlers run on the listener's threads and
// may block (storage); they never see the transport.
//
//   HttpServer http(limits, [](HttpRequest& req) { return HttpResponse{...}; });
//   int port = http.Listen("127.0.0.1", 0, error);   // bound; serving once Start() returns
//   http.Start();
//   http.Stop();                                      // also done by the destructor
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Tallowmere::Server {

// Header names compare without case.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct HttpRequest {
    std::string method;                             // "GET", "POST", ...
    std::string target;                             // as sent: path and query
    std::string path;                               // percent-decoded, without the query
    std::multimap<std::string, std::string> params; // the query, decoded
    std::multimap<std::string, std::string, CaseInsensitiveLess> headers;
    std::string body;
    std::string remote_addr;          // the client's address
    std::vector<std::string> matches; // filled by the router: the whole path, then each group

    bool has_header(const std::string& name) const { return headers.count(name) > 0; }
    std::string get_header_value(const std::string& name) const;
    bool has_param(const std::string& name) const { return params.count(name) > 0; }
    std::string get_param_value(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
};

// Splits a request target into its decoded path and query parameters.
void ParseTarget(const std::string& target, std::string& path,
                 std::multimap<std::string, std::string>& params);

struct HttpLimits {
    int threads = 32;
    std::chrono::milliseconds idle{10'000};      // a kept-alive connection that sends nothing is closed
    std::chrono::milliseconds head{10'000};      // from a request's first byte to the end of its head
    std::chrono::milliseconds body{30'000};      // from the end of the head to the end of the body
    std::chrono::milliseconds write{15'000};     // to write one answer
    std::chrono::milliseconds handshake{10'000}; // TLS handshake
    size_t maxConnections = 10'000;              // in total; beyond it new connections are refused
    size_t maxPerAddress = 256;                  // per client address
    bool reusePort = false;                      // several processes may listen on the port
    size_t maxHeadBytes = 64 * 1024;
    size_t maxBodyBytes = 16 * 1024 * 1024;
};

// What a listener has seen; for tests and the load program.
struct HttpCounters {
    uint64_t accepted = 0, refused = 0, timedOut = 0, requests = 0;
    size_t open = 0;
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(HttpRequest&)>;
    // With a certificate and key (PEM files) the listener speaks TLS.
    HttpServer(HttpLimits limits, Handler handler, std::string certificateFile = {},
               std::string keyFile = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds (port 0: any free port); the port, or -1 with `error` filled. A TLS listener whose certificate
    // or key cannot be loaded fails here.
    int Listen(const std::string& host, int port, std::string& error);
    void Start();
    void Stop();
    HttpCounters Counters() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Tallowmere::Server
