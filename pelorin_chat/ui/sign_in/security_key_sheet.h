#pragma once
// The security-key prompts of the passkey ceremonies: one sheet that shows
// "touch your security key" (or "insert" it) with Cancel, or asks for the
// key's PIN in a masked field with OK and Cancel (the attempts left after a
// wrong PIN), and closes when the ceremony ends. Cancel, Escape and closing
// the sheet all cancel the ceremony.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "passkey_client_kit/security_key_prompter.h"
#include "pelorin_chat/l10n/app_localizations.h"

class QLineEdit;

namespace kit {
class Route;
class StyledLabel;
class PrimaryButton;
class SecondaryButton;
}  // namespace kit

namespace app {

// The sheet's content: the waiting prompt or the PIN question.
class SecurityKeySheetView : public QWidget {
  Q_OBJECT
 public:
  explicit SecurityKeySheetView(const AppLocalizations& texts, QWidget* parent = nullptr);

  void showWaiting(SecurityKeyWait wait);
  void showPinQuestion(const SecurityKeyPinRequest& request);

  // OK with the PIN typed (the field is emptied and its text overwritten); Cancel.
  std::function<void(QString pin)> onPin;
  std::function<void()> onCancel;

  bool asksPin() const { return _asksPin; }
  kit::StyledLabel* title() const { return _title; }
  kit::StyledLabel* message() const { return _message; }
  kit::StyledLabel* notice() const { return _notice; }
  QLineEdit* pinEdit() const { return _pin; }
  kit::PrimaryButton* okButton() const { return _ok; }
  kit::SecondaryButton* cancelButton() const { return _cancel; }

 private:
  void submit();
  const AppLocalizations _texts;
  kit::StyledLabel* _title;
  kit::StyledLabel* _message;
  kit::StyledLabel* _notice;
  QWidget* _pinField;
  QLineEdit* _pin;
  kit::PrimaryButton* _ok;
  kit::SecondaryButton* _cancel;
  bool _asksPin = false;
};

// The prompter that the passkey ceremonies show their prompts with, on the
// sheet host that context gives (the application's navigator).
class SecurityKeySheets : public SecurityKeyPrompter {
 public:
  explicit SecurityKeySheets(std::function<QWidget*()> context);
  ~SecurityKeySheets() override;

  void showWaiting(SecurityKeyWait wait, std::function<void()> cancel) override;
  void askPin(SecurityKeyPinRequest request, std::function<void(std::optional<QString>)> answer) override;
  void close() override;

  // The shown sheet's content, none while none shows.
  SecurityKeySheetView* view() const { return _view; }

 private:
  SecurityKeySheetView* open();
  // The user ended it: the PIN question answers nothing and the ceremony is cancelled.
  void cancelled();
  std::function<QWidget*()> _context;
  QPointer<kit::Route> _route;
  QPointer<SecurityKeySheetView> _view;
  std::function<void()> _cancel;
  std::function<void(std::optional<QString>)> _answer;
  bool _closing = false;
};

}  // namespace app
