#pragma once

#include <windows.h>

#include "src/core/base/handles_win32.h"

// One launcher per machine. Every launcher meets at a mutex; the first one to own it runs, any
// later start ends at once. The launcher runs elevated and the player's programs do not, so the
// mutex must lie where only administrators can put anything: a private namespace whose boundary
// holds the Administrators group, made with a descriptor that gives only SYSTEM and
// Administrators any access. Then no unprivileged program can make the mutex first and keep every
// launcher out, nor hold it open.
//
// Where the system cannot make private namespaces (Wine: CreateBoundaryDescriptorW answers no
// descriptor, and AddSIDToBoundaryDescriptor and CreatePrivateNamespaceW are stubs that abort the
// process), the launchers meet at a global mutex of their own instead, made with the same
// descriptor. That still keeps a second launcher out, and no unprivileged program can open the
// mutex once a launcher made it; but, as any global name, it could be made first. Wine enforces
// no descriptor anyway: every program there runs as the same user.

// How a start came out of the meeting.
enum class InstanceClaim {
    kOwnNamespace,  // this launcher holds the mutex in the private namespace
    kOwnFallback,   // this launcher holds the global fallback mutex; no private namespaces here
    kTaken,         // another launcher holds it: this one must end at once
    kFailed,        // the mutex could be neither made nor opened
};

// The private namespace, given back with ClosePrivateNamespace on every way out.
inline void CloseNamespace(HANDLE space) { ClosePrivateNamespace(space, 0); }
using UniqueNamespace = UniqueWin32<HANDLE, &CloseNamespace>;

// A boundary descriptor from CreateBoundaryDescriptorW.
using UniqueBoundary = UniqueWin32<HANDLE, &DeleteBoundaryDescriptor>;

// The held mutex and the namespace it lives in; both go when the run ends.
class InstanceLock {
public:
    InstanceClaim Claim();
    void Release();
    // Whether the held mutex is the fallback, and the system's error that sent the claim there.
    bool InFallback() const { return inFallback_; }
    DWORD NamespaceError() const { return namespaceError_; }

private:
    UniqueNamespace space_;
    UniqueHandle mutex_;
    bool inFallback_ = false;
    DWORD namespaceError_ = 0;
};

// The descriptor of the namespace and the mutex, in SDDL: owned by Administrators, full access
// for SYSTEM and Administrators, nobody else, nothing inherited.
extern const wchar_t kInstanceSecurity[];
