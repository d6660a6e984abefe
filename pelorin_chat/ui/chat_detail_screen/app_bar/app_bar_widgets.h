#pragma once
// The pieces of the chat screen's app bar: the title's avatar with its
// online dot, the second line of the title (last seen, typing, or the
// group's online count; it watches the typing users of its chat itself, so a
// typing change repaints only this line), the secret-mode lock button, the
// pinned-message bar and the strip under the bar that stacks "Add to
// contacts" and the pinned bar.

#include <QAbstractButton>
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QTextLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/chat.h"
#include "models/chat_message.h"
#include "ui/chat_detail_screen/app_bar/app_bar_ports.h"
#include "ui/chat_detail_screen/app_bar/app_bar_rules.h"
#include "ui/message_lines/message_summary_banner.h"

namespace kit {
class AsyncAvatar;
class PrimaryButton;
}

namespace app {

class AppController;
class AppState;
class Clock;

// A text's width in a font, measured once for each of the last few texts and
// fonts (the bar's texts are measured and painted far more often than they
// change, and a peer's line goes back and forth between a few texts: online,
// typing, last seen).
class MeasuredText {
 public:
  qreal width(const QString& text, const QFont& font);
  // The text laid out once for painting in the font (plain, on one line).
  const QTextLayout& laidOut(const QString& text, const QFont& font);

 private:
  struct Measure {
    QString text;
    QFont font;
    qreal width = 0;
    std::shared_ptr<QTextLayout> laidOut;
  };
  Measure& measure(const QString& text, const QFont& font);
  static constexpr int kKept = 4;
  QList<Measure> _recent;  // the most recently asked first
};

// A 36 px avatar (radius 18): the chat's picture or the initials of the
// title (the kit's avatar) and, when online, its green dot.
class ChatTitleAvatar : public QWidget {
  Q_OBJECT
 public:
  explicit ChatTitleAvatar(QWidget* parent = nullptr);
  void set(const QString& url, const QString& title, bool online);
  bool online() const;
  QSize sizeHint() const override { return QSize(36, 36); }

 private:
  kit::AsyncAvatar* _avatar;
};

// The title's second line. Last-activity mode: typing, online, then the last
// seen date from the cache or its own fetch ("…" while loading, "--:--"
// without a date). Group mode: the typers, else "N of M online".
class ChatTitleSecondLine : public QWidget {
  Q_OBJECT
 public:
  enum class Mode { none, lastActivity, groupCount };
  ChatTitleSecondLine(AppController& app, AppBarPorts& ports, Clock& clock, QWidget* parent = nullptr);
  // From every build of the screen; the same inputs change nothing.
  void showLastActivity(const QString& userId, const QString& chatId, bool online);
  void showGroupCount(const Chat& chat);
  void showNothing();
  Mode mode() const { return _mode; }
  const QString& text() const { return _text; }
  bool green() const { return _green; }
  bool italic() const { return _italic; }
  // Updates made (each a repaint of this line only), for the benchmark.
  int updates() const { return _updates; }
  // The width of the text as drawn, unclipped.
  int textWidth() const;
  // The font the text is drawn in.
  QFont textFont() const;
  QSize sizeHint() const override;
  // Every published state: only the typing users of the chat and the account id are read.
  void onTypingState(const AppState& state);

 signals:
  // The text or its style changed (its width may have).
  void textChanged();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void fetch();
  void refresh();
  AppController& _app;
  AppBarPorts& _ports;
  Clock& _clock;
  Mode _mode = Mode::none;
  QString _userId, _chatId;
  bool _online = false;
  std::optional<Chat> _chat;
  QString _ownId;
  // _ChatLastActivityLine's state.
  std::optional<QDateTime> _lastSeen;
  bool _loading = false;
  int _fetchSeq = 0;
  QString _typers;
  bool _typing = false;
  QString _text;
  bool _green = false, _italic = false;
  mutable MeasuredText _measured;
  int _updates = 0;
};

// The lock of secret mode: closed and blue when on, open and outlined when off.
class HvLockButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit HvLockButton(QWidget* parent = nullptr);
  void setOn(bool on);
  bool on() const { return _on; }
  QSize sizeHint() const override { return QSize(36, 36); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  bool _on = false;
};

// The pinned bar: the push-pin icon, the title ("Pinned message 2 of 3"), the
// message's one-line summary and the list or close button.
// The pinned-message bar: the message summary banner with the push-pin
// icon, on the bar's surface with a separator under it.
class PinnedMessageBar : public QWidget {
  Q_OBJECT
 public:
  explicit PinnedMessageBar(QWidget* parent = nullptr);
  void set(const QString& title, const MessageChipSummary& summary, bool listButton);
  const QString& title() const { return _banner->spec().title; }
  const QString& summary() const { return _banner->spec().summary.text; }
  bool listButton() const { return _listButton; }
  MessageSummaryBanner* banner() const { return _banner; }
  QAbstractButton* trailingButton() const { return _banner->trailingButton(); }
  QSize sizeHint() const override { return QSize(320, kPinnedBarRowHeight); }

 signals:
  void tapped();
  void trailingTapped();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  bool _listButton = false;
  MessageSummaryBanner* _banner;
};

// The rows under the bar, stacked in order, each exactly its height.
class ChatAppBarStrip : public QWidget {
  Q_OBJECT
 public:
  explicit ChatAppBarStrip(QWidget* parent = nullptr);
  void setRows(const QList<AppBarStripRow>& rows);
  const QList<AppBarStripRow>& rows() const { return _rows; }
  int stripHeight() const { return appBarStripHeight(_rows); }
  kit::PrimaryButton* addToContactsButton() const { return _add; }
  PinnedMessageBar* pinnedBar() const { return _pinned; }
  QSize sizeHint() const override { return QSize(320, stripHeight()); }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout();
  QList<AppBarStripRow> _rows;
  QWidget* _addRow;
  kit::PrimaryButton* _add;
  PinnedMessageBar* _pinned;
};

}  // namespace app
