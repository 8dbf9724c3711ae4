// A small HTTP server on 127.0.0.1 for the update-check tests. It runs on a thread of its
// own and serves one connection at a time; each path answers through a handler that writes
// the raw response, so tests can stall, trickle or send broken data.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace sonbrook::test {

class LoopbackHttpServer {
public:
    struct Request {
        std::string path;
        std::string head; // request line and headers as received
    };

    class Connection {
    public:
        Connection(int socket, int stopSignal);
        // False once the client has gone or the server stops.
        bool send(std::string_view bytes);
        // Waits, unless the client closes or the server stops first (then false).
        bool waitUnlessClosed(std::chrono::milliseconds time);

    private:
        int socket_;
        int stopSignal_;
    };

    using Handler = std::function<void(const Request&, Connection&)>;

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    void route(const std::string& path, Handler handler);
    std::string url(std::string_view path) const;
    std::vector<Request> requests() const;

    // A complete response with Content-Length and "Connection: close".
    static std::string response(int status, std::string_view body, const std::vector<std::string>& headers = {});
    static Handler reply(int status, std::string body, std::vector<std::string> headers = {});

private:
    void serve();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<Request> requests_;
    std::thread thread_;
};

} // namespace sonbrook::test
