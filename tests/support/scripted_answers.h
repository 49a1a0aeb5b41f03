#pragma once

#include <windows.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Answers the player's questions (AskPlayer) in a test, from a script, and records what was
// asked, as the UTF-16 texts the player would read (compare with the catalogue's WideText). Installed for its lifetime; only one at a time. Questions come from task threads, so
// everything here is locked.
class ScriptedAnswers {
public:
    struct Question {
        HWND owner;
        std::wstring text;
        std::wstring caption;
        UINT style;
    };

    // `answers` are given out in order (IDYES, IDNO, ...). A question beyond the script gets
    // `whenUnscripted` and is still recorded, so a test sees that it was asked.
    explicit ScriptedAnswers(std::vector<int> answers = {}, int whenUnscripted = IDNO);
    ~ScriptedAnswers();
    ScriptedAnswers(const ScriptedAnswers&) = delete;
    ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

    std::vector<Question> Asked() const;
    size_t Unanswered() const;  // scripted answers not given out yet

private:
    static int Answer(HWND owner, const wchar_t* text, const wchar_t* caption, UINT style);

    mutable std::mutex lock_;
    std::deque<int> answers_;
    int whenUnscripted_;
    std::vector<Question> asked_;
};
