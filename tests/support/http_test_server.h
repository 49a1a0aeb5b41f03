#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

// A real HTTP/1.0 server on 127.0.0.N:80 for the download tests: http_test_server.py, started as
// a host program (Wine runs Linux programs by their path). It serves the folder Root() with an
// ETag and a Last-Modified date and honours "Range: bytes=N-" with If-Range as nginx does, and
// answers the paths named in `rules` as scripted there ("404", "410", "500", "503", "nolength",
// "length:N" (announces N bytes), "endless:N" (announces N, sends without end),
// "redirect:S:URL", "cut:K", "cutfirst:N:K", "slow:B:MS" (slow:1:MS a trickle), "norange",
// "ignoreifrange", "badtotal", "total:N" (a range answer's total), "noetag"; several joined by
// ","; see http_test_server.py). A connection is kept for the next request when the request asks for it and the answer
// has a length, as nginx does. WinINet always connects to port 80, so every test takes its own
// address. The server ends by itself when this object goes, or after two minutes at the latest.
class HttpTestServer {
public:
    struct Rule {
        std::string path;  // request target, "/vt/launcher.gli"
        std::string behaviour;
    };

    explicit HttpTestServer(const std::string& address, const std::vector<Rule>& rules = {});
    virtual ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Whether it listens (waited for up to ten seconds by the constructor).
    bool Ready() const { return ready_; }
    const std::string& Host() const { return address_; }

    // Puts `bytes` where the server answers "GET /<remotePath>".
    virtual void Publish(const std::string& remotePath, const std::string& bytes) const;
    // Puts a file of `size` zero bytes there without writing them (a sparse file), for answers
    // that announce a large package and are cut short.
    void PublishSparse(const std::string& remotePath, uint64_t size) const;

    // Every request seen so far: the request line, a tab, the User-Agent header, and
    // "\tRange: ..." and "\tIf-Range: ..." when the request carried them.
    std::vector<std::string> Requests() const;
    // Every request seen so far, whole: the request line, then "\t<Name>: <value>" for each
    // header in the order it was sent.
    std::vector<std::string> RequestHeaders() const;

    // What is published at `remotePath` (empty when nothing is), and whether anything is.
    std::string Published(const std::string& remotePath) const;
    bool IsPublished(const std::string& remotePath) const;

    // How the requests so far used connections.
    struct Connections {
        int requests = 0;
        int connections = 0;  // connections that carried them
        int mostAtOnce = 0;   // most requests being answered at the same time
    };
    Connections ConnectionUse() const;

    // The answers that have ended (sent whole, or left by the client), in order: the request
    // target and how many body bytes went out.
    struct SentAnswer {
        std::string path;
        uint64_t bytes = 0;
    };
    std::vector<SentAnswer> SentAnswers() const;
    // Waits up to `milliseconds` until at least `count` answers have ended; whether they did.
    bool AwaitSentAnswers(size_t count, uint32_t milliseconds) const;

private:
    std::string address_;
    ScratchFolder folder_;
    std::filesystem::path root_;
    bool ready_ = false;
};
