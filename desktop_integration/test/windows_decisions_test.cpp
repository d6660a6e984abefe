// The consent, notification, package-family, "Send to" and URL-scheme
// decisions over a registry made of a map.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "desktop_integration/send_to.h"
#include "desktop_integration/taskbar.h"
#include "desktop_integration/url_scheme.h"
#include "desktop_integration/windows_permissions.h"

namespace desktop {
namespace {

// Runs the decision functions against in-memory data, so these tests do not touch the real
// registry, file system or shell. Registry tests fill the maps below and pass the object on as a
// RegistryReader; an entry that was not put in reads as nullopt, the same answer an unreadable
// value gives. The "Send to" tests use SendToWorld instead, whose callbacks share one set of
// files, one stored target and one log of writes, so a later call sees what an earlier one left
// behind. Table-driven registry tests build a new registry for each row, which keeps a value from
// one row out of the next.
struct FakeRegistry : RegistryReader {
  using Key = std::pair<RegistryHive, std::string>;
  // Keyed by hive and key path, then by value name. The match is exact, so letter case counts
  // here, although Windows ignores it in key and value names.
  std::map<std::pair<Key, std::string>, std::string> texts;
  std::map<std::pair<Key, std::string>, int64_t> integers;
  // Filled separately from the values: an entry in texts or integers does not make its key appear
  // in subkeys(), so a test that needs enumeration must list the child names here too.
  std::map<Key, std::vector<std::string>> children;
  bool subkeysFail = false;

  std::optional<std::string> text(RegistryHive hive, const std::string& key, const std::string& name) const override {
    auto found = texts.find({{hive, key}, name});
    // The explicit std::optional gives both arms of the conditional a common type; nullopt and a
    // plain string have none.
    return found == texts.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<int64_t> integer(RegistryHive hive, const std::string& key, const std::string& name) const override {
    auto found = integers.find({{hive, key}, name});
    return found == integers.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<std::vector<std::string>> subkeys(RegistryHive hive, const std::string& key) const override {
    if (subkeysFail) return std::nullopt;
    auto found = children.find({hive, key});
    // A key that is not listed gives nullopt, while a key listed with no children gives an empty
    // vector.
    return found == children.end() ? std::nullopt : std::optional(found->second);
  }
};

const std::string kWebcam = std::string(kConsentStoreKey) + "\\webcam";
const std::string kExe = "C:\\Program Files\\Pelorin Chat\\pelorin_chat.exe";
const std::string kFamily = "Pelorin.Chat_8wekyb3d8bbwe";
constexpr auto HKLM = RegistryHive::localMachine;
constexpr auto HKCU = RegistryHive::currentUser;

// One row of the consent table. An empty family means the process runs unpackaged.
struct ConsentCase {
  const char* name;
  // The suffix is appended to kWebcam as it stands, so a non-empty one brings its own leading
  // backslash and an empty one addresses the webcam key itself.
  std::vector<std::tuple<RegistryHive, std::string, std::string>> values;  // hive, key below webcam, Value
  std::optional<std::string> family;
  PermissionState expected;
};

TEST(WindowsConsent, DecisionTable) {
  // The rows expect a Deny on any level that applies to the app to beat Prompt, Prompt to beat
  // Allow, and unknown or missing values to count as granted. The per-executable key is the path
  // with each backslash turned into "#": C:\Program Files\Pelorin Chat\pelorin_chat.exe is looked
  // up as C:#Program Files#Pelorin Chat#pelorin_chat.exe.
  const ConsentCase cases[] = {
      {"nothing readable", {}, std::nullopt, PermissionState::granted},
      {"machine Deny beats app Allow", {{HKLM, "", "Deny"}, {HKCU, "", "Allow"}, {HKCU, "\\NonPackaged", "Allow"}},
       std::nullopt, PermissionState::denied},
      {"user Prompt only", {{HKCU, "", "Prompt"}, {HKLM, "", "Allow"}}, std::nullopt, PermissionState::notDetermined},
      {"Deny wins over Prompt", {{HKCU, "", "Prompt"}, {HKCU, "\\NonPackaged", "Deny"}}, std::nullopt,
       PermissionState::denied},
      {"per-app Deny by package family", {{HKCU, "\\" + kFamily, "Deny"}}, kFamily, PermissionState::denied},
      {"per-app Deny by executable path", {{HKCU, "\\NonPackaged\\C:#Program Files#Pelorin Chat#pelorin_chat.exe", "Deny"}},
       std::nullopt, PermissionState::denied},
      {"family key not read when unpackaged", {{HKCU, "\\" + kFamily, "Deny"}}, std::nullopt, PermissionState::granted},
      {"path key not read when packaged",
       {{HKCU, "\\NonPackaged\\C:#Program Files#Pelorin Chat#pelorin_chat.exe", "Deny"}}, kFamily,
       PermissionState::granted},
      {"values compare exactly", {{HKLM, "", "deny"}, {HKCU, "", "prompt "}}, std::nullopt, PermissionState::granted},
  };
  for (const ConsentCase& c : cases) {
    FakeRegistry registry;
    for (const auto& [hive, sub, value] : c.values) registry.texts[{{hive, kWebcam + sub}, "Value"}] = value;
    EXPECT_EQ(consentStatus(registry, "webcam", c.family, kExe), c.expected) << c.name;
  }
}

TEST(WindowsConsent, CapabilityNameSelectsTheKey) {
  FakeRegistry registry;
  registry.texts[{{HKCU, std::string(kConsentStoreKey) + "\\microphone"}, "Value"}] = "Deny";
  EXPECT_EQ(consentStatus(registry, "microphone", std::nullopt, kExe), PermissionState::denied);
  // With Deny stored only below microphone, webcam must stay granted; this fails if the capability
  // name is ignored.
  EXPECT_EQ(consentStatus(registry, "webcam", std::nullopt, kExe), PermissionState::granted);
}

// One row of the notification table. An app whose Enabled is nullopt is still listed as a subkey
// but has no value to read.
struct NotificationCase {
  const char* name;
  std::optional<int64_t> toastEnabled;
  std::vector<std::pair<std::string, std::optional<int64_t>>> apps;  // subkey, Enabled
  std::optional<std::string> family;
  bool subkeysFail;
  PermissionState expected;
};

TEST(WindowsNotifications, DecisionTable) {
  // Only 0 denies, in ToastEnabled as in Enabled; 2 is treated like 1. Which subkey belongs to the
  // app depends on packaging: unpackaged it is "Pelorin.Chat", packaged it is a name that starts
  // with the family and "!", such as "Pelorin.Chat_8wekyb3d8bbwe!App".
  const NotificationCase cases[] = {
      {"nothing readable", std::nullopt, {}, std::nullopt, false, PermissionState::granted},
      {"ToastEnabled 0 whatever the app says", 0, {{"Pelorin.Chat", 1}}, std::nullopt, false, PermissionState::denied},
      {"ToastEnabled 1, app subkey Enabled 0", 1, {{"Pelorin.Chat", 0}}, std::nullopt, false, PermissionState::denied},
      {"another number goes on", 2, {{"Pelorin.Chat", 1}}, std::nullopt, false, PermissionState::granted},
      {"other apps' subkeys do not count", 1, {{"Other.App", 0}, {"Pelorin.Chat", std::nullopt}}, std::nullopt, false,
       PermissionState::granted},
      {"packaged: family followed by '!'", 1, {{kFamily + "!App", 0}}, kFamily, false, PermissionState::denied},
      {"packaged: the unpackaged id is not ours", 1, {{"Pelorin.Chat", 0}}, kFamily, false, PermissionState::granted},
      {"unpackaged: a family-named key is not ours", 1, {{kFamily + "!App", 0}}, std::nullopt, false,
       PermissionState::granted},
      {"unreadable settings key", 1, {{"Pelorin.Chat", 0}}, std::nullopt, true, PermissionState::granted},
  };
  for (const NotificationCase& c : cases) {
    FakeRegistry registry;
    if (c.toastEnabled) registry.integers[{{HKCU, kPushNotificationsKey}, "ToastEnabled"}] = *c.toastEnabled;
    std::vector<std::string> names;
    for (const auto& [name, enabled] : c.apps) {
      names.push_back(name);
      if (enabled) registry.integers[{{HKCU, std::string(kNotificationSettingsKey) + "\\" + name}, "Enabled"}] = *enabled;
    }
    // Set for every row, so a row without apps yields an empty list; nullopt comes only from
    // subkeysFail.
    registry.children[{HKCU, kNotificationSettingsKey}] = names;
    registry.subkeysFail = c.subkeysFail;
    EXPECT_EQ(notificationsStatus(registry, c.family), c.expected) << c.name;
  }
}

TEST(PackageFamily, FromFullName) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Pelorin.Chat_1.2.94.0_x64__8wekyb3d8bbwe", "Pelorin.Chat_8wekyb3d8bbwe"},
      {"a__b", "a_b"},
      {"_1.0_x64__pub", std::nullopt},  // first "_" at position 0
      {"one_part", std::nullopt},       // first and last "_" are the same
      {"nounderscore", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [full, family] : cases) EXPECT_EQ(packageFamilyFromFullName(full), family) << full;
}

// State behind both the environment and the ports. Their lambdas capture this object by pointer,
// so it must outlive them and stay where it is.
struct SendToWorld {
  std::set<std::string> files;
  std::optional<std::string> stored;
  std::vector<std::pair<std::string, std::string>> writes;
  std::optional<std::string> writeFailure;
  std::vector<std::string> console;

  SendToEnvironment environment(std::string exe) {
    SendToEnvironment e;
    e.executablePath = std::move(exe);
    e.localAppData = "C:\\Users\\O'Neil\\AppData\\Local";
    e.appData = "C:\\Users\\O'Neil\\AppData\\Roaming";
    e.fileExists = [this](const std::string& path) { return files.count(path) > 0; };
    return e;
  }
  SendToPorts ports() {
    SendToPorts p;
    p.storedTarget = [this] { return stored; };
    p.storeTarget = [this](const std::string& target) { stored = target; };
    p.writeShortcut = [this](const std::string& link, const std::string& target) {
      writes.emplace_back(link, target);
      // The attempt is logged before its outcome counts, so writes includes failed ones. Only a
      // successful write makes the link exist for later fileExists calls.
      if (!writeFailure) files.insert(link);
      return writeFailure;
    };
    p.console = [this](const std::string& line) { console.push_back(line); };
    return p;
  }
};

const std::string kLink = "C:\\Users\\O'Neil\\AppData\\Roaming\\Microsoft\\Windows\\SendTo\\Pelorin Chat.lnk";
const std::string kAlias = "C:\\Users\\O'Neil\\AppData\\Local\\Microsoft\\WindowsApps\\pelorin-chat.exe";
// The WindowsApps folder in this path is what makes the executable count as packaged. The path
// carries a version number, whereas kAlias does not.
const std::string kPackagedExe = "C:\\Program Files\\WindowsApps\\Pelorin.Chat_1.2.94.0_x64__pub\\pelorin_chat.exe";

TEST(SendToShortcut, Target) {
  SendToWorld world;
  EXPECT_EQ(sendToShortcutTarget(world.environment(kExe)), kExe);
  // Packaged, alias missing: no target, and nothing is written.
  EXPECT_EQ(sendToShortcutTarget(world.environment(kPackagedExe)), std::nullopt);
  EXPECT_EQ(ensureSendToShortcut(world.environment(kPackagedExe), world.ports()), SendToOutcome::noTarget);
  EXPECT_TRUE(world.writes.empty());
  // From here on the alias exists, so the packaged executable resolves to it instead of to
  // nothing.
  world.files.insert(kAlias);
  EXPECT_EQ(sendToShortcutTarget(world.environment(kPackagedExe)), kAlias);
  // The folder name compares without regard to letter case.
  EXPECT_EQ(sendToShortcutTarget(world.environment("D:\\WINDOWSAPPS\\x\\pelorin_chat.exe")), kAlias);
  SendToEnvironment noLocal = world.environment(kPackagedExe);
  // The alias file is still present, so the missing target comes from the empty local folder
  // alone.
  noLocal.localAppData = "";
  EXPECT_EQ(sendToShortcutTarget(noLocal), std::nullopt);
}

// The steps build on each other through one world: the number of writes goes 1, 1, 2, 3.
TEST(SendToShortcut, WritesOnlyWhenTargetOrLinkChanged) {
  SendToWorld world;
  EXPECT_EQ(ensureSendToShortcut(world.environment(kExe), world.ports()), SendToOutcome::written);
  // Stops the test here on a mismatch, because the next line indexes the first write.
  ASSERT_EQ(world.writes.size(), 1u);
  EXPECT_EQ(world.writes[0], std::make_pair(kLink, kExe));
  EXPECT_EQ(world.stored, kExe);
  EXPECT_EQ(world.console.back(), "[WindowsSendTo] shortcut -> " + kExe);

  // Same target and the link exists: no write.
  EXPECT_EQ(ensureSendToShortcut(world.environment(kExe), world.ports()), SendToOutcome::upToDate);
  EXPECT_EQ(world.writes.size(), 1u);

  // The link was deleted: written again.
  world.files.erase(kLink);
  // The stored target still equals kExe, so the missing link file alone causes this write.
  EXPECT_EQ(ensureSendToShortcut(world.environment(kExe), world.ports()), SendToOutcome::written);
  // The executable moved: written again with the new target.
  EXPECT_EQ(ensureSendToShortcut(world.environment("E:\\Pelorin\\pelorin_chat.exe"), world.ports()), SendToOutcome::written);
  EXPECT_EQ(world.stored, "E:\\Pelorin\\pelorin_chat.exe");
  EXPECT_EQ(world.writes.size(), 3u);
}

TEST(SendToShortcut, FailureKeepsTheStoredTargetAndNoAppDataDoesNothing) {
  SendToWorld world;
  // Differs from kExe, so a write is attempted. Keeping this value after the failure means a later
  // call still sees a changed target.
  world.stored = "old";
  world.writeFailure = "IPersistFile::Save: Access is denied.";
  EXPECT_EQ(ensureSendToShortcut(world.environment(kExe), world.ports()), SendToOutcome::failed);
  EXPECT_EQ(world.stored, "old");
  EXPECT_EQ(world.console.back(), "[WindowsSendTo] shortcut failed: IPersistFile::Save: Access is denied.");

  SendToEnvironment noAppData = world.environment(kExe);
  noAppData.appData.reset();
  // The failed attempt above was logged too; clearing it lets the last check speak for the second
  // call only.
  world.writes.clear();
  EXPECT_EQ(ensureSendToShortcut(noAppData, world.ports()), SendToOutcome::noLinkPath);
  EXPECT_TRUE(world.writes.empty());
}

TEST(TaskbarTheme, LightOnlyWhenTheValueIsOne) {
  // A missing value means dark, and so does a number other than 1.
  const std::pair<std::optional<int64_t>, bool> cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}};
  for (const auto& [value, light] : cases) {
    FakeRegistry registry;
    if (value) registry.integers[{{HKCU, kPersonalizeKey}, kSystemUsesLightThemeValue}] = *value;
    // The -1 only labels the row without a value in a failure message; the other rows use 0, 1 and
    // 2.
    EXPECT_EQ(taskbarUsesLightTheme(registry), light) << (value ? *value : -1);
  }
  FakeRegistry machineOnly;  // the machine's value is not the user's taskbar
  machineOnly.integers[{{HKLM, kPersonalizeKey}, kSystemUsesLightThemeValue}] = 1;
  EXPECT_FALSE(taskbarUsesLightTheme(machineOnly));
}

TEST(UrlScheme, EntriesQuoteTheExecutable) {
  const std::vector<RegistryTextEntry> entries = urlSchemeEntries(kExe);
  // Both entries are indexed below, so a wrong count has to end the test here.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "Software\\Classes\\pelorin");
  // Windows recognises a key under Classes as a URL scheme by the presence of this value.
  EXPECT_EQ(entries[0].valueName, "URL Protocol");
  EXPECT_EQ(entries[0].data, "");
  EXPECT_EQ(entries[1].key, "Software\\Classes\\pelorin\\shell\\open\\command");
  EXPECT_EQ(entries[1].valueName, "");
  // The quotes keep a path with spaces, such as the one in kExe, together as one argument; Windows
  // puts the opened URL in place of %1.
  EXPECT_EQ(entries[1].data, "\"" + kExe + "\" \"%1\"");
}

}  // namespace
}  // namespace desktop
