/*
 * Routes the player's questions to the one live ScriptedAnswers through a file-level pointer. The
 * constructor claims that pointer and installs the static Answer as the answerer, and the
 * destructor removes both. Answer records each question and pops the next scripted answer under
 * the same lock that Asked and Unanswered take.
 */
#include "tests/support/scripted_answers.h"

#include <cstdlib>

#include "src/messages/player_question.h"

namespace {

ScriptedAnswers* current = nullptr;

}  // namespace

ScriptedAnswers::ScriptedAnswers(std::vector<int> answers, int whenUnscripted)
    : answers_(answers.begin(), answers.end()), whenUnscripted_(whenUnscripted) {
    if (current != nullptr) std::abort();  // two scripts would answer each other's questions
    current = this;
    SetPlayerAnswerer(&ScriptedAnswers::Answer);
}

ScriptedAnswers::~ScriptedAnswers() {
    SetPlayerAnswerer(nullptr);
    current = nullptr;
}

int ScriptedAnswers::Answer(HWND owner, const wchar_t* text, const wchar_t* caption,
                            UINT style) {
    // A static callback gets no object argument, so it reaches the script only through current.
    ScriptedAnswers& self = *current;
    std::lock_guard<std::mutex> hold(self.lock_);
    // Null texts are recorded as empty strings.
    self.asked_.push_back(
        {owner, text != nullptr ? text : L"", caption != nullptr ? caption : L"", style});
    if (self.answers_.empty()) return self.whenUnscripted_;
    const int answer = self.answers_.front();
    self.answers_.pop_front();
    return answer;
}

std::vector<ScriptedAnswers::Question> ScriptedAnswers::Asked() const {
    std::lock_guard<std::mutex> hold(lock_);
    return asked_;
}

size_t ScriptedAnswers::Unanswered() const {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_.size();
}
