#pragma once
// Search in the chat: the prompt, search mode with its app bar and bottom
// panel, the list filtered to the messages whose shown text holds the query
// (memoised on the identity of the chat's message list, the query and the
// secret-mode flag), and the deep search, which loads older pages one after
// another while search mode is open (a run number ends an older loop; a
// zero-length wait between pages lets the screen draw), with pause and
// resume on an accumulating clock and the list following the oldest match
// until the user scrolls. A tap on a match closes search and jumps there.
//
// In secret mode the texts searched are decrypted ones, so the log lines
// give the query's length, never the query.

#include <QList>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <qcorotask.h>

#include "app_core_kit/clock.h"
#include "models/chat_message.h"
#include "models/message_list.h"
#include "ui/message_lines/message_search.h"
#include "ui/chat_detail_screen/chat_screen_core.h"

namespace app {

class ChatEntryAnchoring;
class ChatJumps;
class ChatSearchAppBar;
class ChatSearchPanel;
class HvService;
struct TimelineScrollStart;

// What the search reads of the companion link: linked, the armour test and the remembered plaintexts.
MessageSearchSources messageSearchSources(const AppLocalizations& texts, const AppData& data, const HvService* hv);

class ChatSearch : public QObject {
  Q_OBJECT
 public:
  static constexpr int kHeadPasses = 4;
  static constexpr std::chrono::milliseconds kHeadAnimation{220};

  ChatSearch(ChatScreenCore& core, Clock& clock, QObject* parent);
  void wire(ChatJumps& jumps, ChatEntryAnchoring& entry);
  // The bars shown while searching; made once by the screen.
  ChatSearchAppBar* makeAppBar(QWidget* parent);
  ChatSearchPanel* makePanel(QWidget* parent);
  // Every layout in search mode: the bars' state.
  void updateBars(int matches, std::optional<DateTime> oldestCached);

  // Set by the screen: dropping the first composer state, closing the reaction toolbar.
  std::function<void()> dismissComposerOverlayState;
  std::function<void()> closeReactionToolbar;

  // The chat menu's item and Ctrl+F; Esc and the close buttons.
  void enter();
  void exit() { _exitSearchMode(); }
  // The Esc chain's search step: true when it left search mode.
  bool handleEsc();
  bool filtering() const;

  QCoro::Task<> _promptSearch();
  void _applySearchQuery(const QString& query);
  QCoro::Task<> _startDeepSearch();
  void _stopDeepSearch();
  void _pauseDeepSearchClock();
  void _exitSearchMode();
  QList<ChatMessage> _searchResults(const QList<ChatMessage>& messages, const QString& query, bool secretMode);
  void _trackSearchHead(const QList<ChatMessage>& results);
  QCoro::Task<> _scrollSearchToHead(int run);
  QCoro::Task<> _jumpFromSearch(ChatMessage message);
  // A scroll of the list started: a drag, or any scroll that is not the search's own, ends the following.
  void onScrollStarted(const TimelineScrollStart& details);

  // State, for the bars and tests.
  bool deepSearchRunning() const { return _deepSearchRunning; }
  const std::optional<QString>& deepSearchError() const { return _deepSearchError; }
  std::chrono::milliseconds elapsed() const;  // the clock's value now
  bool followingHead() const { return _searchFollowHead; }
  int memoComputations() const { return _memoComputations; }
  ChatSearchAppBar* appBar() const { return _appBar; }
  ChatSearchPanel* panel() const { return _panel; }

 private:
  QCoro::Task<> startAfterFrame(bool entering);
  QCoro::Task<> runDeepSearch(int run);
  void finishDeepSearch(int run);
  void setPopBlocked(bool blocked);
  bool secretModeShown() const;
  void log(const QString& text) const;
  QString queryForLog() const;

  ChatScreenCore& _core;
  Clock& _clock;
  ChatJumps* _jumps = nullptr;
  ChatEntryAnchoring* _entry = nullptr;
  ChatSearchAppBar* _appBar = nullptr;
  ChatSearchPanel* _panel = nullptr;
  bool _popBlocked = false;

  bool _deepSearchRunning = false;
  int _deepSearchSeq = 0;
  std::optional<QString> _deepSearchError;
  qint64 _deepSearchElapsedMs = 0;
  std::optional<qint64> _deepSearchStartedAtMs;  // monotonic; none while paused
  bool _searchFollowHead = false;
  std::optional<QString> _searchHeadId;
  int _searchHeadSeq = 0;
  int _searchHeadScrolls = 0;
  // The memo of _searchResults.
  std::optional<MessageList> _searchCacheMessages;
  QString _searchCacheQuery;
  bool _searchCacheSecret = false;
  QList<ChatMessage> _searchCacheResults;
  int _memoComputations = 0;
  // The searchable texts, kept per message across queries.
  ChatMessageSearchTexts _searchTexts;
};

}  // namespace app
