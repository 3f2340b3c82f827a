// A caller of the test's own on a listening line (nullmodem port:N): a TCP
// client on 127.0.0.1 that collects what it receives.
#pragma once

#include <string>
#include <string_view>

// A TCP port on 127.0.0.1 that is free right now.
int FreeTcpPort();

class TcpCaller {
public:
    // Connects, retrying for up to `seconds` while the door is not yet
    // listening; connected() tells whether it worked.
    explicit TcpCaller(int port, double seconds = 5);
    ~TcpCaller();
    TcpCaller(const TcpCaller&) = delete;
    TcpCaller& operator=(const TcpCaller&) = delete;

    bool connected() const { return fd_ >= 0; }
    void Send(std::string_view bytes);
    // Reads for up to seconds; true as soon as needle is in received.
    bool WaitFor(std::string_view needle, double seconds = 5);
    // Reads for up to seconds; true when the other end closed or shut the
    // connection down (end of file or reset).
    bool WaitForEnd(double seconds = 5);
    void Read(double seconds);  // reads whatever comes in that time
    void Close();

    std::string received;
    bool ended = false;

private:
    int fd_ = -1;
};
