#pragma once
// Colours, text styles and layout tokens of the kit. A window (or any widget
// subtree) carries a ThemeData; every kit control reads it at paint time
// through ThemeData::of, so switching a window's theme is one install() call.

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QMetaType>
#include <optional>

class QWidget;

namespace kit {

enum class Brightness { light, dark };

// The kit's eight named colours. Hosts may install their own set in the theme;
// without one the built-in set of the current brightness is used.
struct AppKitTheme {
  QColor primary;
  QColor tint;
  QColor accent;
  QColor background;
  QColor item;
  QColor separator;
  QColor secondary;
  QColor itemText;

  static const AppKitTheme& darkSet();
  static const AppKitTheme& lightSet();
  // The installed set of the widget's theme, else the built-in set of its brightness.
  static AppKitTheme of(const QWidget* context);
  // Field-by-field colour interpolation; without another set the receiver itself.
  AppKitTheme lerp(const std::optional<AppKitTheme>& other, double t) const;

  friend bool operator==(const AppKitTheme&, const AppKitTheme&) = default;
};

// Channel-wise linear interpolation of two colours, alpha included.
QColor lerpColor(const QColor& a, const QColor& b, double t);

struct TextStyle {
  qreal size = 14;        // pixels
  int weight = 400;       // CSS-like weight, 100..900
  QColor color;
  qreal lineHeight = 0;   // multiple of the size; 0 keeps the font's own
  QFont font() const;
  TextStyle withColor(const QColor& c) const { auto s = *this; s.color = c; return s; }
  TextStyle withWeight(int w) const { auto s = *this; s.weight = w; return s; }
  TextStyle withSize(qreal px) const { auto s = *this; s.size = px; return s; }
  // The style at the text scale in force at the widget (text_scaler.h): the
  // size every kit control measures and draws with.
  TextStyle scaledFor(const QWidget* context) const;
};

// The platform's colour emoji families ahead of the default ones, and a font
// of them at this pixel size: emoji drawn with it come in colour, not in a
// monochrome fallback. The application installs its platform's list at
// start-up; until then the kit's own guess by platform is used.
QStringList emojiFontFamilies();
void setEmojiFontFamilies(const QStringList& families);
QFont emojiFont(qreal pixelSize);
// The font with the emoji families tried after its own (resolved) family, so
// that text keeps its face and emoji come in colour. TextStyle::font() uses it.
QFont withEmojiFallback(QFont font);

struct ColorScheme {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary;
  QColor surface, surfaceContainerLow, surfaceContainerHighest, surfaceVariant;
  QColor onSurface, onSurfaceVariant, outlineVariant;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor disabled;
};

struct TextTheme {
  TextStyle headlineSmall, titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium;
};

struct ThemeData {
  ColorScheme colors;
  TextTheme text;
  std::optional<AppKitTheme> kitExtension;  // none: the built-in set is used

  static ThemeData light();
  static ThemeData dark();
  static ThemeData forBrightness(Brightness b) { return b == Brightness::dark ? dark() : light(); }
  bool isDark() const { return colors.brightness == Brightness::dark; }

  // The theme of the nearest widget up the parent chain that has one installed,
  // else the light theme. Its text styles are the unscaled ones: a control
  // takes them through scaledFor, or textThemeOf gives them scaled.
  static ThemeData of(const QWidget* context);
  // Installs the theme on a subtree and repaints it.
  static void install(QWidget* scope, const ThemeData& theme);
};

// The theme's text styles at the text scale in force at the widget.
TextTheme textThemeOf(const QWidget* context);

// Layout tokens.
inline constexpr double kTwoPaneBreakpoint = 600;
inline constexpr double kMinimumBottomInset = 12;
inline constexpr QRgb kDangerRed = 0xFFDE3B3B;
inline constexpr QRgb kBrandBlue = 0xFF326AFB;

// True when the width is at least 600 logical pixels (false for NaN).
bool twoPaneLayoutForWidth(double windowWidth);
// The same for the window that holds the widget.
bool twoPaneLayout(const QWidget* context);
// The larger of the bottom system inset and 12.
double effectiveBottomPadding(double bottomViewPadding);

// Colour accessors of the kit (read AppKitTheme).
struct AppColors {
  static QColor primaryOf(const QWidget* c) { return AppKitTheme::of(c).primary; }
  static QColor secondaryBackgroundOf(const QWidget* c) { return AppKitTheme::of(c).tint; }
};
struct ListColors {
  static QColor background(const QWidget* c) { return AppKitTheme::of(c).background; }
  static QColor item(const QWidget* c) { return AppKitTheme::of(c).item; }
  static QColor separator(const QWidget* c) { return AppKitTheme::of(c).separator; }
  static QColor secondary(const QWidget* c) { return AppKitTheme::of(c).secondary; }
};
struct ListItemTextColors {
  static QColor itemText(const QWidget* c) { return AppKitTheme::of(c).itemText; }
};

// Message bubble colours of the application.
struct BubbleColors {
  // Brand blue blended over the bubble base of the brightness; computed once.
  static QColor outgoingBubble(Brightness b);
  // Black at 87 % on light fills (relative luminance above 0.5), else white.
  static QColor bubbleTextColor(const QColor& fill);
};
double relativeLuminance(const QColor& c);

// Shared text styles.
TextStyle chatListItemTimeStyle(const QWidget* c);
TextStyle chatListItemSubtitleStyle(const QWidget* c);
TextStyle listItemTitleStyle(const QWidget* c);
TextStyle nameStyle(const QWidget* c);           // AppFonts.nameStyle
TextStyle sectionHeaderStyle(const QWidget* c);

}  // namespace kit

Q_DECLARE_METATYPE(kit::ThemeData)
