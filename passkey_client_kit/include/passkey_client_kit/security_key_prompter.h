#pragma once
// What the user sees of a security-key ceremony where the platform has no
// dialog of its own: the application implements SecurityKeyPrompter (a sheet)
// and installs it once; the platform authenticator calls it on the UI thread
// while a ceremony waits for a key, a touch or the key's PIN, and closes it
// when the ceremony ends either way.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace app {

enum class SecurityKeyWait {
  insertKey,  // no key is plugged in any more: the ceremony waits for one
  touchKey,   // a key waits for the user's touch
  touchKeyAgain,  // the key picked by a touch waits for the touch that lets it finish
};

struct SecurityKeyPinRequest {
  bool afterWrongPin = false;         // the last PIN given was refused
  std::optional<int> retriesLeft;     // when the key tells
};

class SecurityKeyPrompter {
 public:
  virtual ~SecurityKeyPrompter() = default;
  // Shows the waiting prompt (or turns the shown prompt into it); its Cancel
  // calls cancel, which ends the ceremony as cancelled.
  virtual void showWaiting(SecurityKeyWait wait, std::function<void()> cancel) = 0;
  // Asks for the key's PIN; answer gets the PIN, or nothing when the user
  // cancels. answer takes the text over and wipes it after use.
  virtual void askPin(SecurityKeyPinRequest request, std::function<void(std::optional<QString>)> answer) = 0;
  // The ceremony ended: the prompt closes (a pending PIN question is dropped).
  virtual void close() = 0;
};

// The process's prompter (none until the application installs one; then the
// ceremonies run without prompts and cannot ask for a PIN).
void setSecurityKeyPrompter(std::shared_ptr<SecurityKeyPrompter> prompter);
std::shared_ptr<SecurityKeyPrompter> securityKeyPrompter();

// Overwrites the text's characters in place (also when its buffer is shared:
// every holder of a secret is about to drop it), then empties it.
void wipeText(QString& text);

}  // namespace app
