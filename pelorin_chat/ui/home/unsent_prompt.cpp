/*
 * Asks the user about messages that failed to send, one bottom sheet at a time, and shows the
 * progress or result of a history sync in another sheet. The prompt waits for a navigator, then
 * loops: it picks a stale message not yet asked about, awaits the sheet's answer, and passes it to
 * the retry or delete hook. The sheet's buttons and the loop agree on the plain strings "retry"
 * and "delete". On the sync side, syncReportView turns a status into texts and a progress share,
 * and the report widget rebuilds itself from that view whenever the observed status changes.
 */
#include "ui/home/unsent_prompt.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app_ui_kit/buttons.h"
#include "app_ui_kit/navigator.h"
#include "app_ui_kit/paint.h"
#include "app_ui_kit/sheet_parts.h"
#include "app_ui_kit/sheets.h"
#include "app_ui_kit/theme.h"
#include "app_ui_kit/time_labels.h"
#include "models/message_meta.h"
#include "pelorin_chat/l10n/app_localizations.h"

namespace app::home {

namespace {

class IconBox : public QWidget {
 public:
  IconBox(kit::Icon icon, int size, QColor color) : _icon(icon), _color(color) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kit::paintIcon(p, _icon, QRectF(rect()), _color);
  }

 private:
  kit::Icon _icon;
  QColor _color;
};

QLabel* label(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Waits for the root navigator's context: every 100 ms, at most 100 looks.
QCoro::Task<QPointer<QWidget>> waitForNavigatorContext(Clock* clock, std::function<QWidget*()> context) {
  // Looks first and sleeps after, so a navigator that is already there costs no delay. A missing
  // context function counts as no navigator and uses up the full wait.
  for (int i = 0; i < UnsentMessagePrompt::kContextLooks; ++i) {
    if (QWidget* c = context ? context() : nullptr) co_return QPointer<QWidget>(c);
    co_await clock->sleep(UnsentMessagePrompt::kContextLookEvery);
  }
  co_return QPointer<QWidget>();
}

}  // namespace

QCoro::Task<> UnsentMessagePrompt::maybePromptUnsentMessages() {
  // A call during a run is dropped, not queued. The running loop rereads the message list after
  // each answer, so it can still pick up messages that arrived meanwhile.
  if (_running) co_return;
  _running = true;
  // The exception is held until _running is cleared and then passed on to the caller. Without
  // this, one throw would leave the flag set and block every later prompt.
  std::exception_ptr thrown;
  try {
    auto running = run();
    co_await std::move(running);
  } catch (...) {
    thrown = std::current_exception();
  }
  _running = false;
  if (thrown) std::rethrow_exception(thrown);
}

QCoro::Task<> UnsentMessagePrompt::run() {
  auto waiting = waitForNavigatorContext(_deps.clock, _deps.navigatorContext);
  const QPointer<QWidget> first = co_await std::move(waiting);
  // Nothing has been marked as asked at this point, so a later call starts afresh with the same
  // messages.
  if (!first) co_return;
  if (_deps.waitUntilUnlocked) {
    auto unlocked = _deps.waitUntilUnlocked();
    co_await std::move(unlocked);
  }
  while (true) {
    std::optional<ChatMessage> next;
    // The list is fetched anew on each pass, because messages can be sent, deleted or added while
    // a sheet is open. The first one with an unseen id wins.
    for (const ChatMessage& m : _deps.staleFailedMessages()) {
      if (!_promptedIds.contains(m->id)) {
        next = m;
        break;
      }
    }
    if (!next) co_return;
    // Marked before the question opens, so a dismissed message, which stays in the failed list, is
    // not picked again on the next pass. Without this the loop would ask about it forever.
    _promptedIds.insert((*next)->id);
    // The context is fetched again for each question, since the widget found at the start may be
    // gone after the unlock wait or an earlier sheet.
    QPointer<QWidget> context(_deps.navigatorContext ? _deps.navigatorContext() : nullptr);
    if (!context) co_return;
    const ChatMessage message = *next;
    auto asking = _deps.ask ? _deps.ask(context, message, _deps.data ? _deps.data() : AppData{})
                            : showUnsentMessageSheet(context, message, _deps.data ? _deps.data() : AppData{});
    const std::optional<QString> answer = co_await std::move(asking);
    // An empty answer matches neither string, so a dismissal simply goes on to the next message.
    // Retry is started without waiting, while a deletion is awaited so that it finishes before the
    // list is read again.
    if (answer == QLatin1String("retry")) {
      if (_deps.retry) _deps.retry(message->chatId, message->id);
    } else if (answer == QLatin1String("delete") && _deps.deleteLocal) {
      auto deleting = _deps.deleteLocal(message->chatId, message->id);
      co_await std::move(deleting);
    }
  }
}

// A chat that is not in the data gives an empty title, which the prompt text then shows as empty
// quotes.
QString unsentMessageChatTitle(const AppData& data, const ChatMessage& message) {
  for (const Chat& c : data.chats) {
    if (c->id == message->chatId) return c->title;
  }
  return QString();
}

QString unsentMessageDetailLine(const ChatMessage& message) {
  const QString text = message->text.trimmed();
  if (!text.isEmpty()) return text;
  // Reached only when the trimmed text is empty. Metadata that does not parse as a file leaves the
  // detail empty, and the sheet then omits that line.
  if (const std::optional<FileMessageMeta> file = FileMessageMeta::tryParse(message->meta)) return file->filename;
  return QString();
}

// The message and data are taken by value, so the coroutine frame owns them while it is suspended.
// A null context gives the same empty answer as a dismissal.
QCoro::Task<std::optional<QString>> showUnsentMessageSheet(QWidget* context, ChatMessage message, AppData data) {
  if (!context) co_return std::nullopt;
  const AppLocalizations t = textsFor(context);
  const QString when = kit::formatChatListItemDateTime(message->sentAt.toQDateTime(), t.localeName());
  const QString title = unsentMessageChatTitle(data, message);
  const QString detail = unsentMessageDetailLine(message);
  // Captures finished texts by value, so the builder does not depend on the message or the data
  // when it is called.
  auto builder = [t, when, title, detail](QWidget* parent) -> QWidget* {
    auto* sheet = new QWidget(parent);
    sheet->setObjectName(QStringLiteral("UnsentMessageSheet"));
    const kit::ThemeData theme = kit::ThemeData::of(parent);
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    // Created without a parent; adding it to the sheet's layout makes the sheet its owner.
    column->addWidget(new IconBox(kit::Icon::errorOutline, 56, theme.colors.error), 0, Qt::AlignHCenter);
    column->addWidget(label(t.unsentMessagePrompt(when, title), sheet));
    if (!detail.isEmpty()) {
      QLabel* d = label(QString(), sheet);
      d->setObjectName(QStringLiteral("UnsentMessageDetail"));
      QPalette pal = d->palette();
      pal.setColor(QPalette::WindowText, kit::ListColors::secondary(parent));
      d->setPalette(pal);
      // At most three lines, cut with an ellipsis.
      const QFontMetrics fm(d->font());
      QStringList lines;
      QString rest = detail;
      // The first two passes each take one line, and the third joins all that remains and cuts it
      // to 320 pixels. For "a", "b", "c", "d" on separate lines, the result is "a", "b" and "c d".
      for (int i = 0; i < 3 && !rest.isEmpty(); ++i) {
        const QString line = i == 2 ? fm.elidedText(rest.simplified(), Qt::ElideRight, 320) : rest.section(QLatin1Char('\n'), 0, 0);
        lines << line;
        rest = i == 2 ? QString() : rest.section(QLatin1Char('\n'), 1);
      }
      d->setText(lines.join(QLatin1Char('\n')));
      column->addWidget(d);
    }
    auto* retry = new kit::PrimaryButton(t.retry(), sheet);
    retry->setObjectName(QStringLiteral("UnsentRetry"));
    // This string is the sheet's result, and run() compares against it, so the two must change
    // together.
    retry->setOnPressed([sheet] { kit::closeRoute(sheet, QStringLiteral("retry")); });
    column->addWidget(retry);
    kit::SecondaryButton::Options del;
    del.label = t.delete_();
    del.color = theme.colors.error;
    auto* remove = new kit::SecondaryButton(del, sheet);
    remove->setObjectName(QStringLiteral("UnsentDelete"));
    remove->setOnPressed([sheet] { kit::closeRoute(sheet, QStringLiteral("delete")); });
    column->addWidget(remove);
    return sheet;
  };
  auto showing = kit::showAppBottomSheet<QString>(context, builder);
  std::optional<QString> answer = co_await std::move(showing);
  co_return answer;
}

// The order of the tests is the priority: running hides an earlier failure, and a failure hides an
// interruption. A missing status falls through to the completed title.
SyncReportView syncReportView(const AppLocalizations& t, const std::optional<HistorySyncStatus>& given) {
  const HistorySyncStatus s = given.value_or(HistorySyncStatus{});
  SyncReportView v;
  if (s.running) {
    v.title = t.syncMessagesRunning();
  } else if (s.failed) {
    v.title = t.syncMessagesFailed();
    v.note = s.error.value_or(QString());
  } else if (s.interrupted) {
    v.title = t.syncMessagesNotFinished();
    v.note = t.syncMessagesResumeNote();
  } else {
    v.title = t.syncMessagesDone();
  }
  const auto n = [](int value) { return QString::number(value); };
  // The set and order of rows stay fixed whatever the status, so callers can rely on row indexes.
  // Zero values change only the text of a row.
  v.rows = {
      {t.syncMessagesChats(), s.chatsTotal < 1 ? QStringLiteral("—") : t.syncMessagesProgress(s.chatsDone, s.chatsTotal)},
      {t.syncMessagesChecked(), n(s.messagesChecked)},
      {t.syncMessagesChatsRemoved(), n(s.chatsRemoved)},
      {t.syncMessagesRemoved(),
       s.messagesRemoved < 1 ? QStringLiteral("0") : t.syncMessagesRemovedInChats(s.messagesRemoved, s.chatsWithRemovals)},
      {t.syncMessagesChanged(), n(s.messagesChanged)},
      {t.syncMessagesAdded(), n(s.messagesAdded)},
  };
  v.running = s.running;
  // Progress stays unset while the total is below 1, which avoids dividing by zero and tells the
  // painter to draw the indeterminate strip. The cast keeps the fraction: 3 of 12 gives 0.25, not
  // 0.
  if (s.running && s.chatsTotal >= 1) v.progress = double(s.chatsDone) / s.chatsTotal;
  return v;
}

namespace {

// The report, rebuilt on every new status.
class SyncMessagesReport : public QWidget {
 public:
  SyncMessagesReport(Observable<std::optional<HistorySyncStatus>>* status, QWidget* parent)
      : QWidget(parent), _status(status) {
    setObjectName(QStringLiteral("SyncMessagesReport"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // The callback uses this widget, so the destructor must remove it. The status is held as a raw
    // pointer and has to outlive the widget; a null one gives a report that does not update.
    if (_status) _listener = _status->listen([this](const std::optional<HistorySyncStatus>&) { rebuild(); });
    // Fills the sheet at once from the current value, without waiting for the first change.
    rebuild();
  }
  ~SyncMessagesReport() override {
    if (_status && _listener) _status->unlisten(_listener);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The strip belongs to a running sync only. It is painted by this widget itself, in the 16
    // pixels that rebuild() leaves free at the bottom.
    if (!_view.running) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF strip(16, height() - 8, width() - 32, 4);
    const QColor primary = kit::ThemeData::of(this).colors.primary;
    QColor track = primary;
    track.setAlphaF(0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(strip, 2, 2);
    p.setBrush(primary);
    // Indeterminate while the total is unknown: a third of the strip.
    const double part = _view.progress.value_or(0.33);
    // The share is clamped so that a count above the total cannot draw past the track. At a width
    // of 400 the track is 368, and a share of 0.25 fills 92 of it.
    p.drawRoundedRect(QRectF(strip.left(), strip.top(), strip.width() * std::clamp(part, 0.0, 1.0), 4), 2, 2);
  }

 private:
  void rebuild() {
    _view = syncReportView(textsFor(this), _status ? _status->value() : std::nullopt);
    // takeAt hands over the layout item but not the widget inside it, so both are deleted. The
    // spacing item has no widget, and deleting null does nothing.
    while (QLayoutItem* item = _column->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    auto* bar = new kit::SheetTitleBar({.title = _view.title, .onClose = [this] { kit::closeRoute(this); }});
    _column->addWidget(bar);
    bool firstRow = true;
    for (const auto& [name, value] : _view.rows) {
      // Dividers go in front of every row but the first, so six rows get five lines and none
      // trails at the end.
      if (!firstRow) {
        auto* divider = new QFrame(this);
        divider->setFixedHeight(1);
        divider->setAutoFillBackground(true);
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, kit::ListColors::separator(this));
        divider->setPalette(pal);
        _column->addWidget(divider);
      }
      firstRow = false;
      auto* row = new QWidget(this);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(16, 10, 16, 10);
      line->addWidget(new QLabel(name, row));
      line->addStretch();
      auto* v = new QLabel(value, row);
      v->setObjectName(QStringLiteral("SyncValue"));
      line->addWidget(v);
      _column->addWidget(row);
    }
    if (!_view.note.isEmpty()) {
      QLabel* note = label(_view.note, this);
      QFont f = note->font();
      f.setPointSizeF(f.pointSizeF() * 0.85);
      note->setFont(f);
      QPalette pal = note->palette();
      pal.setColor(QPalette::WindowText, kit::ListColors::secondary(this));
      note->setPalette(pal);
      _column->addWidget(note);
    }
    // Keeps the bottom free for the progress strip, which lies from 8 to 4 pixels above the lower
    // edge.
    _column->addSpacing(16);
    // The strip is drawn from _view and is not a child widget, so a repaint is requested here for
    // new progress to appear.
    update();
  }

  Observable<std::optional<HistorySyncStatus>>* _status;
  // Zero means that no listener is registered, and the destructor then skips unlisten.
  int _listener = 0;
  QVBoxLayout* _column;
  SyncReportView _view;
};

}  // namespace

// The sheet closes without a value, so the bool result is ignored and waiting here only tells the
// caller that the sheet is gone. The status must stay alive for as long as the sheet does.
QCoro::Task<> showSyncMessagesReportSheet(QWidget* context, Observable<std::optional<HistorySyncStatus>>* status) {
  if (!context) co_return;
  auto showing = kit::showAppBottomSheet<bool>(context, [status](QWidget* parent) -> QWidget* {
    return new SyncMessagesReport(status, parent);
  });
  co_await std::move(showing);
}

QCoro::Task<> showSyncMessagesSheet(QWidget* context, std::function<void()> startSync,
                                    Observable<std::optional<HistorySyncStatus>>* status) {
  // The sync is started before the sheet opens, so a status it sets at once is already in the
  // first view. Later progress reaches the report through the observable, not through this call.
  if (startSync) startSync();
  auto showing = showSyncMessagesReportSheet(context, status);
  co_await std::move(showing);
}

}  // namespace app::home
