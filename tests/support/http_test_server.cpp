/*
 * Runs the Python test server as a host program and talks to it only through files in its scratch
 * folder. The constructor passes their Unix names on the command line and waits for the server to
 * create the ready file. The destructor writes the stop file and waits for the ready file to
 * disappear. Published content lives under root_, addressed by the launcher's ANSI-code-page path,
 * and the query methods reread the server's logs on each call, so they see only what has been
 * written so far.
 */
#include "tests/support/http_test_server.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Ten seconds for the server to come up; three for it to go once the stop file appears.
constexpr DWORD kReadyWait = 10000;
constexpr DWORD kStopWait = 3000;
constexpr char kPython[] = "/usr/bin/python3";

// Polls `done` on `file` every 20 ms until it holds or the deadline passes, and returns whether it
// held.
bool WaitFor(DWORD milliseconds, bool (*done)(const fs::path&), const fs::path& file) {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    while (!done(file)) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
    }
    return true;
}

bool Exists(const fs::path& file) {
    // An error while checking counts as absent instead of throwing.
    std::error_code ignored;
    return fs::exists(file, ignored);
}

bool Gone(const fs::path& file) { return !Exists(file); }

}  // namespace

HttpTestServer::HttpTestServer(const std::string& address, const std::vector<Rule>& rules)
    : address_(address), root_(folder_.Path() / "root") {
    fs::create_directories(root_);
    std::string command =
        std::string(kPython) + " " VEX_SOURCE_DIR "/tests/support/http_test_server.py";
    command += " --address " + address;
    command += " --root \"" + UnixNameOf(root_) + "\"";
    command += " --log \"" + UnixNameOf(folder_ / "requests.log") + "\"";
    command += " --connections \"" + UnixNameOf(folder_ / "connections.log") + "\"";
    command += " --sent \"" + UnixNameOf(folder_ / "sent.log") + "\"";
    command += " --headers \"" + UnixNameOf(folder_ / "headers.log") + "\"";
    command += " --ready \"" + UnixNameOf(folder_ / "ready") + "\"";
    command += " --stop \"" + UnixNameOf(folder_ / "stop") + "\"";
    for (const Rule& rule : rules)
        command += " --rule \"" + rule.path + "=" + rule.behaviour + "\"";

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Wine hands a Linux program no process handle worth keeping: the server is told to stop
    // through its stop file instead.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return;
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    // If the ready file never appears, ready_ stays false and the destructor does not wait for it
    // to go.
    ready_ = WaitFor(kReadyWait, &Exists, folder_ / "ready");
}

HttpTestServer::~HttpTestServer() {
    // The stop file is written even when the server never became ready, or when the start itself
    // failed.
    std::ofstream(folder_ / "stop").put('\n');
    if (ready_) WaitFor(kStopWait, &Gone, folder_ / "ready");
}

namespace {

// A remote path in the ANSI code page, as the launcher composes it (a Japanese name in code page
// 932 on a Japanese system).
fs::path AnsiPath(const std::string& text) {
    // Two passes: the first measures the wide length and the second fills it; make_preferred then
    // turns "vt/a.gli" into "vt\a.gli".
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return fs::path(wide).make_preferred();
}

}  // namespace

void HttpTestServer::Publish(const std::string& remotePath, const std::string& bytes) const {
    const fs::path file = root_ / AnsiPath(remotePath);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void HttpTestServer::PublishSparse(const std::string& remotePath, uint64_t size) const {
    // Writing an empty file first creates the parent folders; resizing then extends it to `size`
    // without writing the bytes.
    Publish(remotePath, "");
    fs::resize_file(root_ / AnsiPath(remotePath), size);
}

std::vector<std::string> HttpTestServer::Requests() const {
    std::ifstream log(folder_ / "requests.log", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> HttpTestServer::RequestHeaders() const {
    std::ifstream log(folder_ / "headers.log", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

std::string HttpTestServer::Published(const std::string& remotePath) const {
    std::ifstream file(root_ / AnsiPath(remotePath), std::ios::binary);
    // A missing file gives an empty string, the same as an empty published file; IsPublished tells
    // the two apart.
    if (!file) return {};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

bool HttpTestServer::IsPublished(const std::string& remotePath) const {
    std::error_code ignored;
    return fs::is_regular_file(root_ / AnsiPath(remotePath), ignored);
}

HttpTestServer::Connections HttpTestServer::ConnectionUse() const {
    std::ifstream log(folder_ / "connections.log");
    Connections use;
    std::set<int> seen;
    // Each entry is a connection number and the count of requests in progress. Example: "1 1", "1
    // 1", "2 2" give 3 requests, 2 connections and mostAtOnce 2.
    for (int connection = 0, atOnce = 0; log >> connection >> atOnce;) {
        ++use.requests;
        seen.insert(connection);
        use.mostAtOnce = std::max(use.mostAtOnce, atOnce);
    }
    use.connections = static_cast<int>(seen.size());
    return use;
}

std::vector<HttpTestServer::SentAnswer> HttpTestServer::SentAnswers() const {
    std::ifstream log(folder_ / "sent.log", std::ios::binary);
    std::vector<SentAnswer> answers;
    // A line the server is still writing has no end yet: it is left for the next look.
    for (std::string line; std::getline(log, line) && !log.eof();) {
        const size_t tab = line.find('\t');
        // A line without a tab is skipped; the text after the tab must parse as a number, or
        // stoull throws.
        if (tab == std::string::npos) continue;
        answers.push_back({line.substr(0, tab), std::stoull(line.substr(tab + 1))});
    }
    return answers;
}

bool HttpTestServer::AwaitSentAnswers(size_t count, uint32_t milliseconds) const {
    const ULONGLONG deadline = GetTickCount64() + milliseconds;
    // Rereads the whole log on each 20 ms poll, so only answers whose lines have ended are
    // counted.
    while (SentAnswers().size() < count) {
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
    }
    return true;
}
