#pragma once
// The link prompt of the format actions: a kit form titled "Insert link" with
// the link text (starting with the selected text) and the address, which must
// look like a link. Submitting closes the sheet with both as typed.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

#include "ui/chat/message_format_actions.h"

class QLineEdit;

namespace kit {
class AppForm;
}

namespace app {

class LinkPromptSheet : public QWidget {
  Q_OBJECT
 public:
  explicit LinkPromptSheet(const QString& initialLabel, QWidget* parent = nullptr);

  kit::AppForm* form() const { return _form; }
  QLineEdit* labelEdit() const { return _label; }
  QLineEdit* urlEdit() const { return _url; }

 protected:
  void showEvent(QShowEvent*) override;

 private:
  static QCoro::Task<> submitLink(QPointer<LinkPromptSheet> self);
  kit::AppForm* _form = nullptr;
  QLineEdit* _label = nullptr;
  QLineEdit* _url = nullptr;
  bool _focusLabel = true;
};

// None when the sheet is dismissed.
QCoro::Task<std::optional<LinkInput>> showLinkPromptSheet(QWidget* context, QString initialLabel);

}  // namespace app
