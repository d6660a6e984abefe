#pragma once
// The painted pieces of the wizard's fields: the check and radio marks, the
// formatted text with its links, the field label, and the agreement view
// (label, a scrolling body given inline or loaded over HTTPS, acceptance row).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcorotask.h>

namespace kit {
class RichParagraph;
class StyledLabel;
}  // namespace kit

class QNetworkAccessManager;

namespace app::wizard {

class WizardTextValue;

// The colour of the wizard's marks, links and section titles.
inline constexpr QRgb kWizardPrimary = 0xFF326AFB;

// A compact check box (square) or radio mark (round); a click reports the
// new state through `toggled`, leaving the shown state to the owner.
class WizardMark : public QWidget {
  Q_OBJECT
 public:
  enum class Shape { check, radio };
  WizardMark(Shape shape, bool checked, QWidget* parent = nullptr);
  bool checked() const { return _checked; }
  void setChecked(bool checked);
  QSize sizeHint() const override { return {20, 20}; }

 signals:
  void toggled(bool checked);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Shape _shape;
  bool _checked;
};

// A row that a click anywhere reports (a mark's own click included).
class WizardTapRow : public QWidget {
  Q_OBJECT
 public:
  explicit WizardTapRow(QWidget* parent = nullptr);
  std::function<void()> onTap;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// Wizard text as message markdown (its HTML anchors turned into links), with
// an optional red " *" after it; a tapped link opens externally.
class WizardMarkdownText : public QWidget {
  Q_OBJECT
 public:
  enum class Style { bodyMedium, bodyLarge };
  // Muted text uses the theme's muted colour, else its on-surface colour.
  WizardMarkdownText(QString text, Style style, bool muted, bool requiredAsterisk, QWidget* parent = nullptr);
  ~WizardMarkdownText() override;
  QString plainText() const;
  void setRequiredAsterisk(bool on);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  QString _text;
  Style _style;
  bool _muted;
  bool _asterisk;
  std::unique_ptr<kit::RichParagraph> _paragraph;
};

// The field label: the text in the large body style with a red " *" while
// `requiredError` is set; none for an empty text.
class WizardFieldLabel : public QWidget {
  Q_OBJECT
 public:
  WizardFieldLabel(const QString& text, bool requiredError, QWidget* parent = nullptr);
  void setRequiredError(bool on);
  bool requiredError() const;

 private:
  QWidget* _asterisk;
};
WizardFieldLabel* wizardFieldLabel(const std::optional<QString>& text, bool requiredError, QWidget* parent);

// An agreement: its body given inline (markdown) or loaded from an https
// address as HTML, and the acceptance row that writes "1" or "0".
class WizardAgreement : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString label;
    std::optional<QString> inlineBody;
    std::optional<QString> bodyUrl;
    QString acceptanceCaption;
    WizardTextValue* value = nullptr;
    std::function<void(const QString&)> onChanged;
    std::optional<QString> errorText;
  };
  explicit WizardAgreement(Options options, QWidget* parent = nullptr);
  ~WizardAgreement() override;

  bool checked() const { return _checked; }
  bool loading() const { return _loading; }
  bool loadFailed() const { return _loadFailed; }
  QString body() const { return _body; }
  void setErrorText(const std::optional<QString>& error);
  void _toggle(bool checked);
  QWidget* acceptanceRow() const { return _row; }
  QWidget* browserLink() const { return _browserLink; }
  WizardFieldLabel* label() const { return _label; }

 signals:
  // A body request ended (loaded or failed).
  void bodySettled();

 private:
  QCoro::Task<> _loadBody(QString url);
  void _buildBody();
  // The body box grows with its text up to 220 px and scrolls beyond.
  void _fitBodyHeight();
  void resizeEvent(QResizeEvent* event) override;
  Options _o;
  class QScrollArea* _scroll = nullptr;
  bool _checked = false;
  bool _loading = false;
  bool _loadFailed = false;
  QString _body;
  WizardFieldLabel* _label = nullptr;
  QWidget* _bodyHost = nullptr;
  QWidget* _row = nullptr;
  WizardMark* _mark = nullptr;
  QWidget* _browserLink = nullptr;
  std::unique_ptr<QNetworkAccessManager> _network;
};

}  // namespace app::wizard
