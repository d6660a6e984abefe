// A stand-in for the companion app, for tests: it serves the pipe, speaks
// the line protocol and keeps the points the application relies on (issued
// and revoked tokens, pairing approved or declined, lock and profile, a
// reversible toy envelope for texts and ".hvf" containers for files, the
// status file and the start marker, events on command). It is no
// cryptography. Driven by JSON commands on its standard input; reports what
// it receives as JSON lines on its standard output.
//
//   hv_test_peer --pipe ADDRESS --status FILE --marker FILE --out FOLDER
//                [--no-profile] [--locked] [--decline] [--bad-token-error] [--decline-error]
//                [--launch-path PATH] [--avatar-file FILE] [--issued TOKEN]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hv_ipc/endpoint.h"
#include "hv_ipc/line_stream.h"
#include "hv_ipc/pipe_connection.h"
#include "peer_listener.h"

namespace app {
namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// encrypt puts these two lines around the body and decrypt searches for them, so both must use the
// same texts.
constexpr const char* kArmorBegin = "-----BEGIN SECRET MESSAGE V1-----";
constexpr const char* kArmorEnd = "-----END SECRET MESSAGE V1-----";

std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Going through unsigned char keeps the shift from giving a negative index for bytes above 127:
  // 0xC3 gives 12 and 3, so "c3".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// Gives none for an odd length or a character that is no hex digit; an empty text gives empty
// bytes. For example "4a" is 4 * 16 + 10 = 74.
std::optional<std::string> fromHex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// Paths on the wire are UTF-8 on every platform.
fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string utf8Of(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// None means that the file could not be opened; an empty file gives an empty string.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(pathOf(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool writeFile(const fs::path& path, const std::string& bytes) {
  // An error here is not reported by itself: without the folder the file cannot be opened and the
  // result is false.
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return bool(out);
}

long long nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Packs three bytes into 24 bits and cuts them into four 6-bit digits. Missing bytes count as zero
// and their digits become '='. A single "A" is 65 << 16, whose top two digits are both 16, so the
// result is "QQ==".
std::string toBase64(const std::string& bytes) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned a = static_cast<unsigned char>(bytes[i]);
    const unsigned b = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    const unsigned c = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
    const unsigned n = (a << 16) | (b << 8) | c;
    out.push_back(digits[(n >> 18) & 63]);
    out.push_back(digits[(n >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? digits[n & 63] : '=');
  }
  return out;
}

struct Options {
  std::string pipe, statusFile, marker, outDir;
  // The launch path and the avatar file sent with hello (own program, none by default).
  std::string launchPath, avatarFile;
  // Tokens issued before this start (a companion started again keeps its pairings).
  std::vector<std::string> issued;
  bool profile = true, locked = false, approve = true, badTokenError = false, declineError = false;
};

struct Profile {
  std::string address = "hv-peer-1", name = "Test Peer", checkDigits = "1234 5678";
};

class Peer;

// Owned through shared pointers, while the callbacks inside pipe and lines hold weak ones; a
// shared pointer there would keep the connection alive through itself.
struct Connection {
  int id = 0;
  std::unique_ptr<PipeConnection> pipe;
  std::unique_ptr<LinesFromBytes> lines;
  std::optional<std::string> token;  // the pairing this connection proved
  // Filled in manual mode. A second request with the same id replaces the first.
  std::map<long long, Json> held;    // requests kept for a later "answer"
};

// Several threads meet here: the command loop in run, the accept loop, the connections' callbacks
// and the delayed answers. _mutex guards the state they share and _outMutex the output alone.
// report is called both with and without _mutex held, so it must not take it; where both are
// needed, _mutex comes first.
class Peer {
 public:
  explicit Peer(Options options) : _options(std::move(options)) {
    if (_options.profile) _profile = Profile{};
    _locked = _options.locked;
    _approve = _options.approve;
    _issued.insert(_options.issued.begin(), _options.issued.end());
  }

  // One lock covers the whole line so that reports from different threads do not mix. Invalid
  // UTF-8 is replaced because dump would throw on it by default, and the flush is needed because
  // output to a pipe is otherwise held back in a buffer.
  void report(const Json& line) {
    std::lock_guard lock(_outMutex);
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  // The pipe listens before the status file and the marker are written, and "ready" comes last, so
  // whoever reads it can connect at once and find both files. Gives 2 if listening fails, and 0
  // after "quit" or the end of the input.
  int run() {
    std::string failure;
    _listener = listenOn(_options.pipe, failure);
    if (!_listener) {
      report({{"failed", failure}});
      return 2;
    }
    writeStatus();
    touchMarker();
    // Nobody joins this thread, so it relies on the peer never being destroyed, as main arranges.
    std::thread(&Peer::acceptLoop, this).detach();
    report({{"ready", true}, {"pipe", _options.pipe}});
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.empty()) continue;
      // With exceptions off a syntax error gives a discarded value, which is no object and is
      // reported like other unusable input.
      const Json command = Json::parse(line, nullptr, false);
      if (!command.is_object()) {
        report({{"badCommand", line}});
        continue;
      }
      if (!handleCommand(command)) break;
    }
    _listener->stop();
    // The connections are copied under the lock and closed without it: closeAndWait waits for
    // workers whose callbacks take _mutex, and would be held up if this thread kept it.
    std::vector<std::shared_ptr<Connection>> open;
    {
      std::lock_guard lock(_mutex);
      for (auto& [id, connection] : _connections) open.push_back(connection);
    }
    for (auto& connection : open) connection->pipe->closeAndWait();
    return 0;
  }

 private:
  void acceptLoop() {
    for (;;) {
      std::unique_ptr<PipeIo> io = _listener->accept();
      if (!io) return;
      auto connection = std::make_shared<Connection>();
      // Held until the connection is registered. Bytes may arrive as soon as the PipeConnection
      // exists, but its callbacks wait here for the lock, so "connected" is reported before the
      // first line.
      std::lock_guard lock(_mutex);
      connection->id = ++_connectionCount;
      std::weak_ptr<Connection> weak = connection;
      connection->lines = std::make_unique<LinesFromBytes>(HvLineSink{
          .line = [this, weak](std::string text) { if (auto c = weak.lock()) onLine(*c, text); },
          .error =
              [this, weak](HvLineError error) {
                if (auto c = weak.lock()) {
                  report({{"conn", c->id}, {"framingError", hvLineErrorText(error)}});
                  // This runs inside a callback of the connection's own reader, so a close that
                  // waits for the workers would be waiting for itself.
                  c->pipe->cancelIo();
                }
              },
          .done = [] {},
      });
      connection->pipe = std::make_unique<PipeConnection>(
          std::move(io), PipeCallbacks{.bytes =
                                           [this, weak](std::string chunk) {
                                             std::lock_guard inner(_mutex);
                                             if (auto c = weak.lock()) c->lines->add(chunk);
                                           },
                                       .end =
                                           [this, weak] {
                                             std::lock_guard inner(_mutex);
                                             if (auto c = weak.lock()) {
                                               c->lines->close();
                                               report({{"conn", c->id}, {"disconnected", true}});
                                             }
                                           }});
      _connections[connection->id] = connection;
      // Commands go to the newest connection. Older ones stay in the map and still get their
      // answers.
      _current = connection;
      report({{"conn", connection->id}, {"connected", true}});
    }
  }

  // With _mutex held (the reader's callbacks take it).
  void onLine(Connection& connection, const std::string& text) {
    // Reported before it is parsed, so the driver also sees lines that get no answer, such as
    // broken JSON or one without an integer id.
    report({{"conn", connection.id}, {"line", text}});
    const Json request = Json::parse(text, nullptr, false);
    // The order of the checks matters: [] on a constant object requires that the key exists.
    if (!request.is_object() || !request.contains("id") || !request["id"].is_number_integer()) return;
    const long long id = request["id"].get<long long>();
    if (_manual) {
      connection.held[id] = request;
      return;
    }
    if (_delayMs > 0) {
      // Each delayed request sleeps on its own thread, so several overlap and their order is not
      // fixed. The answer is worked out after the sleep and follows the lock state and tokens of
      // that moment. The map lookup supplies the shared pointer from which the weak one is made,
      // since only a reference was passed in.
      std::thread(
          [this, id, request, delay = _delayMs, weak = std::weak_ptr<Connection>(_connections[connection.id])] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            std::lock_guard lock(_mutex);
            if (auto c = weak.lock()) send(*c, answer(*c, id, request).dump());
          })
          .detach();
      return;
    }
    send(connection, answer(connection, id, request).dump());
  }

  void send(Connection& connection, const std::string& line) { connection.pipe->send(lineToBytes(line)); }

  // The JSON type keeps insertion order, so "id" comes before "result" on the wire; tests compare
  // such lines literally.
  static Json result(long long id, Json value) {
    Json out = Json::object();
    out["id"] = id;
    out["result"] = std::move(value);
    return out;
  }
  static Json error(long long id, const std::string& code, const std::string& message) {
    Json out = Json::object();
    out["id"] = id;
    out["error"] = Json{{"code", code}, {"message", message}};
    return out;
  }

  // A value that is no text is treated like a missing one and gives an empty string.
  static std::string text(const Json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
  }

  // Why a request that needs the profile cannot be served, if it cannot.
  std::optional<Json> identityProblem(long long id) const {
    // The lock is checked first. Both cases carry the code "locked" and differ in the message, so
    // a locked peer without a profile answers "locked", not "no identity yet".
    if (_locked) return error(id, "locked", "locked");
    if (!_profile) return error(id, "locked", "no identity yet");
    return std::nullopt;
  }

  // The count starts at zero in each process, so the first pairing gives "tok-1", a value that
  // tests can expect.
  std::string issueToken() {
    const std::string token = "tok-" + std::to_string(++_tokenCount);
    _issued.insert(token);
    return token;
  }

  // Passes a request through three stages. hello and status work for everybody, the next group
  // needs a pairing, and the rest also needs an unlocked profile. A new method has to go into the
  // stage whose conditions it relies on. Called with _mutex held.
  Json answer(Connection& connection, long long id, const Json& request) {
    const std::string method = request.value("method", "");
    const Json params = request.contains("params") && request["params"].is_object() ? request["params"] : Json::object();
    if (method == "hello") return hello(connection, id, params);
    if (method == "status") return result(id, Json{{"identity", _profile.has_value()}});
    // Looked up again for each request, so a token revoked by command stops an open connection at
    // its next call, not just at the next hello.
    if (!connection.token || !_issued.count(*connection.token)) return error(id, "not_paired", "hello first");
    if (method == "show") {
      report({{"shown", true}});
      return result(id, Json::object());
    }
    if (method == "unlink") {
      _issued.erase(*connection.token);
      report({{"unlinked", *connection.token}});
      // Comes last because the two lines before it still read the token.
      connection.token.reset();
      return result(id, Json::object());
    }
    if (method == "outgoingResult") {
      report({{"outgoingResult", params}});
      return result(id, Json::object());
    }
    if (method == "setPeerInfo") {
      _peers[text(params, "address")] = params;
      report({{"peerInfo", params}});
      return result(id, Json{{"applied", true}});
    }
    // From here on _profile is known to hold a value, and the methods below use it without a
    // check.
    if (auto problem = identityProblem(id)) return *problem;
    if (method == "getProfile") {
      Json out = Json::object();
      out["address"] = _profile->address;
      out["name"] = _profile->name;
      out["checkDigits"] = _profile->checkDigits;
      return result(id, out);
    }
    if (method == "encrypt") return encrypt(id, params);
    if (method == "decrypt") return decrypt(id, params);
    if (method == "encryptFile") return encryptFile(id, params);
    if (method == "decryptFile") return decryptFile(id, params);
    return error(id, "bad_request", "unknown method " + method);
  }

  // A pairing code takes precedence over a token: with both, a new token is issued and the one
  // sent is not looked at. While pairing is approved a code is accepted whatever its text, so
  // "4711" on a fresh peer gives paired true with "tok-1". Without a code, a token counts if it is
  // among the issued ones.
  Json hello(Connection& connection, long long id, const Json& params) {
    report({{"hello", params}});
    const std::string token = text(params, "token");
    const std::string pairCode = text(params, "pairCode");
    Json out = Json::object();
    if (!pairCode.empty()) {
      report({{"pairCode", pairCode}});
      if (!_approve) {
        // A declined pairing can take two forms, an error or a normal result with paired false, so
        // that a client can be tested against both.
        if (_options.declineError) return error(id, "denied", "pairing declined");
        out["paired"] = false;
        return result(id, out);
      }
      connection.token = issueToken();
    } else if (!token.empty() && _issued.count(token)) {
      connection.token = token;
    } else {
      // The error form applies to a token that was sent and not accepted; a hello with neither
      // code nor token gets paired false.
      if (!token.empty() && _options.badTokenError) return error(id, "bad_request", "token not accepted");
      out["paired"] = false;
      return result(id, out);
    }
    out["paired"] = true;
    out["token"] = *connection.token;
    out["launchPath"] = _options.launchPath.empty() ? ownProgramPath() : _options.launchPath;
    if (!_options.avatarFile.empty()) {
      // An avatar file that cannot be read just leaves the field out, and the hello still
      // succeeds.
      if (const std::optional<std::string> avatar = readFile(_options.avatarFile)) out["avatar"] = toBase64(*avatar);
    }
    out["caps"] = Json::array({"hv_test_peer"});
    return result(id, out);
  }

  Json encrypt(long long id, const Json& params) {
    Json sealed = Json::object();
    sealed["from"] = _profile->address;
    sealed["to"] = text(params, "recipient");
    sealed["plaintext"] = text(params, "plaintext");
    // Kept as JSON text, not as a value, so decrypt hands back a string: the object {"k":1}
    // returns as the text {"k":1}.
    if (params.contains("meta")) sealed["meta"] = params["meta"].dump();
    sealed["sentAt"] = nowMs();
    // The hex form keeps line breaks and dashes out of the body, so it cannot be mistaken for a
    // marker.
    const std::string armored = std::string(kArmorBegin) + "\n" + toHex(sealed.dump()) + "\n" + kArmorEnd;
    return result(id, Json{{"armored", armored}});
  }

  Json decrypt(long long id, const Json& params) {
    std::string armored = text(params, "armored");
    // Text before and after the block is allowed, since the markers are searched for anywhere.
    const std::size_t begin = armored.find(kArmorBegin);
    const std::size_t end = armored.find(kArmorEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
      return error(id, "bad_request", "not an armored message");
    }
    std::string body = armored.substr(begin + std::strlen(kArmorBegin), end - begin - std::strlen(kArmorBegin));
    // Removes line breaks and spaces so that a body wrapped again on its way still decodes. Other
    // characters that are not hex make fromHex give none.
    body.erase(std::remove_if(body.begin(), body.end(), [](char c) { return c == '\n' || c == '\r' || c == ' '; }),
               body.end());
    const std::optional<std::string> bytes = fromHex(body);
    // Bad hex gives a null value and bad JSON a discarded one. Neither is an object, so both end
    // in the same error below.
    const Json sealed = bytes ? Json::parse(*bytes, nullptr, false) : Json();
    if (!sealed.is_object()) return error(id, "bad_request", "not an armored message");
    Json out = Json::object();
    out["plaintext"] = sealed.value("plaintext", "");
    out["sender"] = sealed.value("from", "");
    if (sealed.contains("meta")) out["meta"] = sealed["meta"];
    out["sentAt"] = sealed.value("sentAt", 0LL);
    return result(id, out);
  }

  Json encryptFile(long long id, const Json& params) {
    const std::optional<std::string> content = readFile(text(params, "path"));
    if (!content) return error(id, "bad_request", "cannot read " + text(params, "path"));
    const std::string name = text(params, "name");
    Json header = Json::object();
    header["name"] = name;
    header["sender"] = _profile->address;
    header["recipient"] = text(params, "recipient");
    if (params.contains("note")) header["note"] = text(params, "note");
    header["sentAt"] = nowMs();
    std::string body = *content;
    // XOR with the same value undoes itself, which decryptFile uses: 0x41 becomes 0x1B here and
    // 0x41 again there. Both places must use the same value.
    for (char& c : body) c = static_cast<char>(c ^ 0x5A);
    const std::string containerName = name + ".hvf";
    // A numbered folder for each call keeps files of the same name apart. The count is shared with
    // decryptFile: encrypting a.txt first gives c1/a.txt.hvf, and decrypting it next writes into
    // p2.
    const fs::path path = pathOf(_options.outDir) / ("c" + std::to_string(++_fileCount)) / containerName;
    if (!writeFile(path, "HVF1\n" + header.dump() + "\n" + body)) return error(id, "internal", "cannot write");
    Json out = Json::object();
    // A set answer path changes just what is reported; the file is still written to its own
    // folder.
    out["path"] = _answerPath.empty() ? utf8Of(path) : _answerPath;
    out["name"] = containerName;
    return result(id, out);
  }

  Json decryptFile(long long id, const Json& params) {
    const std::optional<std::string> container = readFile(text(params, "path"));
    if (!container || container->rfind("HVF1\n", 0) != 0) return error(id, "bad_request", "not a container");
    // The search starts at 5, right after "HVF1\n". The dumped header has its line breaks escaped,
    // so the first LF found ends it, and the body may contain more of them.
    const std::size_t headerEnd = container->find('\n', 5);
    const Json header = headerEnd == std::string::npos ? Json() : Json::parse(container->substr(5, headerEnd - 5), nullptr, false);
    if (!header.is_object()) return error(id, "bad_request", "not a container");
    std::string body = container->substr(headerEnd + 1);
    for (char& c : body) c = static_cast<char>(c ^ 0x5A);
    const std::string name = header.value("name", "file");
    // Folders in the stored name are dropped, so "x/y/a.txt" is written as a.txt inside the
    // numbered folder. The answer still gives the name as stored.
    const fs::path path = pathOf(_options.outDir) / ("p" + std::to_string(++_fileCount)) / pathOf(name).filename();
    if (!writeFile(path, body)) return error(id, "internal", "cannot write");
    Json out = Json::object();
    out["path"] = _answerPath.empty() ? utf8Of(path) : _answerPath;
    out["name"] = name;
    out["size"] = body.size();
    out["sender"] = header.value("sender", "");
    if (header.contains("note")) out["note"] = header["note"];
    out["sentAt"] = header.value("sentAt", 0LL);
    return result(id, out);
  }

  void writeStatus() {
    writeFile(pathOf(_options.statusFile), Json{{"identity", _profile.has_value()}}.dump());
  }

  void touchMarker() {
    const fs::path marker = pathOf(_options.marker);
    std::error_code ignored;
    fs::create_directories(marker.parent_path(), ignored);
    // Append mode creates a missing marker and keeps the content of an existing one. Opening alone
    // need not change the file's time, so the next line sets it.
    std::ofstream(marker, std::ios::app).close();
    fs::last_write_time(marker, fs::file_time_type::clock::now(), ignored);
  }

  // False to stop.
  bool handleCommand(const Json& command) {
    const std::string cmd = command.value("cmd", "");
    // Held for the whole command, except that "send", "drop" and "quit" release it before they
    // sleep or wait.
    std::unique_lock lock(_mutex);
    // None before the first client. A command that needs a connection then matches no branch and
    // ends as "badCommand".
    std::shared_ptr<Connection> current = _current.lock();
    if (cmd == "manual") {
      _manual = true;
    } else if (cmd == "auto") {
      _manual = false;
    } else if (cmd == "delay") {
      // Applies to requests that arrive from now on; 0 goes back to answering at once.
      _delayMs = command.value("ms", 0);
    } else if (cmd == "answer" && current) {
      // Answers a held request now (several in the order given).
      for (const Json& id : command.value("ids", Json::array())) {
        auto it = current->held.find(id.get<long long>());
        if (it == current->held.end()) continue;
        // The entry is erased after the answer, which still reads the request from it.
        send(*current, answer(*current, it->first, it->second).dump());
        current->held.erase(it);
      }
    } else if (cmd == "send" && current) {
      // Bytes as given (no LF added), each chunk one write, gapMs apart.
      std::vector<std::string> chunks;
      if (command.contains("text")) chunks.push_back(command["text"].get<std::string>());
      if (command.contains("hex")) chunks.push_back(fromHex(command["hex"].get<std::string>()).value_or(""));
      if (command.contains("chunks")) {
        for (const Json& chunk : command["chunks"]) chunks.push_back(chunk.get<std::string>());
      }
      const int gap = command.value("gapMs", 0);
      // Released so that the reader's callbacks and delayed answers can go on between the chunks.
      // The shared pointer keeps the connection alive meanwhile.
      lock.unlock();
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        // No pause before the first chunk: three chunks with a gap of 40 ms take two pauses, 80
        // ms.
        if (i && gap) std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        current->pipe->send(chunks[i]);
      }
    } else if (cmd == "event" && current) {
      Json event = Json::object();
      event["event"] = command.value("event", "");
      if (command.contains("params")) event["params"] = command["params"];
      send(*current, event.dump());
    } else if (cmd == "bigline" && current) {
      // An event line of exactly "bytes" bytes before its LF (or none).
      const std::size_t size = command.value("bytes", std::size_t(0));
      const std::string head = R"({"event":"big","params":{"fill":")", tail = R"("}})";
      // Head and tail take 33 + 3 = 36 bytes, so a size of 100 gets 64 fill characters. A size
      // below 36 gets none and the line stays 36 bytes long; the comparison keeps the subtraction
      // from wrapping around.
      std::string line = head + std::string(size > head.size() + tail.size() ? size - head.size() - tail.size() : 0, 'x') + tail;
      if (command.value("terminated", true)) line.push_back('\n');
      current->pipe->send(std::move(line));
    } else if (cmd == "drop" && current) {
      // The end callback takes _mutex, so it must be free while closeAndWait waits for the
      // workers. Queued bytes get up to 5 s to go out first, so that a "send" just before the drop
      // still reaches the client.
      lock.unlock();
      current->pipe->waitUntilWritten(std::chrono::seconds(5));
      current->pipe->closeAndWait();
    } else if (cmd == "answerPath") {
      // The file calls answer with this path from now on (empty: their own files).
      _answerPath = command.value("path", "");
    } else if (cmd == "lock") {
      _locked = true;
    } else if (cmd == "unlock") {
      _locked = false;
    } else if (cmd == "profile") {
      // Without an address the profile is removed. The status file is rewritten in both cases so
      // that it agrees with what the status call answers.
      if (command.contains("address")) {
        _profile = Profile{command.value("address", ""), command.value("name", ""), command.value("checkDigits", "")};
      } else {
        _profile.reset();
      }
      writeStatus();
    } else if (cmd == "pairing") {
      _approve = command.value("approve", true);
    } else if (cmd == "revoke") {
      _issued.erase(command.value("token", ""));
    } else if (cmd == "unlinkByUser") {
      // The user removed the pairing: its token is revoked and the client told.
      if (current && current->token) _issued.erase(*current->token);
      if (current) send(*current, R"({"event":"unlinked"})");
    } else if (cmd == "quit") {
      // The events are queued under the lock and waited for without it, up to 2 s for each
      // connection. The connections are closed later by run, and no "done" is reported for this
      // command.
      std::vector<std::shared_ptr<Connection>> open;
      for (auto& [id, connection] : _connections) {
        send(*connection, R"({"event":"shutting_down"})");
        open.push_back(connection);
      }
      lock.unlock();
      for (auto& connection : open) connection->pipe->waitUntilWritten(std::chrono::seconds(2));
      return false;
    } else if (cmd != "ping") {
      report({{"badCommand", cmd}});
      return true;
    }
    // Sent once the command's own work is over, after the pipe is closed in the case of "drop".
    // The driver can match it to its command by the "seq" it gave, 0 if none.
    report({{"done", cmd}, {"seq", command.value("seq", 0)}});
    return true;
  }

  Options _options;
  std::unique_ptr<PeerListener> _listener;
  std::mutex _mutex;
  std::mutex _outMutex;
  std::map<int, std::shared_ptr<Connection>> _connections;
  // Weak, so it does not own the connection; the map above does.
  std::weak_ptr<Connection> _current;
  int _connectionCount = 0;
  bool _manual = false;
  int _delayMs = 0;
  bool _locked = false;
  bool _approve = true;
  // No value means that there is no identity, which status and the status file show as false.
  std::optional<Profile> _profile;
  std::set<std::string> _issued;
  std::map<std::string, Json> _peers;
  int _tokenCount = 0;
  int _fileCount = 0;
  std::string _answerPath;
};

}  // namespace
}  // namespace app

// Takes the defaults from the endpoint, so a start without arguments serves the usual address, and
// then lets the arguments replace them. Arguments that are not known are skipped.
int main(int argc, char** argv) {
  app::Options options;
  options.pipe = app::HvIpcEndpoint::pipeAddress();
  options.statusFile = app::HvIpcEndpoint::statusFilePath();
  options.marker = app::HvIpcEndpoint::startMarkerPath();
  options.outDir = app::HvIpcEndpoint::ipcRoot() + "/peer_out";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, so the loop does not read it as an option. An option at the very
    // end without a value gets an empty text.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--pipe") options.pipe = next();
    else if (arg == "--status") options.statusFile = next();
    else if (arg == "--marker") options.marker = next();
    else if (arg == "--out") options.outDir = next();
    else if (arg == "--no-profile") options.profile = false;
    else if (arg == "--locked") options.locked = true;
    else if (arg == "--decline") options.approve = false;
    else if (arg == "--bad-token-error") options.badTokenError = true;
    else if (arg == "--decline-error") options.declineError = true;
    else if (arg == "--launch-path") options.launchPath = next();
    else if (arg == "--avatar-file") options.avatarFile = next();
    else if (arg == "--issued") options.issued.push_back(next());
  }
  // The workers' threads may still hold the peer: it is never destroyed,
  // the process ends here.
  auto* peer = new app::Peer(options);
  const int code = peer->run();
  std::fflush(stdout);
  // Ends the process without running destructors, since detached threads may still be using the
  // peer. It need not write out buffered output either, hence the flush before it.
  std::_Exit(code);
}
