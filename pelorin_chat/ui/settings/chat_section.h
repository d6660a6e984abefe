#pragma once
// The chat section: the wallpaper, the composer's typing aids, the paste bar,
// sizes while sending, the print layout, the chats' own text size, emoji
// suggestions, the «New» filter and the chat list's rows; below them the
// spelling block (auto-correction and the user's own dictionary).

#include <QString>
#include <QStringList>
#include <QWidget>

namespace app {
class ChatWallpaperStore;
}

namespace app::settings {

class ChatSection : public QWidget {
  Q_OBJECT
 public:
  explicit ChatSection(QWidget* parent = nullptr);
  ~ChatSection() override;
  QWidget* rowNamed(const QString& name) const;

  // What the rows show: a state change that leaves it alone leaves the rows alone.
  struct Values {
    QString wallpaper, chatTextScale, emojiSuggestMode, unreadFilterMode, chatListItemMode;
    bool autoCapitalize = false, doubleSpacePeriod = false, pasteBar = false, uploadProgressShowBytes = false,
         printHeaderFooter = false, customChatTextScale = false, spellAutocorrect = false;
    QStringList words;
    bool operator==(const Values&) const = default;
  };

 protected:
  void showEvent(QShowEvent*) override;

 private:
  Values currentValues() const;
  void rebuildIfChanged();
  void rebuild();
  ChatWallpaperStore& wallpapers() const;
  QWidget* _blocks = nullptr;
  Values _values;
  bool _shown = false;
  int _wallpaperListener = 0;
};

}  // namespace app::settings
