/*
 * Supplies a fixed list of three keyboard layouts, built anew on each call; the two Russian
 * variants are separate entries with the same script.
 */
#include "services/keyboard_layout/keyboard_layout_converter.h"

namespace app {

QList<KeyboardLayout> KeyboardLayoutConverter::composerLayouts() {
  return {{QStringLiteral("en"), QStringLiteral("English (US)"), QStringLiteral("Latin")},
          {QStringLiteral("ru-mac"), QStringLiteral("Russian (ЙЦУКЕН, Apple)"), QStringLiteral("Cyrillic")},
          {QStringLiteral("ru"), QStringLiteral("Russian (ЙЦУКЕН, Windows-PC)"), QStringLiteral("Cyrillic")}};
}

}  // namespace app
