// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for the
// web-request tests and benchmark. One connection at a time, closed after
// each reply. Paths:
//   /hello           "hello"
//   /slow/<ms>/<id>  <id> after a pause of <ms> milliseconds
//   /echo            "<method> <body>" (PUT and POST bodies by Content-Length)
//   /big/<n>         n bytes of 'x'
//   /redirect        302 to file:///etc/hostname
// anything else gives 404. Requests are recorded as "<method> <path> <body>".
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    LoopbackHttpServer()
    {
        // Any failing step returns before the port is read and the thread is started, so Port()
        // stays 0 and a test can see that the server never came up.
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left at 0 in the zeroed address so bind picks a free one; getsockname then
        // reads back which port was chosen.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listen_, 16) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer()
    {
        // The flag is set before the socket is shut down, so when shutdown wakes a blocked accept
        // and accept fails, the server thread ends instead of waiting for another connection.
        stop_.store(true);
        shutdown(listen_, SHUT_RDWR);
        close(listen_);
        if (thread_.joinable())
            thread_.join();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy taken under the lock, so the caller can read it while the server thread keeps
    // appending.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return requests_;
    }

private:
    void Serve()
    {
        while (!stop_.load()) {
            int connection = accept(listen_, nullptr, nullptr);
            if (connection < 0)
                return;
            Handle(connection);
            close(connection);
        }
    }

    // Appends to data, which may already hold bytes, until the marker appears anywhere in it. A
    // read can carry bytes past the marker, so the caller splits the buffer itself. Returns false
    // if the peer closes or recv fails first.
    static bool ReadUntil(int fd, std::string& data, const char* marker)
    {
        char buffer[4096];
        while (data.find(marker) == std::string::npos) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            data.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    static std::string Header(const std::string& head, const std::string& name)
    {
        // The search begins at a line break, so only header lines match and the request line never
        // does; the match is case-sensitive. The 3 covers the two break characters and the colon:
        // "\r\nExpect: x" found at 10 gives start 10 + 6 + 3 = 19, the space before "x", which the
        // erase below strips.
        size_t at = head.find("\r\n" + name + ":");
        if (at == std::string::npos)
            return "";
        size_t start = at + name.size() + 3;
        size_t end = head.find("\r\n", start);
        std::string value = head.substr(start, end - start);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }

    static void Send(int fd, const std::string& text)
    {
        size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL keeps a client that has already closed from raising SIGPIPE in the test
            // process; any error just ends the send.
            ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }

    void Handle(int fd)
    {
        std::string data;
        if (!ReadUntil(fd, data, "\r\n\r\n"))
            return;
        size_t headEnd = data.find("\r\n\r\n");
        std::string head = data.substr(0, headEnd);
        // Bytes that ReadUntil read past the blank line are the start of the body.
        std::string body = data.substr(headEnd + 4);
        std::string method = head.substr(0, head.find(' '));
        size_t pathStart = method.size() + 1;
        std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        // Without a Content-Length header the empty string parses to 0, so no body is read.
        size_t length = strtoul(Header(head, "Content-Length").c_str(), nullptr, 10);
        // The interim reply goes out only while the body is incomplete, since a client that sent
        // Expect waits for it before sending the body.
        if (Header(head, "Expect") == "100-continue" && body.size() < length)
            Send(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        char buffer[4096];
        while (body.size() < length) {
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            body.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard<std::mutex> guard(mutex_);
            requests_.push_back(method + " " + path + " " + body);
        }
        Reply(fd, method, path, body);
    }

    void Reply(int fd, const std::string& method, const std::string& path, const std::string& body)
    {
        std::string status = "200 OK";
        std::string content;
        std::string extra;
        if (path == "/hello") {
            content = "hello";
        } else if (path.rfind("/slow/", 0) == 0) {
            // For "/slow/250/a" the slash searched from index 6 is at 9, so ms = atoi("250") = 250
            // and the body is "a". Without a second slash, substr takes the rest for the pause and
            // the body is empty.
            size_t slash = path.find('/', 6);
            int ms = atoi(path.substr(6, slash - 6).c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            content = slash == std::string::npos ? "" : path.substr(slash + 1);
        } else if (path == "/echo") {
            content = method + " " + body;
        } else if (path.rfind("/big/", 0) == 0) {
            // "/big/3" gives "xxx"; a count that does not parse gives 0 and an empty body.
            content.assign(strtoul(path.c_str() + 5, nullptr, 10), 'x');
        } else if (path == "/redirect") {
            status = "302 Found";
            extra = "Location: file:///etc/hostname\r\n";
        } else {
            status = "404 Not Found";
            content = "none";
        }
        // Each reply carries an exact Content-Length and Connection: close, matching Serve closing
        // the socket after one reply; the redirect's body is empty.
        Send(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(content.size()) +
                     "\r\nX-Test: yes\r\n" + extra + "Connection: close\r\n\r\n" + content);
    }

    int listen_ = -1;
    int port_ = 0;
    // Set by the destructor's thread and read by the server thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards requests_, which Handle appends to on the server thread and Requests copies on the
    // test thread.
    std::mutex mutex_;
    std::vector<std::string> requests_;
};
