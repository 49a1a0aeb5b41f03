// The lock that keeps a second launcher out: its descriptor, and who gets the lock in which order.
#include "src/helpers/system/instance_lock.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <windows.h>

#include <vector>

#include "src/core/base/handles_win32.h"

namespace {

inline void FreeLocal(PSECURITY_DESCRIPTOR memory) { LocalFree(memory); }
using LocalDescriptor = UniqueWin32<PSECURITY_DESCRIPTOR, &FreeLocal>;

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return IsWellKnownSid(sid, type) != FALSE; }

// Wine keeps no descriptor on the objects it makes, so the descriptor is judged as the lock
// builds it, from its SDDL form: whoever is not SYSTEM or an administrator gets no entry at all,
// and nothing from above may add one.
TEST(InstanceLockTest, TheDescriptorAdmitsOnlySystemAndAdministrators) {
    PSECURITY_DESCRIPTOR made = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        kInstanceSecurity, SDDL_REVISION_1, &made, nullptr));
    const LocalDescriptor descriptor(made);

    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(made, &owner, &ownerDefaulted));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(IsWellKnown(owner, WinBuiltinAdministratorsSid));

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(made, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "inherited entries would be taken in";

    BOOL present = FALSE;
    BOOL daclDefaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(made, &present, &dacl, &daclDefaulted));
    ASSERT_TRUE(present);
    ASSERT_NE(dacl, nullptr) << "a null list would admit everyone";
    ASSERT_EQ(dacl->AceCount, 2);

    const WELL_KNOWN_SID_TYPE admitted[] = {WinLocalSystemSid, WinBuiltinAdministratorsSid};
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        SCOPED_TRACE(index);
        void* entry = nullptr;
        ASSERT_TRUE(GetAce(dacl, index, &entry));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(allowed->Header.AceFlags, 0) << "nothing passed on to children";
        EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(GENERIC_ALL));
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        EXPECT_TRUE(IsWellKnown(sid, admitted[index]));
    }
}

// Within one process the system answers a second creation of the same mutex as it answers another
// launcher's, so the order of claims shows here what it means between launchers.
TEST(InstanceLockTest, OnlyOneHolderUntilItReleases) {
    InstanceLock first;
    const InstanceClaim claimed = first.Claim();
    ASSERT_TRUE(claimed == InstanceClaim::kOwnNamespace || claimed == InstanceClaim::kOwnFallback);
    EXPECT_EQ(first.InFallback(), claimed == InstanceClaim::kOwnFallback);

    InstanceLock second;
    EXPECT_EQ(second.Claim(), InstanceClaim::kTaken);
    EXPECT_FALSE(second.InFallback());

    first.Release();
    InstanceLock third;
    EXPECT_EQ(third.Claim(), claimed);
}

// The name older launchers used is open to anyone: a program of the player that makes it first,
// without any descriptor, must not keep the launcher out.
TEST(InstanceLockTest, AMutexOfTheOldNameDoesNotKeepItOut) {
    const UniqueHandle squatter(CreateMutexA(nullptr, TRUE, "Global\\Ostrelle.Vantorel.Launcher"));
    ASSERT_TRUE(squatter);
    InstanceLock lock;
    const InstanceClaim claimed = lock.Claim();
    EXPECT_TRUE(claimed == InstanceClaim::kOwnNamespace || claimed == InstanceClaim::kOwnFallback);
}

}  // namespace
