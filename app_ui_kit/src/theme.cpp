/*
 * Resolves colours, text styles and fonts for a widget from the theme installed on it or on its
 * nearest themed ancestor. ThemeData::install stores a theme by scope pointer, and ThemeData::of
 * walks up the parents to find it, falling back to the light theme. The style helpers at the end
 * build on that look-up, so they follow whatever theme covers the widget passed in. Emoji font
 * families are separate process-wide state behind a mutex, and fonts made from a TextStyle get
 * them as fallbacks.
 */
#include "app_ui_kit/theme.h"

#include <QFontInfo>
#include <QHash>
#include <QMutex>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app_ui_kit/text_scaler.h"

namespace kit {
namespace {

// The installed themes by scope. Looked up on every paint, so by pointer
// (a dynamic property's look-up compares names through every class's
// property table first).
QHash<const QWidget*, ThemeData>& installedThemes() {
  static QHash<const QWidget*, ThemeData> themes;
  return themes;
}

TextTheme textTheme(const QColor& onSurface) {
  TextTheme t;
  t.headlineSmall = {24, 400, onSurface};
  t.titleLarge = {22, 400, onSurface};
  t.titleMedium = {16, 500, onSurface};
  t.bodyLarge = {16, 400, onSurface};
  t.bodyMedium = {14, 400, onSurface};
  t.bodySmall = {12, 400, onSurface};
  t.labelLarge = {14, 500, onSurface};
  t.labelMedium = {12, 500, onSurface};
  return t;
}

// The Qt palette for widgets that paint from QPalette instead of asking for the theme. Base is
// picked by brightness from the built-in kit sets, so a theme's kitExtension does not change it.
QPalette paletteFor(const ThemeData& theme) {
  const auto& c = theme.colors;
  QPalette p;
  p.setColor(QPalette::Window, c.surface);
  p.setColor(QPalette::WindowText, c.onSurface);
  p.setColor(QPalette::Base, theme.isDark() ? AppKitTheme::darkSet().item : AppKitTheme::lightSet().item);
  p.setColor(QPalette::Text, c.onSurface);
  p.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
  p.setColor(QPalette::Button, c.surfaceContainerLow);
  p.setColor(QPalette::ButtonText, c.onSurface);
  p.setColor(QPalette::Highlight, QColor(kBrandBlue));
  p.setColor(QPalette::HighlightedText, Qt::white);
  // setColor without a group writes every group, so the Disabled overrides have to come after the
  // general Text and WindowText colours or they would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, c.disabled);
  p.setColor(QPalette::Disabled, QPalette::WindowText, c.disabled);
  return p;
}

}  // namespace

const AppKitTheme& AppKitTheme::darkSet() {
  // The values are positional: primary, tint, accent, background, item, separator, secondary,
  // itemText. fromRgba is needed because the plain QRgb constructor of QColor drops the alpha, and
  // tint relies on it (0x1F is 31 of 255, about 12 percent).
  static const AppKitTheme set{QColor::fromRgba(0xFF326AFB), QColor::fromRgba(0x1F326AFB), QColor::fromRgba(0xFFAB23D8),
                               QColor::fromRgba(0xFF010102), QColor::fromRgba(0xFF17171A), QColor::fromRgba(0xFF3A3A3D),
                               QColor::fromRgba(0xFF99999E), QColor::fromRgba(0xFFFAFAFF)};
  return set;
}

const AppKitTheme& AppKitTheme::lightSet() {
  static const AppKitTheme set{QColor::fromRgba(0xFF326AFB), QColor::fromRgba(0x1F326AFB), QColor::fromRgba(0xFFAB23D8),
                               QColor::fromRgba(0xFFF1F1F3), QColor::fromRgba(0xFFFCFCFF), QColor::fromRgba(0xFFE4E4E7),
                               QColor::fromRgba(0xFF8B8B8E), QColor::fromRgba(0xFF010102)};
  return set;
}

// An extension carried by the nearest theme wins; otherwise the brightness picks one of the two
// built-in sets.
AppKitTheme AppKitTheme::of(const QWidget* context) {
  const ThemeData theme = ThemeData::of(context);
  if (theme.kitExtension) return *theme.kitExtension;
  return theme.isDark() ? darkSet() : lightSet();
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  // Rounds to the nearest step and clamps, so a t outside 0..1 cannot give an invalid channel:
  // from 100 to 200, t = 0.25 gives 125, and t = 2 gives 300, cut to 255.
  auto mix = [t](int x, int y) { return std::clamp(int(std::lround(x + (y - x) * t)), 0, 255); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

AppKitTheme AppKitTheme::lerp(const std::optional<AppKitTheme>& other, double t) const {
  // With nothing to blend towards, the set stays as it is for every t.
  if (!other) return *this;
  const AppKitTheme& o = *other;
  // Positional again: a field added to or moved in AppKitTheme has to be changed here and in both
  // built-in sets.
  return {lerpColor(primary, o.primary, t),       lerpColor(tint, o.tint, t),
          lerpColor(accent, o.accent, t),         lerpColor(background, o.background, t),
          lerpColor(item, o.item, t),             lerpColor(separator, o.separator, t),
          lerpColor(secondary, o.secondary, t),   lerpColor(itemText, o.itemText, t)};
}

namespace {
// Set once by the application at start-up, read by any thread (the emoji
// picker draws its glyphs on a worker).
QStringList& installedEmojiFamilies() {
  static QStringList families;
  return families;
}
QMutex& emojiFamiliesLock() {
  static QMutex lock;
  return lock;
}
}  // namespace

QStringList emojiFontFamilies() {
  {
    // The list is copied out while the lock is held, so a concurrent setEmojiFontFamilies cannot
    // change it halfway. An empty installed list means the platform defaults below.
    const QMutexLocker locked(&emojiFamiliesLock());
    if (!installedEmojiFamilies().isEmpty()) return installedEmojiFamilies();
  }
#ifdef Q_OS_WIN
  return {QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji")};
#else
  return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI Emoji")};
#endif
}

void setEmojiFontFamilies(const QStringList& families) {
  const QMutexLocker locked(&emojiFamiliesLock());
  installedEmojiFamilies() = families;
}

// Puts the emoji families ahead of the default ones, the reverse of withEmojiFallback: this font
// is for drawing emoji, not for text that may contain some.
QFont emojiFont(qreal pixelSize) {
  QFont f;
  QStringList families = emojiFontFamilies();
  families += f.families();
  f.setFamilies(families);
  // QFont rejects pixel sizes of zero or less, so a tiny size such as 0.4 becomes 1.
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  return f;
}

QFont withEmojiFallback(QFont font) {
  // The family the system really gives: an unresolved name first in the list
  // would leave every character, spaces and digits too, to the emoji font.
  // Resolved once per asked family, per thread.
  thread_local QString askedFor, resolved;
  thread_local QStringList lastEmoji, families;
  const QString asked = font.family();
  // The emoji list is compared too, so a later setEmojiFontFamilies takes effect on the next call.
  // An empty resolved marks the first call on this thread.
  if (asked != askedFor || resolved.isEmpty() || lastEmoji != emojiFontFamilies()) {
    askedFor = asked;
    resolved = QFontInfo(font).family();
    lastEmoji = emojiFontFamilies();
    families = QStringList{resolved};
    // Skips the resolved family if it is itself an emoji family, so that it is not listed twice.
    for (const QString& f : lastEmoji)
      if (f != resolved) families << f;
  }
  font.setFamilies(families);
  return font;
}

QFont TextStyle::font() const {
  QFont f;
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(QFont::Weight(weight));
  return withEmojiFallback(f);
}

// Returns a copy with a scaled size. Scaling its result again would apply the factor twice.
TextStyle TextStyle::scaledFor(const QWidget* context) const {
  TextStyle s = *this;
  s.size = scaledTextSize(context, size);
  return s;
}

TextTheme textThemeOf(const QWidget* context) {
  TextTheme t = ThemeData::of(context).text;
  // Works on a local copy, so the installed theme keeps its unscaled sizes. A style added to
  // TextTheme needs an entry in this list, or it would stay unscaled.
  for (TextStyle* s : {&t.headlineSmall, &t.titleLarge, &t.titleMedium, &t.bodyLarge, &t.bodyMedium, &t.bodySmall,
                       &t.labelLarge, &t.labelMedium}) {
    s->size = scaledTextSize(context, s->size);
  }
  return t;
}

ThemeData ThemeData::light() {
  ThemeData t;
  auto& c = t.colors;
  c.brightness = Brightness::light;
  c.primary = QColor::fromRgba(0xFF3A6A8C);
  c.onPrimary = Qt::white;
  c.surface = QColor::fromRgba(0xFFF8F9FB);
  c.surfaceContainerLow = QColor::fromRgba(0xFFF2F4F7);
  c.surfaceContainerHighest = QColor::fromRgba(0xFFE1E3E7);
  c.surfaceVariant = QColor::fromRgba(0xFFDDE3EA);
  c.onSurface = QColor::fromRgba(0xFF191C1F);
  c.onSurfaceVariant = QColor::fromRgba(0xFF42474E);
  c.outlineVariant = QColor::fromRgba(0xFFC2C7CF);
  c.error = QColor::fromRgba(0xFFBA1A1A);
  c.onError = Qt::white;
  c.errorContainer = QColor::fromRgba(0xFFFFDAD6);
  c.onErrorContainer = QColor::fromRgba(0xFF410002);
  // The onSurface colour with alpha 0x61 (97 of 255, about 38 percent); change the two together.
  c.disabled = QColor::fromRgba(0x61191C1F);
  // Comes after the colours because the text styles take their own copy of onSurface.
  t.text = textTheme(c.onSurface);
  return t;
}

ThemeData ThemeData::dark() {
  ThemeData t;
  auto& c = t.colors;
  c.brightness = Brightness::dark;
  c.primary = QColor::fromRgba(0xFFA3CAEF);
  c.onPrimary = QColor::fromRgba(0xFF00344F);
  c.surface = QColor::fromRgba(0xFF111417);
  c.surfaceContainerLow = QColor::fromRgba(0xFF1A1D20);
  c.surfaceContainerHighest = QColor::fromRgba(0xFF33363A);
  c.surfaceVariant = QColor::fromRgba(0xFF42474E);
  c.onSurface = QColor::fromRgba(0xFFE1E2E6);
  c.onSurfaceVariant = QColor::fromRgba(0xFFC2C7CF);
  c.outlineVariant = QColor::fromRgba(0xFF42474E);
  c.error = QColor::fromRgba(0xFFFFB4AB);
  c.onError = QColor::fromRgba(0xFF690005);
  c.errorContainer = QColor::fromRgba(0xFF93000A);
  c.onErrorContainer = QColor::fromRgba(0xFFFFDAD6);
  c.disabled = QColor::fromRgba(0x61E1E2E6);
  t.text = textTheme(c.onSurface);
  return t;
}

// The nearest scope wins, so a theme installed on a subtree overrides the one on its window. A
// null context or a chain without a theme gives the light theme. The result is a copy, which stays
// valid when a later install rehashes the table.
ThemeData ThemeData::of(const QWidget* context) {
  const QHash<const QWidget*, ThemeData>& themes = installedThemes();
  if (!themes.isEmpty()) {
    for (const QWidget* w = context; w; w = w->parentWidget()) {
      const auto at = themes.constFind(w);
      if (at != themes.constEnd()) return *at;
    }
  }
  static const ThemeData fallback = light();
  return fallback;
}

void ThemeData::install(QWidget* scope, const ThemeData& theme) {
  QHash<const QWidget*, ThemeData>& themes = installedThemes();
  if (!themes.contains(scope)) {
    // Removes the entry with its widget; otherwise a new widget allocated at the same address
    // would inherit a stale theme. Connected on the first install only, so that switching themes
    // does not pile up handlers. The pointer serves purely as a key here, since the widget part is
    // already destroyed when the signal comes.
    QObject::connect(scope, &QObject::destroyed, [scope] { installedThemes().remove(scope); });
  }
  // Stored before setPalette, which sends palette change events at once: a handler that looks up
  // the theme must find the new one.
  themes.insert(scope, theme);
  scope->setPalette(paletteFor(theme));
  scope->update();
  // Children that paint from ThemeData need a repaint even where the palette does not affect them.
  for (QWidget* child : scope->findChildren<QWidget*>()) child->update();
}

bool twoPaneLayoutForWidth(double windowWidth) { return !std::isnan(windowWidth) && windowWidth >= kTwoPaneBreakpoint; }

// Measures the whole window, not the widget, so a narrow widget in a wide window still reports two
// panes. A null context gives one pane.
bool twoPaneLayout(const QWidget* context) { return context && twoPaneLayoutForWidth(context->window()->width()); }

double effectiveBottomPadding(double bottomViewPadding) { return std::max(bottomViewPadding, kMinimumBottomInset); }

namespace {
// Flattens a translucent colour onto a base into an opaque one: a channel of 0 at alpha 0.14 over
// 255 gives 219.3, rounded to 219.
QColor blend(QColor over, double alpha, QColor base) {
  return QColor(int(std::lround(over.red() * alpha + base.red() * (1 - alpha))),
                int(std::lround(over.green() * alpha + base.green() * (1 - alpha))),
                int(std::lround(over.blue() * alpha + base.blue() * (1 - alpha))));
}
}  // namespace

QColor BubbleColors::outgoingBubble(Brightness b) {
  static const QColor dark = blend(QColor(kBrandBlue), 0.22, QColor::fromRgb(0xFF1F1F1F));
  static const QColor light = blend(QColor(kBrandBlue), 0.14, Qt::white);
  return b == Brightness::dark ? dark : light;
}

// The WCAG relative luminance: channels are made linear, then weighted, giving 0 for black and 1
// for white.
double relativeLuminance(const QColor& c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

QColor BubbleColors::bubbleTextColor(const QColor& fill) {
  // Grey 128 has a luminance of about 0.22 and gets white text; grey 200 has about 0.58 and gets
  // black at 87 percent (alpha 222). The fill's own alpha is not considered.
  return relativeLuminance(fill) > 0.5 ? QColor(0, 0, 0, int(std::lround(0.87 * 255))) : QColor(Qt::white);
}

TextStyle chatListItemTimeStyle(const QWidget* c) {
  return ThemeData::of(c).text.bodySmall.withColor(ListColors::secondary(c));
}

TextStyle chatListItemSubtitleStyle(const QWidget* c) {
  const AppKitTheme k = AppKitTheme::of(c);
  // The colour lies 30 percent of the way from secondary to itemText: in the light set, red goes
  // from 139 towards 1 and ends at 98.
  return ThemeData::of(c).text.bodyMedium.withWeight(300).withColor(lerpColor(k.secondary, k.itemText, 0.3));
}

TextStyle listItemTitleStyle(const QWidget* c) {
  return ThemeData::of(c).text.titleMedium.withWeight(400).withColor(ListItemTextColors::itemText(c));
}

TextStyle nameStyle(const QWidget* c) {
  const ThemeData t = ThemeData::of(c);
  return t.text.headlineSmall.withWeight(600).withSize(26).withColor(t.colors.onSurface);
}

TextStyle sectionHeaderStyle(const QWidget* c) {
  return ThemeData::of(c).text.labelLarge.withWeight(400).withColor(ListItemTextColors::itemText(c));
}

}  // namespace kit
