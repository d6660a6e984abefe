#pragma once
// The text size sheet: a slider and two step buttons for the application's
// text size or the chats' own, and, opened from a chat, the switch that gives
// the chats their own size. It shows and edits the application state, so it
// follows every change of it.

#include <QWidget>
#include <functional>

#include "models/app_data.h"

class QLabel;
class QSlider;

namespace kit {
class Route;
class SettingsSwitch;
class StyledLabel;
}  // namespace kit

namespace app {

class AppController;

// What the sheet reads and writes of the application state.
struct TextScalePorts {
  std::function<AppData()> data;
  std::function<void(QObject* receiver, std::function<void()> changed)> onChanged;
  std::function<void(double)> setTextScale;
  std::function<void(double)> setChatTextScale;
  std::function<void(bool)> setUseCustomChatTextScale;
  static TextScalePorts of(AppController& app);
};

struct TextScaleSheetFlags {
  bool chatScope = false;       // edits the chats' size (without the switch)
  bool showChatToggle = false;  // shows the "only for chats" switch
};

inline constexpr double kMinTextScale = 0.9;
inline constexpr double kMaxTextScale = 1.4;
inline constexpr double kTextScaleStep = 0.05;

// The value text: "x" and the scale with two decimals.
QString textScaleValueText(double scale);

class TextScaleSheet : public QWidget {
  Q_OBJECT
 public:
  TextScaleSheet(TextScalePorts ports, TextScaleSheetFlags flags, QWidget* parent = nullptr);
  // Which size the sheet edits now, and its value.
  bool editsChatScale() const;
  double editedValue() const;
  // One step down (-1) or up (+1), clamped; stored as computed.
  void step(int direction);

  QSlider* slider() const { return _slider; }
  kit::SettingsSwitch* chatSwitch() const { return _switch; }
  QString titleText() const;
  QString valueText() const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void refresh();
  void apply(double value);
  TextScalePorts _ports;
  TextScaleSheetFlags _flags;
  kit::StyledLabel* _title = nullptr;
  kit::StyledLabel* _value = nullptr;
  QSlider* _slider = nullptr;
  kit::SettingsSwitch* _switch = nullptr;
  kit::StyledLabel* _switchLabel = nullptr;
};

// Opens the sheet and returns at once (the route of the sheet).
kit::Route* showTextScaleSheet(QWidget* context, TextScalePorts ports, TextScaleSheetFlags flags = {});
kit::Route* showTextScaleSheet(QWidget* context, AppController& app, TextScaleSheetFlags flags = {});

}  // namespace app
