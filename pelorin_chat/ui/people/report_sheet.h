#pragma once
// The report screen: an e-mail for feedback and a multi-line reason; OK is
// enabled while both hold text and refuses an e-mail of the wrong form.

#include <QString>
#include <QWidget>
#include <optional>
#include <qcorotask.h>

class QLineEdit;
class QPlainTextEdit;

namespace kit {
class AppFormField;
class PrimaryButton;
}

namespace app::people {

struct ReportInput {
  QString email;
  QString report;
};

struct ReportTexts {
  QString title, emailLabel, emailHint, reasonLabel, reasonHint;
};

class ReportScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ReportScreen(ReportTexts texts, QWidget* parent = nullptr);
  QLineEdit* emailEdit() const;
  QPlainTextEdit* reasonEdit() const { return _reason; }
  kit::PrimaryButton* okButton() const { return _ok; }
  std::optional<QString> emailError() const { return _emailError; }
  // Validates and closes with the trimmed texts; false when refused.
  bool submit();

 private:
  void onChanged();
  kit::AppFormField* _email;
  QPlainTextEdit* _reason;
  kit::PrimaryButton* _ok;
  std::optional<QString> _emailError;
};

// The texts entered, none when the screen was closed otherwise.
QCoro::Task<std::optional<ReportInput>> showReportSheet(QWidget* context, ReportTexts texts);

}  // namespace app::people

Q_DECLARE_METATYPE(app::people::ReportInput)
