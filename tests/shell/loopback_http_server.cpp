/*
 * Serves HTTP on a loopback port that the kernel picks, for tests that need a server to answer,
 * stall or misbehave. The constructor binds the listener and starts a thread in serve, which
 * accepts one client at a time, lets answer handle it, then closes it. answer reads the request
 * head, records the request, copies the matching handler under the mutex and runs it outside the
 * lock, or sends 404. Every wait also polls the read end of a pipe; the destructor writes one byte
 * to it, so each wait returns, serve ends and the thread can be joined.
 */
#include "loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace sonbrook::test {

namespace {

// Waits until fd is ready for events, or the stop signal arrives (false), or the time passes.
bool waitFor(int fd, short events, int stopSignal, int milliseconds = -1)
{
    // The second entry is the stop pipe; with -1 milliseconds the wait has no time limit.
    pollfd fds[2] = {{fd, events, 0}, {stopSignal, POLLIN, 0}};
    if (poll(fds, 2, milliseconds) < 0)
        return false;
    // True whenever the stop byte has not arrived, even after a timeout or an error on fd; the
    // following send or recv is then what fails.
    return !(fds[1].revents & POLLIN);
}

// Any status missing from the switch gets the reason phrase "Status".
const char* reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::Connection::Connection(int socket, int stopSignal) : socket_(socket), stopSignal_(stopSignal) {}

bool LoopbackHttpServer::Connection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (!waitFor(socket_, POLLOUT, stopSignal_))
            return false;
        // MSG_NOSIGNAL makes writing to a closed peer fail with an error instead of raising
        // SIGPIPE and ending the test process.
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        // A partial send drops only the bytes that went out; the loop sends the rest.
        bytes.remove_prefix(size_t(sent));
    }
    return true;
}

// True only when the whole time passes; bytes the client sends are read and thrown away, and a
// read of zero, meaning the client closed, returns false.
bool LoopbackHttpServer::Connection::waitUnlessClosed(std::chrono::milliseconds time)
{
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stopSignal_, POLLIN, 0}};
        if (poll(fds, 2, int(left.count())) < 0 || (fds[1].revents & POLLIN))
            return false;
        if (fds[0].revents) {
            char discard[256];
            if (recv(socket_, discard, sizeof discard, 0) <= 0)
                return false;
        }
    }
}

LoopbackHttpServer::LoopbackHttpServer()
{
    if (pipe(stopPipe_) != 0)
        throw std::runtime_error("pipe");
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and bind lets the kernel choose a free port, which getsockname
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If any step fails, the constructor throws before the thread starts.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0
        || listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    const char stop = 1;
    // The byte is never read, so the pipe stays readable and wakes every later wait as well, not
    // only the one in progress.
    [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &stop, 1);
    thread_.join();
    close(listener_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
}

void LoopbackHttpServer::route(const std::string& path, Handler handler)
{
    // Routes can be added while the thread serves; answer copies the handler under this same lock.
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(handler);
}

std::string LoopbackHttpServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string LoopbackHttpServer::response(int status, std::string_view body, const std::vector<std::string>& headers)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    for (const std::string& header : headers)
        text += header + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    text += body;
    return text;
}

LoopbackHttpServer::Handler LoopbackHttpServer::reply(int status, std::string body, std::vector<std::string> headers)
{
    // The full response is built once here, and every matching request gets the same bytes.
    return [text = response(status, body, headers)](const Request&, Connection& connection) { connection.send(text); };
}

void LoopbackHttpServer::serve()
{
    // Serving one client at a time means a handler that stalls holds up every later connection.
    while (waitFor(listener_, POLLIN, stopPipe_[0])) {
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        answer(client);
        close(client);
    }
}

void LoopbackHttpServer::answer(int client)
{
    std::string head;
    // Reads only up to the blank line that ends the headers; any request body is left unread, and
    // a client that closes or a stop ends the answer silently.
    while (head.find("\r\n\r\n") == std::string::npos) {
        char buffer[1024];
        if (!waitFor(client, POLLIN, stopPipe_[0]))
            return;
        const ssize_t got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0)
            return;
        head.append(buffer, size_t(got));
    }
    // "GET /path HTTP/1.1"
    const size_t pathStart = head.find(' ') + 1;
    Request request{head.substr(pathStart, head.find(' ', pathStart) - pathStart), head};
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before the route lookup, so requests for unknown paths are listed too.
        requests_.push_back(request);
        const auto found = routes_.find(request.path);
        if (found != routes_.end())
            handler = found->second;
    }
    Connection connection(client, stopPipe_[0]);
    if (handler)
        handler(request, connection);
    else
        connection.send(response(404, "not here"));
    // Let the client read everything before the connection closes.
    shutdown(client, SHUT_WR);
    // After the half-close, the server drains the client's bytes for up to two seconds or until
    // the client closes, before serve closes the socket.
    connection.waitUnlessClosed(std::chrono::seconds(2));
}

} // namespace sonbrook::test
