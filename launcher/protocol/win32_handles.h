#pragma once

#include <windows.h>

#include <utility>

// Owning wrappers for the Win32 handles the shell keeps: each releases its handle exactly once,
// on every way out of a scope.
template <typename Handle, Handle Invalid, auto Release>
class UniqueWin32 {
public:
    UniqueWin32() = default;
    explicit UniqueWin32(Handle handle) : handle_(handle) {}
    ~UniqueWin32() { Reset(); }
    UniqueWin32(UniqueWin32&& other) noexcept : handle_(std::exchange(other.handle_, Invalid)) {}
    UniqueWin32& operator=(UniqueWin32&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, Invalid));
        return *this;
    }
    UniqueWin32(const UniqueWin32&) = delete;
    UniqueWin32& operator=(const UniqueWin32&) = delete;

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Invalid; }

    void Reset(Handle handle = Invalid) {
        if (handle_ != Invalid) Release(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Invalid;
};

// Kernel objects that are "no handle" when null: mutexes, threads, events.
using UniqueHandle = UniqueWin32<HANDLE, nullptr, &CloseHandle>;
class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() { Reset(); }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY Get() const { return key_; }
    // For Reg*KeyEx calls that hand the key out through a pointer.
    HKEY* Receive() {
        Reset();
        return &key_;
    }
    void Reset() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
    }

private:
    HKEY key_ = nullptr;
};

// The launcher is a 32-bit program: on 64-bit Windows its HKEY_LOCAL_MACHINE\Software keys live
// in the 32-bit view, where the game and its installer look too. The x86_64 build asks for that
// view explicitly so that both builds meet the same keys; 32-bit Windows ignores the flag.
constexpr REGSAM kRegistryView = KEY_WOW64_32KEY;
