#include "src/helpers/system/instance_lock.h"

#include <sddl.h>

#include <utility>

namespace {

// Fixed for every run and every build, so that any two launchers on the machine meet here. The
// fallback's name differs from the namespace's and from the one older launchers used, which any
// program could make first.
constexpr wchar_t kBoundaryName[] = L"Ostrelle.Vantorel";
constexpr wchar_t kNamespaceAlias[] = L"Ostrelle.Vantorel";
constexpr wchar_t kNamespacedMutex[] = L"Ostrelle.Vantorel\\Launcher";
constexpr wchar_t kFallbackMutex[] = L"Global\\Ostrelle.Vantorel.Launcher.Elevated";

// A descriptor made from SDDL, given back with LocalFree.
inline void FreeDescriptor(PSECURITY_DESCRIPTOR descriptor) { LocalFree(descriptor); }
using UniqueDescriptor = UniqueWin32<PSECURITY_DESCRIPTOR, &FreeDescriptor>;

UniqueDescriptor MakeDescriptor() {
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kInstanceSecurity, SDDL_REVISION_1,
                                                              &made, nullptr))
        return UniqueDescriptor();
    return UniqueDescriptor(made);
}

// The boundary that only a token holding the Administrators group can cross. Empty, with the
// system's error in `error`, when the system cannot make one.
UniqueBoundary MakeBoundary(DWORD& error) {
    SetLastError(ERROR_NOT_SUPPORTED);  // Wine's stub answers no descriptor and sets no error
    HANDLE made = CreateBoundaryDescriptorW(kBoundaryName, 0);
    if (made == nullptr) {
        error = GetLastError();
        return UniqueBoundary();
    }
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    // Adding may move the descriptor: what the call leaves in `made` is the one to free.
    const bool added =
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
        AddSIDToBoundaryDescriptor(&made, administrators);
    if (!added) error = GetLastError();
    UniqueBoundary boundary(made);
    return added ? std::move(boundary) : UniqueBoundary();
}

}  // namespace

const wchar_t kInstanceSecurity[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";

InstanceClaim InstanceLock::Claim() {
    const UniqueDescriptor descriptor = MakeDescriptor();
    if (!descriptor) return InstanceClaim::kFailed;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor.Get(), FALSE};

    const UniqueBoundary boundary = MakeBoundary(namespaceError_);
    if (boundary) {
        space_.Reset(CreatePrivateNamespaceW(&attributes, boundary.Get(), kNamespaceAlias));
        // Another launcher made it first: its namespace is the meeting place.
        if (!space_ && GetLastError() == ERROR_ALREADY_EXISTS)
            space_.Reset(OpenPrivateNamespaceW(boundary.Get(), kNamespaceAlias));
        if (!space_) namespaceError_ = GetLastError();
    }
    const bool inNamespace = static_cast<bool>(space_);
    mutex_.Reset(CreateMutexW(&attributes, TRUE, inNamespace ? kNamespacedMutex : kFallbackMutex));
    const DWORD created = GetLastError();
    if (!mutex_) return InstanceClaim::kFailed;
    if (created == ERROR_ALREADY_EXISTS) {
        Release();
        return InstanceClaim::kTaken;
    }
    inFallback_ = !inNamespace;
    return inNamespace ? InstanceClaim::kOwnNamespace : InstanceClaim::kOwnFallback;
}

void InstanceLock::Release() {
    mutex_.Reset();
    space_.Reset();
}
