// The message menu and its neighbours, offscreen:
// - MenuOpen: the entries of a full record plus the popup's first frame (the
//   push with its first paint); must stay under 16 ms.
// - ChipsResync: re-syncing a row of 20 reaction chips to a new revision of
//   the message (one reaction changes hands); must stay under 50 us.
// - HotkeyFilter: one key event through the application-wide selection key
//   filter with two owners attached; must stay under 5 us.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include "app_ui_kit/navigator.h"
#include "app_ui_kit/theme.h"
#include "pelorin_chat/l10n/app_localizations.h"
#include "testing/fake_clock.h"
#include "ui/message_actions/chat_message_actions.h"
#include "ui/message_actions/message_reaction_chips_row.h"
#include "ui/message_actions/multi_select_hotkeys.h"

namespace {

// QApplication keeps references to argc and argv, so they are static and outlive this call. The
// platform variable must be set before the constructor reads it. The instance is created on the
// first call and never deleted, so no Qt teardown runs at exit.
QApplication& app() {
  static int argc = 1;
  static char name[] = "message_actions_bench";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

app::ChatMessageActions fullRecord() {
  app::ChatMessageFields f;
  f.id = "m1";
  f.chatId = "c1";
  f.text = "A caption";
  f.type = "file";
  f.meta = R"({"type":"file","data":{"upload_id":7,"content_type":"image/jpeg","filename":"p.jpg","filesize":10}})";
  app::ChatMessageActions a{.message = app::ChatMessage(f)};
  // One empty lambda is assigned from right to left through the chain, so each of these callbacks
  // is set. onReact takes an argument and needs its own.
  a.onReply = a.onForward = a.onCopy = a.onEdit = a.onToggleStar = a.onTogglePin = a.onViews = a.onSelect = a.onPrint = [] {};
  a.onReact = [](const QString&) {};
  a.showShortcutHints = true;
  return a;
}

void MenuOpen(benchmark::State& state) {
  app();
  QWidget window;
  kit::ThemeData::install(&window, kit::ThemeData::light());
  auto* nav = new kit::Navigator(&window);
  window.resize(1100, 760);
  nav->setGeometry(window.rect());
  QWidget* home = nullptr;
  // The builder fills home by reference, and the sheet below needs it, so this push and the event
  // pass come before the timed loop.
  nav->push(new kit::PageRoute([&home](QWidget*) { return home = new QWidget; }));
  window.show();
  QApplication::processEvents();
  const app::ChatMessageActions record = fullRecord();
  for (auto _ : state) {
    QCoro::Task<> menu = app::showChatMessageActionsSheet(home, {}, record);
    QApplication::processEvents();
    // repaint() paints synchronously, which keeps the first frame inside the timed part.
    window.repaint();
    // Closing the menu is not timed, and it keeps menus from piling up between iterations.
    state.PauseTiming();
    nav->pop();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(MenuOpen)->Unit(benchmark::kMillisecond);

// Symbol i gets i % 3 + 1 users, 39 reactions in all. shift moves every user id up: symbol 1 has
// u3 and u4 at shift 0, u4 and u5 at shift 1. Symbols and their counts stay the same.
QList<app::MessageReaction> reactions(int shift) {
  QList<app::MessageReaction> out;
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k <= i % 3; ++k) {
      app::MessageReaction r;
      r.symbol = QString(QChar(0x2600 + i));
      r.name = r.symbol;
      r.userId = QStringLiteral("u%1").arg(i * 3 + k + shift);
      out.append(r);
    }
  }
  return out;
}

void ChipsResync(benchmark::State& state) {
  app();
  testing_support::FakeClock clock;
  app::ReactionChipsInputs in;
  in.reactions = reactions(0);
  in.myUserId = "u4";
  app::MessageReactionChipsRow row(clock, in);
  // Both lists are built before the loop so that only the update is timed. The row starts with the
  // content of a, and the first pass sends b, so each update brings a change.
  const QList<app::MessageReaction> a = reactions(0), b = reactions(1);
  bool flip = false;
  for (auto _ : state) {
    in.reactions = flip ? a : b;
    flip = !flip;
    row.update(in);
    benchmark::DoNotOptimize(row.entryEmojis().size());
  }
}
BENCHMARK(ChipsResync)->Unit(benchmark::kMicrosecond);

// Only chat reports a selection, while both owners claim to be topmost. Delete and a plain letter
// alternate, so the figure is the mean of the two.
void HotkeyFilter(benchmark::State& state) {
  app();
  app::MultiSelectHotkeys home({.isSelecting = [] { return false; }, .isTopmost = [] { return true; }});
  app::MultiSelectHotkeys chat({.isSelecting = [] { return true; }, .isTopmost = [] { return true; },
                                .onDelete = [] { return true; }});
  home.attach();
  chat.attach();
  QWidget target;
  target.show();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  bool flip = false;
  for (auto _ : state) {
    QKeyEvent& e = flip ? del : letter;
    flip = !flip;
    // sendEvent delivers synchronously and takes no ownership, so the two stack events can be sent
    // again and again.
    benchmark::DoNotOptimize(QApplication::sendEvent(&target, &e));
  }
  chat.detach();
  home.detach();
}
BENCHMARK(HotkeyFilter)->Unit(benchmark::kMicrosecond);

}  // namespace

// The generated main creates no QApplication, which is why each benchmark calls app() first.
BENCHMARK_MAIN();
