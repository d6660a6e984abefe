// The Win32 transport against the Win32 test companion over
// "\\.\pipe\hushvane", under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hv_ipc/line_stream.h"
#include "hv_ipc/pipe_connection.h"
#include "win32_pipe_io.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Builds a path in the folder of the running program, independent of the working directory. The +
// 1 keeps the separator; without a separator npos + 1 wraps to 0 and the bare name is left.
std::wstring besideThisProgram(const wchar_t* name) {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring self(path, n);
  return self.substr(0, self.find_last_of(L"\\/") + 1) + name;
}

// The test companion as a child process with its standard input and output
// on pipes; its report lines are collected by a reader thread.
class PeerChild {
 public:
  // Makes both pipes, starts the child on their far ends, then starts the reader thread. If the
  // child does not start, there is no reader and waitReady runs into its time limit.
  PeerChild() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the folder name keeps test programs that run at the same time apart.
    _folder = std::wstring(temp) + L"hv_peer_" + std::to_wstring(GetCurrentProcessId());
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    // The child reads from the first pipe and writes to the second, so this side keeps the write
    // end of one and the read end of the other.
    CreatePipe(&childIn, &_in, &inherit, 0);
    CreatePipe(&_out, &childOut, &inherit, 0);
    // All four ends were created inheritable. Without this the child would also hold the write end
    // of its own input and would not see the end of it when _in is closed.
    SetHandleInformation(_in, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(_out, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + besideThisProgram(L"hv_test_peer.exe") + L"\" --status \"" + _folder +
                           L"\\.hv_ipc\\hv_status.json\" --marker \"" + _folder + L"\\hv_up.marker\" --out \"" +
                           _folder + L"\\out\"";
    PROCESS_INFORMATION info{};
    // Handle inheritance has to be on for the redirected input and output to reach the child.
    // CreateProcessW may write into the command line, hence the mutable buffer.
    _started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // The child has its own copies now. If childOut stayed open here, ReadFile would not fail
    // after the child's exit and the reader thread would never end.
    CloseHandle(childIn);
    CloseHandle(childOut);
    if (_started) {
      _process = info.hProcess;
      CloseHandle(info.hThread);
      _reader = std::thread([this] { readReports(); });
    }
  }
  // The order matters: ask the child to quit, close its input, wait up to 5 s or terminate it.
  // With the child gone its output ends, so the reader can be joined, and _out is closed once
  // nobody reads from it.
  ~PeerChild() {
    command(R"({"cmd":"quit"})");
    CloseHandle(_in);
    if (_process) {
      if (WaitForSingleObject(_process, 5000) != WAIT_OBJECT_0) TerminateProcess(_process, 1);
      CloseHandle(_process);
    }
    if (_reader.joinable()) _reader.join();
    CloseHandle(_out);
  }

  bool waitReady() { return waitFor([](const std::string& r) { return r.find("\"ready\"") != std::string::npos; }); }
  void command(const std::string& line) {
    const std::string bytes = line + "\n";
    DWORD written = 0;
    WriteFile(_in, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
  // Looks through all reports since the start, so one that came before the call counts too. The
  // match function runs with _mutex held and must not call back into this object.
  bool waitFor(const std::function<bool(const std::string&)>& match, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, limit, [&] {
      for (const std::string& report : _reports) {
        if (match(report)) return true;
      }
      return false;
    });
  }
  std::vector<std::string> reports() {
    std::lock_guard lock(_mutex);
    return _reports;
  }

 private:
  void readReports() {
    // A read may end in the middle of a line or bring several; the unfinished rest waits here for
    // the next read.
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(_out, buffer, sizeof(buffer), &n, nullptr) && n > 0) {
      pending.append(buffer, n);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // The child's standard output may be in text mode, which turns LF into CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::lock_guard lock(_mutex);
        _reports.push_back(std::move(line));
        _changed.notify_all();
      }
    }
  }

  std::wstring _folder;
  HANDLE _in = nullptr, _out = nullptr, _process = nullptr;
  bool _started = false;
  std::thread _reader;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<std::string> _reports;
};

// A client connection whose lines are collected.
struct ClientLines {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::optional<HvLineError> error;
  bool ended = false;
  // These sinks take no lock: the framer is fed and closed from the callbacks below, which already
  // hold the mutex. They capture this, so the object must stay in place and outlive the
  // connection; the tests declare it first for that reason.
  LinesFromBytes framer{{
      .line = [this](std::string line) { lines.push_back(std::move(line)); },
      .error = [this](HvLineError e) { error = e; },
      .done = [this] { ended = true; },
  }};
  PipeCallbacks callbacks() {
    return {.bytes =
                [this](std::string chunk) {
                  std::lock_guard lock(mutex);
                  framer.add(chunk);
                  changed.notify_all();
                },
            .end =
                [this] {
                  std::lock_guard lock(mutex);
                  framer.close();
                  changed.notify_all();
                }};
  }
  // The condition runs with the mutex held and can read the fields directly; locking again inside
  // it would deadlock.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, condition);
  }
};

// Waits for the companion's "connected" report before returning. Its commands act on the newest
// accepted connection, so a "send" given earlier might find none.
std::unique_ptr<PipeConnection> connectTo(PeerChild& peer, ClientLines& lines) {
  PipeOpenResult opened = openClientPipe(kHvPipeName);
  if (!opened.io) return nullptr;
  auto connection = std::make_unique<PipeConnection>(std::move(opened.io), lines.callbacks());
  peer.waitFor([](const std::string& r) { return r.find("\"connected\"") != std::string::npos; });
  return connection;
}

TEST(Win32PipeTransport, ConnectingWithoutAServerFailsAfterAboutTwoSeconds) {
  const auto started = Clock::now();
  const PipeOpenResult opened = openClientPipe(kHvPipeName);
  const auto waited = Clock::now() - started;
  EXPECT_EQ(opened.io, nullptr);
  EXPECT_EQ(opened.failure, "hv_ipc: cannot open pipe \\\\.\\pipe\\hushvane");
  // No companion runs here. The lower bound shows that the call does not give up at the first
  // failed attempt, the upper one that its waiting is bounded.
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 3500ms);
}

TEST(Win32PipeTransport, FramesLinesAcrossReadsAndEndsOnMalformedUtf8) {
  struct Case {
    const char* name;
    std::string send;  // the peer's "send" command without "cmd"
    std::vector<std::string> lines;
    bool malformed;
  };
  // In the third row CR and LF arrive in separate reads and must still count as one line end;
  // otherwise an empty line would stand between "a" and "b". The "b" has no line end and is
  // delivered when the pipe ends.
  const std::vector<Case> cases = {
      {"two objects in one read", R"("text":"{\"a\":1}\n{\"b\":2}\n")", {"{\"a\":1}", "{\"b\":2}"}, false},
      {"one object over three reads", R"("chunks":["{\"id\":1,","\"result\"",":{}}\n"],"gapMs":40)",
       {"{\"id\":1,\"result\":{}}"}, false},
      {"a CR LF b, b without terminator", R"("chunks":["a\r","\nb"],"gapMs":40)", {"a", "b"}, false},
      {"malformed UTF-8 after a line", R"("hex":"6f6b0ac3280a6e6578740a")", {"ok"}, true},
  };
  for (const Case& c : cases) {
    // Each case gets its own companion. At the end of the round the connection goes first, then
    // the lines, then the companion, in reverse order of declaration.
    PeerChild peer;
    ASSERT_TRUE(peer.waitReady()) << c.name;
    ClientLines lines;
    std::unique_ptr<PipeConnection> connection = connectTo(peer, lines);
    ASSERT_NE(connection, nullptr) << c.name;
    peer.command(R"({"cmd":"send",)" + c.send + "}");
    // The drop makes the companion close its end, which the client sees as the end. The malformed
    // case stops by its own error, so it needs none.
    if (!c.malformed) peer.command(R"({"cmd":"drop"})");
    ASSERT_TRUE(lines.waitFor([&] { return lines.ended || lines.error.has_value(); })) << c.name;
    std::lock_guard lock(lines.mutex);
    EXPECT_EQ(lines.lines, c.lines) << c.name;
    EXPECT_EQ(lines.error.has_value(), c.malformed) << c.name;
    EXPECT_EQ(lines.ended, !c.malformed) << c.name;
  }
}

TEST(Win32PipeTransport, CloseWithAReadPendingReturnsWithin400Ms) {
  PeerChild peer;
  ASSERT_TRUE(peer.waitReady());
  ClientLines lines;
  std::unique_ptr<PipeConnection> connection = connectTo(peer, lines);
  ASSERT_NE(connection, nullptr);
  std::this_thread::sleep_for(50ms);  // the reader's ReadFile is pending
  const auto started = Clock::now();
  EXPECT_TRUE(connection->closeAndWait());
  EXPECT_LT(Clock::now() - started, 400ms);
  EXPECT_TRUE(connection->handleClosed());
  EXPECT_FALSE(connection->close());
  connection->send(lineToBytes("dropped"));
  // Waiting for the disconnect first means that the companion has finished with this connection,
  // so the search for a "line" report covers everything the client got across.
  EXPECT_TRUE(peer.waitFor([](const std::string& r) { return r.find("\"disconnected\"") != std::string::npos; }));
  for (const std::string& report : peer.reports()) EXPECT_EQ(report.find("\"line\""), std::string::npos) << report;
}

TEST(Win32PipeTransport, HelloAndStatusRoundTrip) {
  PeerChild peer;
  ASSERT_TRUE(peer.waitReady());
  ClientLines lines;
  std::unique_ptr<PipeConnection> connection = connectTo(peer, lines);
  ASSERT_NE(connection, nullptr);
  connection->send(lineToBytes(
      R"({"id":1,"method":"hello","params":{"app":"pelorin_chat","name":"Pelorin","pairCode":"4711","caps":["outgoing_file","outgoing_result"],"pid":)" +
      std::to_string(GetCurrentProcessId()) + "}}"));
  connection->send(lineToBytes(R"({"id":2,"method":"status"})"));
  ASSERT_TRUE(lines.waitFor([&] { return lines.lines.size() == 2; }));
  {
    std::lock_guard lock(lines.mutex);
    // rfind with position 0 tests for a prefix. The launch path differs between machines, so only
    // the text before it and the program name are compared.
    EXPECT_EQ(lines.lines[0].rfind(R"({"id":1,"result":{"paired":true,"token":"tok-1","launchPath":")", 0), 0u) << lines.lines[0];
    EXPECT_NE(lines.lines[0].find("hv_test_peer.exe"), std::string::npos) << lines.lines[0];
    EXPECT_EQ(lines.lines[1], R"({"id":2,"result":{"identity":true}})");
  }
  EXPECT_TRUE(peer.waitFor([](const std::string& r) { return r.find(R"("pairCode":"4711")") != std::string::npos; }));
  EXPECT_TRUE(connection->closeAndWait());
}

}  // namespace
}  // namespace app
