/*
 * Tests the host window inside the test process with a real engine: its geometry, view, plug-ins,
 * channels and closing, and the receiving side of the share hand-off. HostWindowTest creates a
 * hidden window per test, and the test thread owns it, so anything asynchronous needs PumpUntil to
 * keep messages moving until a condition holds. Channel calls go through the engine's application
 * messenger and answer through callbacks in the same way. The tests at the end use bare windows to
 * cover failed creation, the life of the class icons and a receiver that does not answer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/method_channel.h"
#include "host_common/face_camera_plugin.h"
#include "host_common/share_payload.h"
#include "host_entry.h"
#include "host_window.h"
#include "win32_store_backend.h"
#include "instance_search.h"
#include "share_payload_handoff.h"
#include "win32_test_support.h"

namespace {

using host::test::PumpUntil;

RECT WindowRectOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT ClientRectOf(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

TEST(ScaleWindowGeometry, ScalesByDpiAndTruncatesTowardZero) {
  struct Case {
    int dpi;
    host::WindowGeometry expected;
  };
  // Each value is multiplied by dpi/96. At 168 the factor is 1.75, so 10 becomes 17.5 and is cut
  // to 17, while 1280x720 becomes exactly 2240x1260.
  const Case cases[] = {
      {96, {10, 10, 1280, 720}},
      {144, {15, 15, 1920, 1080}},
      {120, {12, 12, 1600, 900}},  // the origin 12.5 is truncated
      {168, {17, 17, 2240, 1260}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ScaleWindowGeometry({10, 10}, {1280, 720}, c.dpi), c.expected) << c.dpi;
  }
}

// A host window created for a test, shown once the engine rendered its first frame.
class HostWindowTest : public ::testing::Test {
 protected:
  // The window is still hidden when a test begins; tests that need it on screen call
  // WaitUntilShown first.
  void SetUp() override {
    window = std::make_unique<host::HostWindow>(engine::MakeEngineProject(L"data"));
    ASSERT_TRUE(window->Create(L"Pelorin Chat", {10, 10}, {1280, 720}));
    hwnd = window->Handle();
    ASSERT_NE(hwnd, nullptr);
  }
  // Pumps instead of sleeping: the window belongs to this thread, so its messages are handled only
  // while this thread takes them.
  bool WaitUntilShown() {
    return PumpUntil([&] { return IsWindowVisible(hwnd) != 0; });
  }
  // Usable only while the window is open, because closing it takes the view controller away.
  HWND view() { return window->viewController()->view()->GetNativeWindow(); }

  std::unique_ptr<host::HostWindow> window;
  HWND hwnd = nullptr;
};

TEST_F(HostWindowTest, IsCreatedAtTheMonitorScaleAndShownOnlyAtTheFirstFrame) {
  HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST);
  // The expectation comes from the monitor's actual DPI, so the test holds on a display of any
  // scale.
  const host::WindowGeometry expected =
      host::ScaleWindowGeometry({10, 10}, {1280, 720}, engine::Win32ViewController::GetDpiForMonitor(monitor));
  const RECT rect = WindowRectOf(hwnd);
  EXPECT_EQ((host::WindowGeometry{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}), expected);

  // Checked before the test pumps anything: no frame has been rendered, so the window must not be
  // visible yet.
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_EQ(window->viewController()->view()->framesRendered(), 0);
  ASSERT_TRUE(WaitUntilShown());
  EXPECT_GE(window->viewController()->view()->framesRendered(), 1);
}

TEST_F(HostWindowTest, RegistersThePluginsInListOrderThenTheFaceCamera) {
  // The whole list is compared, so an additional, missing or reordered registration fails too.
  EXPECT_EQ(window->viewController()->engine()->registrarRequests(),
            (std::vector<std::string>{"LinkwellCApi", "SpellwickCApi", "SharewellCApi", host::kFaceCameraChannel}));
}

TEST_F(HostWindowTest, TheViewFillsTheClientAreaAndTakesTheFocus) {
  ASSERT_TRUE(WaitUntilShown());
  EXPECT_EQ(GetParent(view()), hwnd);
  EXPECT_TRUE(SameRect(ClientRectOf(view()), ClientRectOf(hwnd)));

  // The size message is sent straight to the window procedure during this call, so the view must
  // already fit when it returns, without any pumping.
  SetWindowPos(hwnd, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(SameRect(ClientRectOf(view()), ClientRectOf(hwnd)));

  // On a DPI change the LPARAM points to the rectangle Windows suggests. The window must take it
  // over exactly, here 900x600 at 40,50, and the view must follow.
  RECT suggested{40, 50, 940, 650};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_TRUE(SameRect(WindowRectOf(hwnd), suggested));
  EXPECT_TRUE(SameRect(ClientRectOf(view()), ClientRectOf(hwnd)));

  // The focus is removed first, so finding it on the view afterwards proves that the activation
  // message put it there.
  SetFocus(nullptr);
  SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(GetFocus(), view());
}

TEST_F(HostWindowTest, AFontChangeMakesTheViewDrawAgain) {
  ASSERT_TRUE(WaitUntilShown());
  engine::Win32EngineView* engineView = window->viewController()->view();
  // The condition is never true, so this pumps for the full 200 ms. A late first paint could
  // otherwise pass for the redraw.
  PumpUntil([] { return false; }, 200);  // let the first paints settle
  const int before = engineView->framesRendered();
  SendMessageW(hwnd, WM_FONTCHANGE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return engineView->framesRendered() > before; }, 3000));
}

TEST_F(HostWindowTest, OffersMessagesToPluginDelegatesBeforeItsOwnHandling) {
  constexpr ULONG_PTR kTestCopyDataId = 4242;
  std::string received;
  engine::PluginRegistrar* registrar = window->viewController()->engine()->GetRegistrarForPlugin("test_receiver");
  // An empty optional passes the message on, while a value ends the handling and becomes the
  // reply. The delegate checks dwData as well, since other senders use WM_COPYDATA too.
  registrar->RegisterTopLevelWindowProcDelegate([&](const engine::WindowMessage& m) -> std::optional<intptr_t> {
    if (m.message != WM_COPYDATA) return std::nullopt;
    auto* record = reinterpret_cast<const COPYDATASTRUCT*>(m.lparam);
    if (record->dwData != kTestCopyDataId) return std::nullopt;
    received.assign(static_cast<const char*>(record->lpData), record->cbData);
    return 7;
  });

  COPYDATASTRUCT taken{kTestCopyDataId, 5, const_cast<char*>("hello")};
  // The 7 has no meaning of its own; seeing it here shows that the delegate's result reaches the
  // sender unchanged.
  EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&taken)), 7);
  EXPECT_EQ(received, "hello");

  // A copy-data message no delegate takes goes on to the window's own handling.
  COPYDATASTRUCT other{kTestCopyDataId + 1, 3, const_cast<char*>("abc")};
  EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&other)), 0);
  EXPECT_EQ(received, "hello");
}

TEST_F(HostWindowTest, AHandedOverSharePayloadReachesTheShareReceiver) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring file = std::wstring(temp) + L"pelorin_handoff_" + std::to_wstring(GetCurrentProcessId()) + L".png";
  // An empty file is enough, but it has to exist: the second case below shows that a payload
  // naming a missing file is refused.
  CloseHandle(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  const std::string payload = host::BuildSharePayloadJson({{host::Utf16ToUtf8(file.c_str()), "image", "image/png"}});

  // Sent from another thread, as a second instance's hand-off arrives.
  struct Case {
    std::string payload;
    host::ShareHandOff expected;
  };
  // The accepted payload comes last and is the only one, so the receiver must later return
  // precisely this text and nothing from the refused ones.
  const Case cases[] = {
      {"not a payload", host::ShareHandOff::refused},
      {host::BuildSharePayloadJson({{"Q:\\no\\such\\file.png", "image", "image/png"}}), host::ShareHandOff::refused},
      {payload, host::ShareHandOff::accepted},
  };
  for (const Case& c : cases) {
    std::atomic<bool> sent{false};
    host::ShareHandOff result = host::ShareHandOff::notDelivered;
    // The sender blocks until the window replies, and the window procedure runs on this thread,
    // which therefore has to keep pumping. The plain `result` is read only after the join.
    std::thread sender([&] {
      result = host::SendSharePayloadToInstance(hwnd, c.payload);
      sent = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return sent.load(); }));
    sender.join();
    EXPECT_EQ(result, c.expected) << c.payload;
  }

  // Nobody listens on the media stream, so the receiver keeps it for "getInitialMedia".
  engine::MethodChannel receiver(window->viewController()->engine()->applicationMessenger(),
                                 "pelorin_chat/share_receiver");
  std::optional<std::string> initialMedia;
  // An answer that is not text is recorded as "(no text)", so the wait ends and the comparison
  // shows the mismatch instead of a timeout.
  receiver.InvokeMethod("getInitialMedia", engine::EncodableValue(),
                        std::make_unique<engine::MethodResultFunctions>(
                            [&](const engine::EncodableValue& v) {
                              initialMedia = v.Get<std::string>() ? *v.Get<std::string>() : "(no text)";
                            },
                            nullptr, nullptr));
  EXPECT_TRUE(PumpUntil([&] { return initialMedia.has_value(); }));
  EXPECT_EQ(initialMedia, payload);
  receiver.InvokeMethod("reset", engine::EncodableValue());
  // The reset call has no result callback to wait for, so messages are pumped for a moment to let
  // it through before the window goes.
  PumpUntil([] { return false; }, 100);
  DeleteFileW(file.c_str());
}

TEST_F(HostWindowTest, TheWindowThemeChannelRecordsTheApplicationsChoice) {
  engine::MethodChannel theme(window->viewController()->engine()->applicationMessenger(), "pelorin/window_theme");
  struct Case {
    engine::EncodableValue argument;
    bool dark;
  };
  // Only a real boolean true means dark; the text "true" and a null both count as light. A true
  // stands before each of them, so the false has to overwrite a recorded choice.
  const Case cases[] = {{engine::EncodableValue(true), true},
                        {engine::EncodableValue(std::string("true")), false},
                        {engine::EncodableValue(true), true},
                        {engine::EncodableValue(), false}};
  for (const Case& c : cases) {
    bool answered = false;
    theme.InvokeMethod("setDark", c.argument,
                       std::make_unique<engine::MethodResultFunctions>(
                           [&](const engine::EncodableValue& v) { answered = v.IsNull(); }, nullptr, nullptr));
    EXPECT_TRUE(PumpUntil([&] { return answered; }));
    EXPECT_EQ(window->darkOverride(), std::optional<bool>(c.dark));
  }
}

TEST_F(HostWindowTest, TheHostChannelsAnswerOnTheEngine) {
  ASSERT_TRUE(WaitUntilShown());
  struct Case {
    const char* channel;
    const char* method;
    const char* expected;  // "bool", "error:<code>" or "notImplemented"
  };
  const Case cases[] = {
      {"pelorin_chat/windows_system_info", "bringToFront", "bool"},
      {"pelorin_chat/video_poster", "extract", "error:bad_args"},
      {"pelorin_chat/windows_system_info", "noSuchMethod", "notImplemented"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    engine::MethodChannel channel(window->viewController()->engine()->applicationMessenger(), c.channel);
    std::string answer;
    // The argument is null for all three methods, which is what makes "extract" report bad
    // arguments. The success callback looks only at whether the value is a boolean, so a false
    // from "bringToFront" passes as well.
    channel.InvokeMethod(c.method, engine::EncodableValue(),
                         std::make_unique<engine::MethodResultFunctions>(
                             [&](const engine::EncodableValue& v) { answer = v.Get<bool>() ? "bool" : "other"; },
                             [&](const std::string& code, const std::string&, const engine::EncodableValue&) {
                               answer = "error:" + code;
                             },
                             [&] { answer = "notImplemented"; }));
    EXPECT_TRUE(PumpUntil([&] { return !answer.empty(); }));
    EXPECT_EQ(answer, c.expected);
  }
}

// Calls a method on the application side of the window's engine and waits for
// the answer: "success", "error:<code>" or "notImplemented".
std::string CallOn(host::HostWindow& window, const char* channelName, const char* method) {
  engine::MethodChannel channel(window.viewController()->engine()->applicationMessenger(), channelName);
  std::string answer;
  channel.InvokeMethod(method, engine::EncodableValue(),
                       std::make_unique<engine::MethodResultFunctions>(
                           [&](const engine::EncodableValue&) { answer = "success"; },
                           [&](const std::string& code, const std::string&, const engine::EncodableValue&) {
                             answer = "error:" + code;
                           },
                           [&] { answer = "notImplemented"; }));
  // When no answer arrives in time the string stays empty, which differs from each of the three
  // outcomes, so the caller's comparison fails.
  PumpUntil([&] { return !answer.empty(); });
  return answer;
}

// The store update channel exists once per process: the first window's
// creation installs it, a later one leaves it as it is.
TEST_F(HostWindowTest, TheStoreUpdateChannelIsInstalledOncePerProcess) {
  // The fixture's window has already been created at this point, so the channel must be installed.
  host::StoreUpdateChannel* installed = host::InstalledStoreUpdateChannel();
  ASSERT_NE(installed, nullptr);
  host::HostWindow second(engine::MakeEngineProject(L"data"));
  ASSERT_TRUE(second.Create(L"Pelorin Chat", {40, 40}, {640, 480}));
  EXPECT_EQ(host::InstalledStoreUpdateChannel(), installed);
  // The second engine has no handler for the channel: the installed one stays with the engine it
  // was created on.
  EXPECT_EQ(CallOn(second, "app_ui_kit/store_update", "packageVersion"), "notImplemented");
  DestroyWindow(second.Handle());
}

TEST_F(HostWindowTest, ClosingDestroysTheEngineAndEndsTheMessageLoop) {
  ASSERT_TRUE(WaitUntilShown());
  window->SetQuitWhenClosed(true);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  bool quit = false;
  // `quit` is both the flag PumpUntil sets and the condition it waits for, so the wait succeeds
  // only when the loop has been told to end.
  EXPECT_TRUE(PumpUntil([&] { return quit; }, 5000, &quit));
  EXPECT_EQ(window->Handle(), nullptr);
  EXPECT_EQ(window->viewController(), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(HostWindowTest, ItsOwnWindowIsNeverTakenForAnotherInstance) {
  HWND found = nullptr;
  // The fixture's window exists during the enumeration, so the search really has to pass over it.
  EnumWindows(&host::FindOtherInstanceWindow, reinterpret_cast<LPARAM>(&found));
  EXPECT_EQ(found, nullptr);
}

// Its refusal in OnCreate drives Win32Window::Create into its failure path.
class FailingWindow : public host::Win32Window {
 protected:
  bool OnCreate() override { return false; }
};

TEST(Win32Window, CreateFailsWhenOnCreateFailsAndTheWindowGoesWithTheObject) {
  HWND hwnd = nullptr;
  {
    FailingWindow window;
    EXPECT_FALSE(window.Create(L"Pelorin Chat", {10, 10}, {640, 480}));
    // Read while the object still exists. Whether the handle is already null or still names a
    // window, IsWindow must deny it once the object has gone.
    hwnd = window.Handle();
  }
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST(Win32Window, TheClassIconsAreDestroyedWithTheClass) {
  // The second round shows that the class can be registered again, with new icons, after the first
  // round removed it.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    HICON icons[2] = {};
    {
      host::Win32Window window;
      ASSERT_TRUE(window.Create(L"Pelorin Chat", {10, 10}, {320, 240}));
      WNDCLASSEXW info{};
      info.cbSize = sizeof(info);
      ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), host::kWindowClassName, &info));
      ASSERT_NE(info.hIcon, nullptr);
      ASSERT_NE(info.hIconSm, nullptr);
      icons[0] = info.hIcon;
      icons[1] = info.hIconSm;
    }
    // The last window object unregistered the class: its icons are gone too.
    for (HICON icon : icons) {
      ICONINFO details{};
      // GetIconInfo fails for a destroyed icon, which makes it a test of whether the handle still
      // lives. On success it creates two bitmaps that the caller has to delete.
      const bool alive = GetIconInfo(icon, &details) != 0;
      if (alive) {
        DeleteObject(details.hbmColor);
        DeleteObject(details.hbmMask);
      }
      EXPECT_FALSE(alive);
    }
  }
}

TEST(SendSharePayloadToInstance, AWindowThatDoesNotAnswerOrDoesNotHandleItIsNotDelivered) {
  // A window whose thread stops pumping messages, like a hung first instance.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<HWND> stuck{nullptr};
  std::thread owner([&] {
    stuck = CreateWindowExW(0, L"STATIC", L"stuck", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Waiting here without pumping leaves messages from other threads unanswered. The window is
    // also destroyed on this thread, because only the thread that created a window may destroy it.
    WaitForSingleObject(release, INFINITE);
    DestroyWindow(stuck);
  });
  while (!stuck.load()) Sleep(5);

  const ULONGLONG started = GetTickCount64();
  EXPECT_EQ(host::SendSharePayloadToInstance(stuck, "[]"), host::ShareHandOff::notDelivered);
  const ULONGLONG elapsed = GetTickCount64() - started;
  // With the timeout of 5000 ms the limit is 10000 ms. The send may also give up sooner, when the
  // system already regards the thread as hung.
  EXPECT_LT(elapsed, 2ull * host::kShareHandOffTimeoutMs);  // bounded, with room for a loaded machine

  // Released only after the measurement, and the event is closed only after the join, because the
  // owner thread is still waiting on it.
  SetEvent(release);
  owner.join();
  CloseHandle(release);

  // A window that answers, but not to the hand-off.
  HWND plain = CreateWindowExW(0, L"STATIC", L"plain", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The window belongs to this thread, so its procedure is called directly and no pumping is
  // needed. The send succeeds here, and it is the unknown reply that leads to notDelivered.
  EXPECT_EQ(host::SendSharePayloadToInstance(plain, "[]"), host::ShareHandOff::notDelivered);
  DestroyWindow(plain);
}

}  // namespace
