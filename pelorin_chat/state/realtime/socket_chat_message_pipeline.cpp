/*
 * Turns the socket's loosely shaped JSON payloads into typed results for the chat store: server
 * events, an optimistic message, or a typing indicator to clear. Each apply method first refuses a
 * payload over the limits, then indexes it and its nested "message" object once and reads values
 * through the pick functions, which try alternative key names in order. The action or command word
 * selects the result; an unknown one falls through to a general outcome. Nothing here changes chat
 * state: the results are for the caller to apply, and the lasting effects go through callbacks
 * that log or start resolving a user id.
 */
#include "state/realtime/socket_chat_message_pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "utils/api_date_time.h"

namespace app {

namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A text or a number as text; anything else is absent.
std::optional<QString> scalarText(const nlohmann::json& v) {
  if (v.is_string()) return q(v.get_ref<const std::string&>());
  if (v.is_number_integer()) return QString::number(v.get<qint64>());
  if (v.is_number_unsigned()) return QString::number(v.get<quint64>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    // Seventeen significant digits are enough to tell any two doubles apart, and a whole value
    // prints without a fraction: 12.0 becomes "12".
    return QString::number(d, 'g', 17);
  }
  return std::nullopt;
}

using Object = nlohmann::json::object_t;

// The members of one payload object, for the readers' many lookups by key, of
// which most ask for a key the payload lacks: a mask of the present keys'
// length, first and last character turns those away without comparing; the
// others are found by length, then bytes. An object of more members than are
// kept here is searched in its map.
class Members {
 public:
  // Keeps views and pointers into the payload, so the payload must outlive this object and stay
  // unchanged. Null or a non-object leaves the mask at 0 and the map null, and then find answers
  // null for every key.
  explicit Members(const nlohmann::json* object) {
    if (!object || !object->is_object()) return;
    const auto& map = object->get_ref<const Object&>();
    if (map.size() > size_t(kKept)) {
      _map = &map;
      return;
    }
    for (const auto& [key, value] : map) {
      _keys[_count] = key;
      _values[_count] = &value;
      _mask |= bit(key);
      ++_count;
    }
  }
  Members(const Members&) = delete;
  Members& operator=(const Members&) = delete;

  // The picked text of a member read before, or null: the readers of one
  // event ask for the same ids more than once.
  const QString* picked(const nlohmann::json* value) const {
    for (int i = 0; i < _pickedCount; ++i) {
      if (_pickedValues[i] == value) return &_pickedTexts[i];
    }
    return nullptr;
  }
  void rememberPicked(const nlohmann::json* value, const QString& text) const {
    // With all places taken, later texts are simply read again on each request, which costs time
    // but changes no result.
    if (_pickedCount == kPicked) return;
    _pickedValues[_pickedCount] = value;
    _pickedTexts[_pickedCount] = text;
    ++_pickedCount;
  }

  // Small enough to be inlined: most keys are turned away by the mask.
  const nlohmann::json* find(std::string_view key) const {
    // A set bit only means that the key may be present, so findAmongAll still compares. The mask
    // is not filled when the map is searched, hence the test of _map first.
    if (!_map && !(_mask & bit(key))) return nullptr;
    return findAmongAll(key);
  }

 private:
  static constexpr int kKept = 24;
  static constexpr int kPicked = 8;
  const nlohmann::json* findAmongAll(std::string_view key) const {
    if (_map) {
      const auto it = _map->find(key);
      return it == _map->end() ? nullptr : &it->second;
    }
    for (int i = 0; i < _count; ++i) {
      if (_keys[i] == key) return _values[i];
    }
    return nullptr;
  }
  // For "id" the sum is 2*31 + 105*7 + 100 = 897, and 897 & 63 = 1, so bit 1. Keys alike in length
  // and in both end characters, such as "body" and "boxy", share a bit, which costs a comparison
  // but never hides a member.
  static quint64 bit(std::string_view key) {
    const unsigned h = key.empty() ? 0u : unsigned(key.size()) * 31u + unsigned(uchar(key.front())) * 7u + unsigned(uchar(key.back()));
    return quint64(1) << (h & 63u);
  }
  const Object* _map = nullptr;
  std::string_view _keys[kKept];  // only the first _count are set
  const nlohmann::json* _values[kKept];
  quint64 _mask = 0;
  int _count = 0;
  // Mutable because the readers hold the object const while they fill this memory; for that reason
  // one Members must not be read from two threads at once.
  mutable const nlohmann::json* _pickedValues[kPicked];  // only the first _pickedCount are set
  mutable QString _pickedTexts[kPicked];
  mutable int _pickedCount = 0;
};

// The object under "message", or null.
const Payload* nestedMessage(const Members& members) {
  const auto* m = members.find("message");
  return m && m->is_object() ? m : nullptr;
}

// A text over the limit becomes empty, not shortened: a shortened id could equal the id of
// something else. A text of exactly max characters is kept.
QString capped(QString s, int max) { return s.size() > max ? QString() : s; }

using Keys = std::initializer_list<std::string_view>;

const Keys kChatKeys = {"chatId", "chat_id", "ChatId"};
// Order decides between several ids: {"id":7,"messageId":9} gives "9". The key chatmessage_id
// comes last here, so the reaction branch uses a list of its own that begins with it.
const Keys kMessageKeys = {"messageId", "message_id", "messageid", "id", "_id", "Id", "MessageId", "chatmessage_id"};

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

const std::initializer_list<std::string_view> kCreatedWords = {"messagecreated", "message-created", "created"};

// No white space to trim at either end: an ASCII character that is not
// white space (a character QString trims is either ASCII or begins with a
// byte over 0x7f).
bool plainEnds(const std::string& s) {
  auto plain = [](unsigned char c) { return c < 0x80 && c != ' ' && (c < '\t' || c > '\r'); };
  return !s.empty() && plain(uchar(s.front())) && plain(uchar(s.back()));
}

// A member's text as _pickString reads it: trimmed, empty when absent.
QString pickedText(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (plainEnds(text)) return q(text);
  }
  auto t = scalarText(value);
  return t ? std::move(*t).trimmed() : QString();
}

// Only ASCII, and nothing to trim: a text the readers may take as it is.
bool plainAscii(const std::string& s) {
  return plainEnds(s) && std::all_of(s.begin(), s.end(), [](char c) { return uchar(c) < 0x80; });
}

// _pickString over an object's members.
QString pick(const Members& members, Keys keys) {
  for (const std::string_view k : keys) {
    const nlohmann::json* it = members.find(k);
    if (!it || it->is_null()) continue;
    if (const QString* seen = members.picked(it)) {
      if (!seen->isEmpty()) return *seen;
      continue;
    }
    QString text = pickedText(*it);
    // Blank texts are remembered too, so the next reader passes over such a member without
    // converting it again.
    members.rememberPicked(it, text);
    if (!text.isEmpty()) return text;
  }
  return {};
}

// A picked word lowered and cut to `max` characters, as UTF-8 for comparing
// with the known words: a plain ASCII word is lowered where it is, without a
// QString.
std::string pickWord(const Members& members, Keys keys, qsizetype max) {
  // Both paths have to give the same word. In plain ASCII a byte is a character, so cutting by
  // bytes equals the cut that left() makes below. "Message-Read" takes the short path to
  // "message-read"; " Edited " needs trimming and takes the long one to "edited".
  for (const std::string_view k : keys) {
    const nlohmann::json* it = members.find(k);
    if (!it || it->is_null()) continue;
    if (it->is_string()) {
      const std::string& text = it->get_ref<const std::string&>();
      if (plainAscii(text)) {
        std::string word = text.substr(0, size_t(max));
        for (char& c : word) {
          if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        }
        return word;
      }
    }
    const QString text = pickedText(*it);
    if (!text.isEmpty()) return text.toLower().left(max).toStdString();
  }
  return {};
}

// An over-long value gives nullopt at once; later keys are not tried in its place.
std::optional<QString> optionalPick(const Members& m, Keys keys) {
  const QString v = pick(m, keys);
  if (v.isEmpty()) return std::nullopt;
  return capped(v, kMaxIdLength).isEmpty() ? std::nullopt : std::optional<QString>(v);
}

// A payload's members and those of the object under "message" (none if absent).
struct PayloadMembers {
  // Members are initialised in the order of their declaration, and each one is built from the one
  // before, so top, innerObject and inner must stay declared in this order.
  explicit PayloadMembers(const Payload& payload) : top(&payload), innerObject(nestedMessage(top)), inner(innerObject) {}
  Members top;
  const Payload* innerObject;
  Members inner;
};

// The first of the keys in the payload, else in its "message", capped.
QString pickIdOf(const PayloadMembers& m, Keys keys) {
  // The limit is applied after the choice, so an over-long id at the top level gives an empty
  // result and does not turn the search to the nested object.
  QString v = pick(m.top, keys);
  if (v.isEmpty() && m.innerObject) v = pick(m.inner, keys);
  return capped(v, kMaxIdLength);
}

std::optional<DateTime> parseUtc(QStringView text) {
  if (text.isEmpty() || text.size() > 64) return std::nullopt;
  try {
    const ApiDateTime t = parseApiDateTimeUtc(text);
    // The range is checked before the DateTime is built, so a date that parses but lies outside
    // what DateTime can hold counts as no date.
    if (!DateTime::isInRange(t.microsecondsSinceEpoch())) return std::nullopt;
    return DateTime::utc(t.microsecondsSinceEpoch());
  } catch (...) {
    // A text the parser rejects by throwing ends here as nullopt, so one bad date cannot break off
    // the handling of an event.
    return std::nullopt;
  }
}

// parseUtc of the picked text; a plain ASCII date is read where it is,
// without a QString.
std::optional<DateTime> pickUtc(const Members& members, Keys keys) {
  // The first member with any text decides. If it does not parse, the result is nullopt and the
  // remaining keys are not tried.
  for (const std::string_view k : keys) {
    const nlohmann::json* it = members.find(k);
    if (!it || it->is_null()) continue;
    if (it->is_string()) {
      const std::string& text = it->get_ref<const std::string&>();
      if (plainAscii(text)) {
        // Must stay ahead of the copy: the buffer below holds 64 characters. Widening byte by byte
        // is right only because the text is known to be ASCII.
        if (text.size() > 64) return std::nullopt;
        char16_t wide[64];
        std::copy(text.begin(), text.end(), wide);
        return parseUtc(QStringView(wide, qsizetype(text.size())));
      }
    }
    const QString text = pickedText(*it);
    if (!text.isEmpty()) return parseUtc(text);
  }
  return std::nullopt;
}

// Tells internal numeric ids from public ones: "42" gives 42, while an empty text, "42a" or a
// number beyond 64 bits gives nullopt.
std::optional<qint64> wholeNumber(const QString& text) {
  bool ok = false;
  const qint64 n = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

// ---- events -------------------------------------------------------------------

QString eventTypeName(const ChatServerEvent& event) {
  // Indexed by the position of the event's type in the ChatServerEvent variant, so a type added to
  // or moved in the variant needs the same change here.
  static const char* names[] = {"UserPresenceChanged", "ChatDeleted", "ChatCleared", "ChatPinsChanged", "ChatUpdated",
                                "MessageReceived", "MessageReactionsChanged", "MessageDeleted", "MessageEdited",
                                "MessageStateChanged"};
  return QString::fromLatin1(names[event.index()]);
}

QString eventText(const ChatServerEvent& event) {
  return std::visit(
      [](const auto& e) -> QString {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, UserPresenceChanged>) {
          return QStringLiteral("UserPresenceChanged(userId=%1, online=%2)").arg(e.userId, e.online ? "true" : "false");
        } else if constexpr (std::is_same_v<E, ChatCleared>) {
          return QStringLiteral("ChatCleared(chatId=%1, clearedAt=%2)")
              .arg(e.chatId, e.clearedAt ? e.clearedAt->toIso8601() : QStringLiteral("null"));
        } else if constexpr (std::is_same_v<E, MessageStateChanged>) {
          return QStringLiteral("MessageStateChanged(chatId=%1, messageId=%2, state=%3, actionUserId=%4)")
              .arg(e.chatId, e.messageId, toXmlValue(e.state), e.actionUserId.value_or(QStringLiteral("null")));
        } else if constexpr (requires { e.messageId; }) {
          // Covers the remaining events that have a messageId, without naming their type.
          // MessageStateChanged has one too, so its own branch has to come before this one or its
          // state and user would be lost from the text.
          return QStringLiteral("(chatId=%1, messageId=%2)").arg(e.chatId, e.messageId);
        } else {
          return QStringLiteral("(chatId=%1)").arg(e.chatId);
        }
      },
      event);
}

bool operator==(const ChatServerEvent& a, const ChatServerEvent& b) {
  // The index is needed because texts can coincide: MessageEdited and MessageDeleted for chat 1
  // and message 2 both read "(chatId=1, messageId=2)". Two events differing only in a field that
  // eventText leaves out compare as equal.
  return a.index() == b.index() && eventText(a) == eventText(b);
}

// ---- pickers ------------------------------------------------------------------

bool payloadAcceptable(const Payload& payload, QString* reason) {
  auto refuse = [reason](const QString& why) {
    if (reason) *reason = why;
    return false;
  };
  if (!payload.is_object()) return refuse(QStringLiteral("not a map"));
  // Limits the top level only; nested objects are bounded by the byte count below.
  if (payload.size() > size_t(kMaxPayloadKeys)) return refuse(QStringLiteral("%1 keys").arg(payload.size()));
  // The texts' total length bounds the work of every reader.
  qint64 bytes = 0;
  // An explicit stack in place of recursion, so a deeply nested payload cannot exhaust the call
  // stack.
  std::vector<const nlohmann::json*> pending;
  pending.reserve(32);
  pending.push_back(&payload);
  while (!pending.empty()) {
    const auto* v = pending.back();
    pending.pop_back();
    if (v->is_string()) bytes += qint64(v->get_ref<const std::string&>().size());
    else if (v->is_structured()) {
      // Each container adds its number of members, so numbers and empty values count as well.
      // {"a":"xyz"} comes to 1 for the member, 1 for the key and 3 for the text, 5 in all.
      bytes += qint64(v->size());
      for (auto it = v->begin(); it != v->end(); ++it) {
        if (v->is_object()) bytes += qint64(it.key().size());
        pending.push_back(&*it);
      }
    }
    // Tested after every value, so the walk ends soon after the limit is passed; a total equal to
    // the limit is accepted.
    if (bytes > kMaxPayloadBytes) return refuse(QStringLiteral("over %1 bytes").arg(kMaxPayloadBytes));
  }
  return true;
}

QString pickString(const Payload& payload, std::initializer_list<std::string_view> keys) { return pick(Members(&payload), keys); }

QString pickChatIdFromPayload(const Payload& payload) { return pickIdOf(PayloadMembers(payload), kChatKeys); }

QString pickMessageIdFromPayload(const Payload& payload) { return pickIdOf(PayloadMembers(payload), kMessageKeys); }

// Lists names without their values, at most 50 of them and 64 characters each, which keeps the log
// lines short.
QString payloadKeys(const Payload& payload) {
  QStringList keys;
  if (payload.is_object()) {
    for (auto it = payload.begin(); it != payload.end() && keys.size() < 50; ++it) keys << q(it.key()).left(64);
  }
  return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// ---- readers ----------------------------------------------------------------------

namespace {

// The message of a payload whose members the pipeline has read already.
std::optional<ChatMessage> readChatMessage(const PayloadMembers& m, const QString& chatId, const SocketPayloadContext& ctx) {
  // Without an id or a readable sending time there is no message; applyChatMessageAction then
  // falls back to a plain MessageReceived.
  const QString id = pickIdOf(m, kMessageKeys);
  if (id.isEmpty()) return std::nullopt;
  const auto sentUtc = pickUtc(m.top, {"sent_at", "sentAt", "created", "createdAt", "created_at", "datetime", "date"});
  if (!sentUtc) return std::nullopt;
  const Payload* inner = m.innerObject;
  QString text;
  // The key "message" has two uses: a string is the text itself, an object is the nested message
  // that m.inner reads.
  if (const auto* it = m.top.find("message"); it && it->is_string()) text = q(it->get<std::string>()).trimmed();
  if (text.isEmpty()) text = pick(m.top, {"text", "body", "content", "Text", "Body"});
  if (text.isEmpty() && inner) text = pick(m.inner, {"text", "body", "content", "message", "Text", "Body"});
  // An over-long text refuses the whole message; it is not cut, so no partial text is ever shown
  // as the message.
  if (text.size() > kMaxTextLength) return std::nullopt;
  QString type = pick(m.top, {"type", "contenttype", "content_type", "message_type", "MessageType", "messagetype"});
  if (type.isEmpty() && inner) type = pick(m.inner, {"type", "message_type", "MessageType"});
  if (type.size() > kMaxIdLength) return std::nullopt;
  // An empty text is accepted as long as the payload names a type.
  if (text.isEmpty() && type.isEmpty()) return std::nullopt;

  const QString rawSender = capped(pick(m.top, {"userId", "user_id", "sender", "sender_id", "fromuserid", "FromUserId", "from"}), kMaxIdLength);
  QString sender = rawSender;
  // A numeric sender is replaced by its public id when that is cached. With 42 cached as "ab7" the
  // message carries "ab7"; otherwise it carries "42" for now and resolving is started.
  const auto senderNumber = wholeNumber(rawSender);
  if (senderNumber && ctx.cachedPublicId) {
    const auto cached = ctx.cachedPublicId(*senderNumber);
    if (cached && !cached->isEmpty()) sender = *cached;
    else if (ctx.startResolve) ctx.startResolve(*senderNumber);
  }
  // Three ways to recognise the account: by internal number, by public id after the replacement
  // above, and by the id the socket uses, compared with the sender as it was sent. The checks for
  // zero and empty keep an unknown sender from matching an account id that is not set.
  const bool isMe = (ctx.accountInternalId > 0 && senderNumber == ctx.accountInternalId) ||
                    (!sender.isEmpty() && sender == ctx.accountQrId) ||
                    (!rawSender.isEmpty() && !ctx.socketUserId.isEmpty() && rawSender == ctx.socketUserId);
  QString senderName;
  if (!isMe && !sender.isEmpty() && ctx.contacts) {
    for (const auto& c : *ctx.contacts) {
      if (c.id == sender) {
        senderName = c.name;
        break;
      }
    }
  }
  const auto updatedUtc = pickUtc(m.top, {"updated", "updatedAt", "updated_at"});
  const QString stateText = pick(m.top, {"state", "messagestate", "message_state", "MessageState", "aasm_state", "aasmState"});
  // An absent or unknown state counts as created, and an absent or unknown status as undefined;
  // neither one refuses the message.
  const auto state = (stateText.isEmpty() ? std::nullopt : chatMessageStateFromAny(stateText.left(64))).value_or(ChatMessageState::created);
  const auto status = chatMessageStatusFromAny(pick(m.top, {"status", "messagestatus", "message_status", "MessageStatus"}).left(64))
                          .value_or(ChatMessageStatus::undefined);
  std::optional<QString> meta;
  const nlohmann::json* metaValue = nullptr;
  // The first member that is not null wins, even if it turns out to be empty: a top-level {} means
  // that the nested metadata is not looked at.
  for (const std::string_view k : Keys{"metadata", "meta", "Metadata"}) {
    const auto* it = m.top.find(k);
    if (it && !it->is_null()) {
      metaValue = it;
      break;
    }
  }
  if (!metaValue && inner) {
    for (const std::string_view k : Keys{"metadata", "meta"}) {
      const auto* it = m.inner.find(k);
      if (it && !it->is_null()) {
        metaValue = it;
        break;
      }
    }
  }
  if (metaValue) {
    // An object is stored as compact JSON text. The replace handler substitutes invalid UTF-8,
    // where dump would otherwise throw. Empty objects, blank strings and other kinds of value
    // leave meta unset.
    if (metaValue->is_object() && !metaValue->empty()) meta = q(metaValue->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    else if (metaValue->is_string() && !q(metaValue->get<std::string>()).trimmed().isEmpty()) meta = q(metaValue->get<std::string>());
    if (meta && meta->size() > kMaxTextLength) return std::nullopt;
  }
  ChatMessageFields f;
  f.id = id;
  f.chatId = chatId;
  if (!sender.isEmpty()) f.userId = sender;
  if (!type.isEmpty()) f.type = type;
  f.meta = meta;
  f.statusCode = toXmlValue(status);
  f.senderName = senderName;
  f.text = text;
  f.sentAt = sentUtc->toLocal();
  // A message without an update time counts as last updated when it was sent.
  f.updatedAt = (updatedUtc ? *updatedUtc : *sentUtc).toLocal();
  f.isMe = isMe;
  f.state = state;
  f.status = status;
  // Only the account's own messages carry a client token, as only they can be the echo of
  // something this client sent.
  if (isMe) {
    const auto token = optionalPick(m.top, {"client_message_id", "clientMessageId", "client_msg_id", "clientMsgId", "uid"});
    f.clientToken = token;
  }
  return ChatMessage(std::move(f));
}

}  // namespace

std::optional<ChatMessage> tryChatMessageFromSocketPayload(const Payload& payload, const QString& chatId,
                                                           const SocketPayloadContext& ctx) {
  return readChatMessage(PayloadMembers(payload), chatId, ctx);
}

std::optional<QList<MessageReaction>> tryReactionsFromSocketPayload(const Payload& payload, const SocketPayloadContext& ctx,
                                                                    DateTime nowUtc) {
  const nlohmann::json* list = nullptr;
  const Members top(&payload);
  // The payload itself is searched before its nested message, and the first member found is final,
  // even when it is not an array.
  for (const Payload* where : {&payload, nestedMessage(top)}) {
    if (!where || list) continue;
    for (const char* k : {"reactions", "Reactions"}) {
      const auto it = where->find(k);
      if (it != where->end()) {
        list = &*it;
        break;
      }
    }
  }
  // Nullopt means that the reactions could not be told, whereas an empty list means that there are
  // none; callers must keep the two apart.
  if (!list || !list->is_array()) return std::nullopt;
  QList<MessageReaction> out;
  for (const auto& e : *list) {
    if (!e.is_object()) continue;
    const Members m(&e);
    QString symbol = pick(m, {"symbol", "Symbol"}).left(64);
    const QString name = pick(m, {"name", "Name"}).left(128);
    // Symbol and name stand in for each other when one is missing; an entry with neither, or
    // without a user, is skipped.
    if (symbol.isEmpty()) symbol = name;
    if (symbol.isEmpty()) continue;
    QString userId = capped(pick(m, {"user_id", "userId", "UserId"}), kMaxIdLength);
    if (userId.isEmpty()) continue;
    if (const auto n = wholeNumber(userId)) {
      // The account's own number is translated without the cache, so an own reaction does not have
      // to wait for resolving.
      if (ctx.accountInternalId > 0 && *n == ctx.accountInternalId && !ctx.accountQrId.isEmpty()) {
        userId = ctx.accountQrId;
      } else {
        if (!ctx.cachedPublicId) return std::nullopt;
        const auto cached = ctx.cachedPublicId(*n);
        if (!cached || cached->isEmpty()) {
          if (ctx.startResolve) ctx.startResolve(*n);
          // One unresolved user gives up the whole list, since a list lacking that reaction would
          // look complete. The lookup started just above lets a later read succeed.
          return std::nullopt;
        }
        userId = *cached;
      }
    }
    MessageReaction r;
    const QString rid = capped(pick(m, {"id", "Id", "_id"}), kMaxIdLength);
    if (!rid.isEmpty()) r.id = rid;
    r.symbol = symbol;
    r.name = name.isEmpty() ? symbol : name;
    r.userId = userId;
    // A reaction without a readable time gets the caller's current time, so both dates are always
    // set.
    r.createdAt = pickUtc(m, {"created_at", "createdAt", "created", "sent_at", "sentAt"}).value_or(nowUtc);
    r.updatedAt = pickUtc(m, {"updated_at", "updatedAt", "updated"}).value_or(nowUtc);
    out << r;
  }
  return out;
}

// ---- the pipeline -------------------------------------------------------------------

SocketChatMessagePipeline::SocketChatMessagePipeline(Context context, ReadReactions readReactions, Log log)
    : _context(std::move(context)), _readReactions(std::move(readReactions)), _log(std::move(log)) {}

SocketChatMessageResult SocketChatMessagePipeline::applyTrivial(const Payload& payload, Trivial kind) const {
  if (!payloadAcceptable(payload)) return {};
  const PayloadMembers m(payload);
  const QString chatId = pickIdOf(m, kChatKeys);
  const QString messageId = pickIdOf(m, kMessageKeys);
  // Both ids are required; if either is missing the result is empty and the payload has no effect.
  if (chatId.isEmpty() || messageId.isEmpty()) return {};
  SocketChatMessageResult r;
  if (kind == Trivial::updated) r.events << MessageEdited{chatId, messageId};
  else r.events << MessageDeleted{chatId, messageId};
  return r;
}

SocketChatMessageResult SocketChatMessagePipeline::applyChatMessageAction(const Payload& payload) const {
  QString why;
  if (!payloadAcceptable(payload, &why)) {
    if (_log) _log(QStringLiteral("refused payload: ") + why);
    return {};
  }
  const PayloadMembers m(payload);
  const QString chatId = pickIdOf(m, kChatKeys);
  if (chatId.isEmpty()) return {};
  const std::string action = pickWord(m.top, {"action", "messageaction", "command"}, 64);
  const QString messageId = pickIdOf(m, kMessageKeys);
  const auto actionUserId = optionalPick(m.top, {"action_user_id", "actionUserId", "actor_user_id", "actorUserId",
                                                   "triggered_by_user_id", "triggeredByUserId"});
  const auto clientMessageId = optionalPick(m.top, {"client_message_id", "clientMessageId", "client_msg_id", "clientMsgId", "uid"});
  // A payload without an action word is taken as a new message.
  const bool created = action.empty() || isOneOf(action, kCreatedWords);
  if (created && _log) {
    _log(joinedText({u"a6 chatId=", chatId, u" id=", messageId, u" actionUserId=", actionUserId.value_or(QString()),
                     u" clientMessageId=", clientMessageId.value_or(QStringLiteral("<none>"))}));
  }
  SocketChatMessageResult r;
  if (isOneOf(action, {"updated", "message-updated", "messageupdated", "edited"})) {
    if (messageId.isEmpty()) {
      if (_log) _log(QStringLiteral("updated: no messageId chatId=%1 keys=%2").arg(chatId, payloadKeys(payload)));
      return {};
    }
    r.events << MessageEdited{chatId, messageId};
    return r;
  }
  if (isOneOf(action, {"deleted", "message-deleted", "messagedeleted"})) {
    if (messageId.isEmpty()) {
      if (_log) _log(QStringLiteral("deleted: no messageId chatId=%1 keys=%2").arg(chatId, payloadKeys(payload)));
      return {};
    }
    r.events << MessageDeleted{chatId, messageId};
    return r;
  }
  if (isOneOf(action, {"reaction-created", "reactioncreated", "reaction-updated", "reactionupdated", "reaction-destroyed",
                       "reactiondestroyed", "reaction-changed", "reactionchanged", "reaction-set", "reactionset",
                       "reaction-cleared", "reactioncleared", "reaction-deleted", "reactiondeleted"})) {
    // Looks for chatmessage_id first and leaves out the plain "id" keys, so a payload holding only
    // "id" is not taken as naming the message reacted to.
    const QString reactionMessageId = capped(
        pick(m.top, {"chatmessage_id", "chatMessageId", "chatmessageId", "messageId", "message_id", "messageid"}), kMaxIdLength);
    if (reactionMessageId.isEmpty()) {
      if (_log) _log(QStringLiteral("reaction: no messageId chatId=%1 keys=%2").arg(chatId, payloadKeys(payload)));
      return {};
    }
    // Read for its lasting effect: unknown numeric user ids start resolving.
    if (_readReactions) _readReactions(payload);
    r.events << MessageReactionsChanged{chatId, reactionMessageId};
    return r;
  }
  if (isOneOf(action, {"deliveredmessage", "message-delivered", "messagedelivered", "messagedeliveredtoallusers", "delivered"})) {
    if (messageId.isEmpty()) return {};
    r.events << MessageStateChanged{chatId, messageId, ChatMessageState::delivered, actionUserId};
    return r;
  }
  // Read by some and read by all both become the one state read.
  if (isOneOf(action, {"messagereadbyallusers", "messagereadbysomeusers", "message-read", "messageread", "read"})) {
    if (messageId.isEmpty()) return {};
    r.events << MessageStateChanged{chatId, messageId, ChatMessageState::read, actionUserId};
    return r;
  }
  const std::string stateOverride = pickWord(m.top, {"aasm_state", "aasmState"}, kMaxTextLength);
  // Comes after the action words and before the reading of a message, so
  // {"chatId":5,"id":9,"aasm_state":"read"} is a state change of message 9 and not a new message,
  // and it clears no typing indicator.
  if (!messageId.isEmpty() && (stateOverride == "delivered" || stateOverride == "read")) {
    r.events << MessageStateChanged{chatId, messageId, stateOverride == "read" ? ChatMessageState::read : ChatMessageState::delivered,
                                    actionUserId};
    return r;
  }
  // Set before the message is read, so typing ends even when the reading fails. An unknown action
  // word also goes on to the reading below, but leaves typing alone.
  if (created) {
    r.clearTypingChatId = chatId;
    r.clearTypingUserId = optionalPick(m.top, {"user_id", "userId", "fromuser_id", "fromUserId"});
  }
  // With no context function, or with a payload that does not make a message, the event names just
  // the chat.
  auto message = _context ? readChatMessage(m, chatId, _context()) : std::nullopt;
  if (!message) {
    if (_log) _log(QStringLiteral("fallback chatId=%1 (payload keys: %2)").arg(chatId, payloadKeys(payload)));
    r.events << MessageReceived{chatId};
    return r;
  }
  if (_log) {
    _log(joinedText({u"optimistic chatId=", chatId, u" id=", messageId, u" isMe=", (*message)->isMe ? u"true" : u"false"}));
  }
  // Here the result carries no events: this method returns either an optimistic message or an
  // event, not both.
  r.optimistic = std::move(message);
  return r;
}

SocketChatMessageResult SocketChatMessagePipeline::applySystemNotification(const Payload& payload) const {
  if (!payloadAcceptable(payload)) return {};
  const PayloadMembers m(payload);
  const std::string command = pickWord(m.top, {"command", "Command", "action", "Action"}, 64);
  const QString chatId = pickIdOf(m, kChatKeys);
  const QString messageId = pickIdOf(m, kMessageKeys);
  if (chatId.isEmpty()) return {};
  const auto actionUserId = optionalPick(m.top, {"action_user_id", "actionUserId", "actor_user_id", "actorUserId",
                                                   "triggered_by_user_id", "triggeredByUserId"});
  SocketChatMessageResult r;
  // A known command without a message id gives an empty result; it does not fall through to the
  // ChatUpdated below.
  auto needsMessage = [&](ChatServerEvent e) {
    if (!messageId.isEmpty()) r.events << std::move(e);
    return r;
  };
  if (isOneOf(command, {"message-updated", "messageupdated", "updated"})) return needsMessage(MessageEdited{chatId, messageId});
  if (isOneOf(command, {"message-deleted", "messagedeleted", "deleted"})) return needsMessage(MessageDeleted{chatId, messageId});
  if (isOneOf(command, {"message-read", "messageread", "read"})) {
    return needsMessage(MessageStateChanged{chatId, messageId, ChatMessageState::read, actionUserId});
  }
  if (isOneOf(command, {"message-delivered", "messagedelivered", "delivered"})) {
    return needsMessage(MessageStateChanged{chatId, messageId, ChatMessageState::delivered, actionUserId});
  }
  // Pins are reported for the chat as a whole, so no message id is asked for.
  if (isOneOf(command, {"message-pinned", "messagepinned", "pinned", "message-unpinned", "messageunpinned", "unpinned"})) {
    r.events << ChatPinsChanged{chatId};
    return r;
  }
  if (command == "chat-cleared") {
    // A missing or unreadable cleared_at leaves the time empty, and the event is still sent.
    r.events << ChatCleared{chatId, pickUtc(m.top, {"cleared_at"})};
    return r;
  }
  if (command == "chat-deleted") {
    r.events << ChatDeleted{chatId};
    return r;
  }
  // What is left, an unknown or missing command included, is reported as a change of the chat. A
  // created word additionally ends typing, but no optimistic message is made on this path.
  r.events << ChatUpdated{chatId};
  if (command.empty() || isOneOf(command, kCreatedWords)) {
    r.clearTypingChatId = chatId;
    r.clearTypingUserId = optionalPick(m.top, {"authorid", "authorId", "user_id", "userId"});
  }
  return r;
}

}  // namespace app
