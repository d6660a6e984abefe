/*
 * Holds the one prompter of the process behind a mutex, so it can be set and fetched from
 * different threads.
 */
#include "passkey_client_kit/security_key_prompter.h"

#include <mutex>

namespace app {

namespace {

std::mutex promptersMutex;
std::shared_ptr<SecurityKeyPrompter>& installedPrompter() {
  static std::shared_ptr<SecurityKeyPrompter> prompter;
  return prompter;
}

}  // namespace

void setSecurityKeyPrompter(std::shared_ptr<SecurityKeyPrompter> prompter) {
  std::lock_guard lock(promptersMutex);
  installedPrompter() = std::move(prompter);
}

std::shared_ptr<SecurityKeyPrompter> securityKeyPrompter() {
  std::lock_guard lock(promptersMutex);
  // Returns a copy of the pointer, so the caller's prompter outlives a replacement.
  return installedPrompter();
}

void wipeText(QString& text) {
  // Static data (a literal) is read-only and holds no secret.
  if (text.data_ptr().isMutable()) {
    // constData() does not detach; a detached copy would leave the original text unwiped.
    volatile char16_t* chars = const_cast<char16_t*>(reinterpret_cast<const char16_t*>(text.constData()));
    for (qsizetype i = 0; i < text.size(); ++i) chars[i] = 0;
  }
  text.clear();
}

}  // namespace app
