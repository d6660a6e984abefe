/*
 * Checks host::InstanceMatches against a table of window facts and the verdict expected for them.
 * The first row is a full match (host class, another process, the module's own path) and the later
 * ones change one fact at a time, so a failure points at one part of the rule. The facts are plain
 * values, so no window or second process is needed.
 */
#include <gtest/gtest.h>

#include "instance_search.h"
#include "win32_window.h"

namespace {

using host::InstanceFacts;
using host::InstanceMatches;

// The ids only have to differ from each other and from 0, which the table uses for a missing
// process id.
constexpr DWORD kOwnPid = 100;
constexpr DWORD kOtherPid = 200;

TEST(InstanceMatches, FollowsTheClassProcessAndFileNameRule) {
  const std::wstring hostClass = host::kWindowClassName;
  const std::wstring module = L"C:\\Program Files\\Pelorin\\pelorin_chat.exe";
  struct Case {
    const char* what;
    InstanceFacts facts;
    bool matches;
  };
  const Case cases[] = {
      {"same file in the same folder", {hostClass, kOtherPid, kOwnPid, module, module}, true},
      {"same file name in another folder", {hostClass, kOtherPid, kOwnPid, L"D:\\copy\\pelorin_chat.exe", module}, true},
      {"file name differing in letter case", {hostClass, kOtherPid, kOwnPid, L"D:\\PELORIN_Chat.EXE", module}, true},
      {"another file name", {hostClass, kOtherPid, kOwnPid, L"C:\\Program Files\\Pelorin\\other_chat.exe", module},
       false},
      {"this very process", {hostClass, kOwnPid, kOwnPid, module, module}, false},
      {"no process id", {hostClass, 0, kOwnPid, module, module}, false},
      {"another class", {L"SOME_OTHER_WINDOW", kOtherPid, kOwnPid, module, module}, false},
      {"class name in another letter case", {L"pelorin_chat_host_window", kOtherPid, kOwnPid, module, module}, false},
      {"class name with a suffix", {hostClass + L"_X", kOtherPid, kOwnPid, module, module}, false},
      {"image path unreadable", {hostClass, kOtherPid, kOwnPid, std::nullopt, module}, false},
      {"module path unreadable", {hostClass, kOtherPid, kOwnPid, module, std::nullopt}, false},
  };
  // The row's text goes into the failure message, because the source line is the same for all
  // rows.
  for (const Case& c : cases) EXPECT_EQ(InstanceMatches(c.facts), c.matches) << c.what;
}

}  // namespace
