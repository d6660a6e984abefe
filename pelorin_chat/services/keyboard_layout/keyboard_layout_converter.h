#pragma once
// Conversion of text typed in the wrong keyboard layout, over a list of
// layouts. The composer's three layouts are listed; until the layout tables
// exist nothing looks mistyped, so autoConvert answers none.

#include <QList>
#include <QString>
#include <optional>

namespace app {

struct KeyboardLayout {
  QString id;
  QString name;
  QString script;
};

struct KeyboardLayoutConversion {
  QString text;
  QString sourceLayout;
  QString targetLayout;
};

class KeyboardLayoutConverter {
 public:
  explicit KeyboardLayoutConverter(QList<KeyboardLayout> layouts) : _layouts(std::move(layouts)) {}
  // "en", "ru-mac" and "ru".
  static QList<KeyboardLayout> composerLayouts();
  const QList<KeyboardLayout>& layouts() const { return _layouts; }
  std::optional<KeyboardLayoutConversion> autoConvert(const QString&) const { return std::nullopt; }

 private:
  QList<KeyboardLayout> _layouts;
};

}  // namespace app
