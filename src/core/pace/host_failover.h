#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Which of the two download hosts (CDN1/PATH1, CDN2/PATH2) the next file of a task comes from.
// Files come from the first host until one keeps failing there; the files after it come from
// the second, and once kFirstAgainMilliseconds have passed the first is tried again (a host that
// was down for a minute should not cost the publisher's second host the rest of the run). Each
// switch is logged. Without a second host (none set, or the same host and path) every file
// comes from the first.
//
// Time is a steady clock in milliseconds handed in by the caller. Thread-safe: the transfers of
// a task share one.
class HostFailover {
public:
    static constexpr uint64_t kFirstAgainMilliseconds = 5 * 60 * 1000;
    enum Host : int { kFirst = 0, kSecond = 1 };

    // The hosts' names and download paths; an empty or "ERROR" second host is none.
    HostFailover(const char* firstHost, const char* firstPath, const char* secondHost,
                 const char* secondPath, uint64_t firstAgainMilliseconds = kFirstAgainMilliseconds);

    bool HasSecond() const { return hasSecond_; }
    const std::string& Name(Host host) const { return hosts_[host].name; }
    const std::string& Path(Host host) const { return hosts_[host].path; }

    // The host for a file that starts at `now`.
    Host HostFor(uint64_t now);
    // A file failed for good on `host` at `now` (its attempts ran out, it stalled, or what it
    // brought was not the file): the files that follow, and this one again, come from the other
    // host when there is one. Returns the host to try next (the same one without a second).
    Host Failed(Host host, uint64_t now);

private:
    struct Named {
        std::string name;
        std::string path;
    };
    Named hosts_[2];
    bool hasSecond_ = false;
    uint64_t firstAgain_;
    std::mutex lock_;
    bool onSecond_ = false;
    uint64_t secondSince_ = 0;
};
