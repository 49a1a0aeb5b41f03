#pragma once

#include <windows.h>

#include <io.h>

#include <cstdint>
#include <type_traits>
#include <utility>

// The one family of owning wrappers for the system handles of the launcher, the patcher and the
// core's Windows platform files: each releases its handle exactly once, on every way out of a
// scope. A member names the handle type, the call that gives it back and the value that means
// "no handle" (null for most, -1 for files and folder searches, whose creators answer
// INVALID_HANDLE_VALUE, and for the C runtime's searches).
template <typename Handle, auto Release, LONG_PTR kInvalid = 0>
class UniqueWin32 {
public:
    UniqueWin32() = default;
    explicit UniqueWin32(Handle handle) : handle_(handle) {}
    ~UniqueWin32() { Reset(); }
    UniqueWin32(UniqueWin32&& other) noexcept : handle_(std::exchange(other.handle_, Invalid())) {}
    UniqueWin32& operator=(UniqueWin32&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.handle_, Invalid()));
        return *this;
    }
    UniqueWin32(const UniqueWin32&) = delete;
    UniqueWin32& operator=(const UniqueWin32&) = delete;

    static Handle Invalid() {
        if constexpr (std::is_pointer_v<Handle>) {
            return reinterpret_cast<Handle>(kInvalid);
        } else {
            return static_cast<Handle>(kInvalid);
        }
    }

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != Invalid(); }

    void Reset(Handle handle = Invalid()) {
        if (handle_ != Invalid()) Release(handle_);
        handle_ = handle;
    }

private:
    Handle handle_ = Invalid();
};

// Kernel objects that are "no handle" when null: mutexes, threads, events, file mappings.
using UniqueHandle = UniqueWin32<HANDLE, &CloseHandle>;
// An open file from CreateFileA.
using UniqueFile = UniqueWin32<HANDLE, &CloseHandle, -1>;
// A FindFirstFileA search; FolderSearch below walks one.
using UniqueFind = UniqueWin32<HANDLE, &FindClose, -1>;
// An open registry key.
using RegistryKey = UniqueWin32<HKEY, &RegCloseKey>;
// A menu built for one showing (the window's download menu).
using UniqueMenu = UniqueWin32<HMENU, &DestroyMenu>;
// A search of the C runtime (_findfirst64), which the rez archives' portable walk uses.
using UniqueRuntimeFind = UniqueWin32<intptr_t, &_findclose, -1>;

// The launcher and the patcher are 32-bit programs: on 64-bit Windows their
// HKEY_LOCAL_MACHINE\Software keys live in the 32-bit view, where the game and its installer look
// too. The x86_64 build asks for that view explicitly so that both builds meet the same keys;
// 32-bit Windows ignores the flag. Every key either program opens carries it.
constexpr REGSAM kRegistryView = KEY_WOW64_32KEY;

// Opens `subKey` below `root` in that view, creating it when it is missing, with `access`. An
// empty key when it can be neither opened nor created.
inline RegistryKey OpenViewKey(HKEY root, const char* subKey, REGSAM access) {
    HKEY opened = nullptr;
    if (RegCreateKeyExA(root, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access | kRegistryView,
                        nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return RegistryKey();
    return RegistryKey(opened);
}

// A window's DC, borrowed with GetDC and given back to the same window.
class WindowDc {
public:
    explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_ != nullptr) ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// The step of a folder search. Tests put a failing one in place to play the system's failures;
// nothing else changes it.
using FindNextStep = BOOL(WINAPI*)(HANDLE search, LPWIN32_FIND_DATAA entry);
inline FindNextStep gFindNextFile = &FindNextFileA;

// A folder search: the first entry on construction, the others from Next.
//
// FindNextFileA fails with ERROR_MORE_DATA when an entry's name does not fit the ANSI record (a
// long Unicode name in a double-byte code page). The record then holds no usable name: at best the
// entry before, at worst a cut name, which is another file's. The search has moved past that
// entry all the same, so Next passes over it and goes on to the next one; any other failure
// (ERROR_NO_MORE_FILES among them) ends the search.
class FolderSearch {
public:
    FolderSearch(const char* pattern, WIN32_FIND_DATAA& entry)
        : handle_(FindFirstFileA(pattern, &entry)) {}

    bool Found() const { return static_cast<bool>(handle_); }
    bool Next(WIN32_FIND_DATAA& entry) {
        if (!handle_) return false;
        while (!gFindNextFile(handle_.Get(), &entry)) {
            if (GetLastError() != ERROR_MORE_DATA) return false;
        }
        return true;
    }
    void Close() { handle_.Reset(); }

private:
    UniqueFind handle_;
};
