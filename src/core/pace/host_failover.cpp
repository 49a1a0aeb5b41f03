/*
 * Chooses between two download hosts for a task's files. HostFor returns the first host unless a
 * failure of the first has moved files to the second, and returns to the first once firstAgain_
 * milliseconds have passed since that move. Failed records a failure and names the host to try
 * next. onSecond_ and secondSince_ are shared under lock_, while hasSecond_ is fixed by the
 * constructor.
 */
#include "src/core/pace/host_failover.h"

#include <cstring>

#include "src/core/codes/launcher_names.h"
#include "src/core/log/launcher_log.h"

namespace {

// A host counts only if it is non-null, non-empty and not the launcher's missing-setting marker.
bool Usable(const char* host) {
    return host != nullptr && host[0] != '\0' && std::strcmp(host, names::kMissingSetting) != 0;
}

}  // namespace

HostFailover::HostFailover(const char* firstHost, const char* firstPath, const char* secondHost,
                           const char* secondPath, uint64_t firstAgainMilliseconds)
    : firstAgain_(firstAgainMilliseconds) {
    // Null arguments become empty strings, so Name and Path always have a string to return.
    hosts_[kFirst] = {firstHost ? firstHost : "", firstPath ? firstPath : ""};
    hosts_[kSecond] = {secondHost ? secondHost : "", secondPath ? secondPath : ""};
    // A second host is used only if it is set, has a path, and differs from the first in host or
    // path; otherwise Failed keeps returning the host it was given.
    hasSecond_ = Usable(secondHost) && secondPath != nullptr &&
                 (hosts_[kSecond].name != hosts_[kFirst].name ||
                  hosts_[kSecond].path != hosts_[kFirst].path);
}

HostFailover::Host HostFailover::HostFor(uint64_t now) {
    const std::lock_guard hold(lock_);
    // For example, after a switch at 1000 with 60000 set, files come from the first host again
    // from 61000 on.
    if (onSecond_ && now - secondSince_ >= firstAgain_) {
        onSecond_ = false;
        WriteLog("[HTTP] Host >> %s again", hosts_[kFirst].name.c_str());
    }
    return onSecond_ ? kSecond : kFirst;
}

HostFailover::Host HostFailover::Failed(Host host, uint64_t now) {
    // This check needs no lock, since hasSecond_ never changes after construction.
    if (!hasSecond_) return host;
    const std::lock_guard hold(lock_);
    const Host other = host == kFirst ? kSecond : kFirst;
    WriteLog("[HTTP] Host >> %s failed: %s", hosts_[host].name.c_str(),
             hosts_[other].name.c_str());
    // Only a failure of the first host moves the files that follow; one of the second host
    // sends this file back to the first without changing that.
    if (host == kFirst && !onSecond_) {
        onSecond_ = true;
        // The time is set only on the switch, so later failures of the first host do not postpone
        // its return.
        secondSince_ = now;
    }
    return other;
}
