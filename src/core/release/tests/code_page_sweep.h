#pragma once
// Every character of the ANSI code page against every other: the core's table and the system's
// comparison of their UTF-16 form must take exactly the same ones as one name. Windows only.
#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "src/core/text/code_page.h"

struct SweptCharacter {
    std::string bytes;
    std::wstring wide;
};

// Every character the code page converts without error: single bytes other than lead bytes and
// the terminator, and every lead byte with every possible second byte.
inline std::vector<SweptCharacter> EveryCharacter(const CodePageTable& table) {
    std::vector<SweptCharacter> characters;
    const auto add = [&](std::string bytes) {
        wchar_t wide[4] = {};
        const int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(),
                                               static_cast<int>(bytes.size()), wide, 4);
        if (length > 0) characters.push_back({bytes, std::wstring(wide, length)});
    };
    for (int first = 1; first < 256; ++first) {
        if (table.lead[first] == 0) {
            add(std::string(1, static_cast<char>(first)));
            continue;
        }
        for (int second = 0x40; second < 256; ++second) {
            if (second != 0x7F) add({static_cast<char>(first), static_cast<char>(second)});
        }
    }
    return characters;
}

// The core's key of a character: equal keys are one name to the core.
inline unsigned CoreKey(const std::string& bytes, const CodePageTable& table) {
    if (bytes.size() == 2) return 0x10000 | FoldedDoubleByte(bytes.data(), table);
    return table.fold[static_cast<unsigned char>(bytes[0])];
}

inline std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

inline int SystemOrder(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE);
}

// The characters on which the two disagree, as text for the failure message ("" when none).
// The system's comparison orders the characters (ordinal after upper-casing), so its classes of
// equal characters are runs of the sorted list: each run must be one core key, and no key may
// stand for two runs. That is the whole sweep of all pairs at the cost of a sort.
inline std::string Disagreements(const std::vector<SweptCharacter>& characters,
                                 const CodePageTable& table) {
    std::vector<size_t> order(characters.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return SystemOrder(characters[a].wide, characters[b].wide) == CSTR_LESS_THAN;
    });
    std::string found;
    const auto note = [&](const char* what, const std::string& a, const std::string& b) {
        found += std::string(what) + ": " + Hex(a) + " " + Hex(b) + "\n";
    };
    std::map<unsigned, size_t> runOfKey;  // key -> the first character of the run it stands for
    size_t runStart = 0;
    for (size_t at = 0; at < order.size(); ++at) {
        const SweptCharacter& here = characters[order[at]];
        if (at > 0 && SystemOrder(characters[order[at - 1]].wide, here.wide) != CSTR_EQUAL)
            runStart = at;
        const SweptCharacter& first = characters[order[runStart]];
        const unsigned key = CoreKey(here.bytes, table);
        if (key != CoreKey(first.bytes, table))
            note("the system takes as one", first.bytes, here.bytes);
        const auto [seen, added] = runOfKey.emplace(key, runStart);
        if (!added && seen->second != runStart)
            note("the core takes as one", characters[order[seen->second]].bytes, here.bytes);
    }
    return found;
}
