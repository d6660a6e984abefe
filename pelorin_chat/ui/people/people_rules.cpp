/*
 * Works out what the people screens show and send from plain values, without touching widgets:
 * user look-ups, contact sections, search results, invitation texts and addresses, input checks
 * and the top contacts' spacing. The functions keep no state between calls. ContactSearchIndex
 * does: it prepares the names once and remembers its last query and matches, even though results()
 * is const, so one index must not be searched from several threads at once.
 */
#include "ui/people/people_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app_ui_kit/name_initials.h"

namespace app::people {

// Decimal digits with an optional sign, or hex after 0x, become an id: "0x1F" gives 31. A number
// too large for 64 bits clears ok and is looked up as text, like everything else. That text is
// passed on as typed, untrimmed.
UserLookup userLookupFor(const QString& text) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  static const QRegularExpression hex(QStringLiteral("^0[xX][0-9a-fA-F]+$"));
  const QString t = text.trimmed();
  bool ok = false;
  qint64 value = 0;
  if (decimal.match(t).hasMatch()) {
    value = t.toLongLong(&ok, 10);
  } else if (hex.match(t).hasMatch()) {
    value = t.mid(2).toLongLong(&ok, 16);
  }
  if (ok) return UserLookup{value, QString()};
  return UserLookup{std::nullopt, text};
}

namespace {

// A contact with its sort keys worked out once, not at every comparison.
struct Keyed {
  QString lowered;
  qsizetype favoritePlace = -1;
  // Points into the caller's list, so a Keyed must not outlive the call that made it.
  const PelorinContact* contact = nullptr;
};

bool byLoweredName(const Keyed& a, const Keyed& b) { return a.lowered < b.lowered; }

}  // namespace

// The favourites come first in a section without a letter, then the others by lowered name under
// their first letters. Both sorts are stable, so equal names keep the order they came in.
QList<ContactSection> contactSections(const QList<PelorinContact>& contacts, const QStringList& favoriteOrder,
                                      const QString& noName) {
  std::vector<Keyed> favorites;
  std::vector<Keyed> others;
  for (const PelorinContact& c : contacts) {
    Keyed k{c.name.toLower(), c.isFavorite ? favoriteOrder.indexOf(c.id) : -1, &c};
    (c.isFavorite ? favorites : others).push_back(std::move(k));
  }
  std::stable_sort(favorites.begin(), favorites.end(), [](const Keyed& a, const Keyed& b) {
    const qsizetype ia = a.favoritePlace;
    const qsizetype ib = b.favoritePlace;
    // Favourites with a place in the order precede those without, which follow by name: the order
    // b, a with favourites a, b, c gives b, a, c.
    if ((ia >= 0) != (ib >= 0)) return ia >= 0;
    if (ia >= 0) return ia < ib;
    return byLoweredName(a, b);
  });
  std::stable_sort(others.begin(), others.end(), byLoweredName);
  QList<ContactSection> sections;
  if (!favorites.empty()) {
    ContactSection top;
    for (const Keyed& k : favorites) top.contacts.append(*k.contact);
    sections.append(std::move(top));
  }
  for (const Keyed& k : others) {
    const PelorinContact& c = *k.contact;
    const QString letter = c.name.isEmpty() ? kit::firstGrapheme(noName) : kit::firstGrapheme(c.name, QStringLiteral("#"));
    // Only neighbours share a section. The test for an empty letter keeps a contact whose own
    // letter is empty out of the favourites' section.
    if (sections.isEmpty() || sections.last().letter != letter || sections.last().letter.isEmpty()) {
      sections.append(ContactSection{letter, {}});
    }
    sections.last().contacts.append(c);
  }
  return sections;
}

// All lowered names lie end to end in one string: "Ann" and "Bo" give "annbo" with starts 0, 3, 5.
// The extra last start lets lowered() find the end of the last name without a special case.
ContactSearchIndex::ContactSearchIndex(QList<ContactSearchItem> items) : _items(std::move(items)) {
  _starts.reserve(_items.size() + 1);
  _favorite.reserve(_items.size());
  for (const ContactSearchItem& item : _items) {
    _starts.append(_lowered.size());
    _lowered.append(item.name.toLower());
    _favorite.append(item.isFavorite);
  }
  _starts.append(_lowered.size());
  _byName.resize(_items.size());
  for (int i = 0; i < _byName.size(); ++i) _byName[i] = i;
  std::stable_sort(_byName.begin(), _byName.end(), [this](int a, int b) { return lowered(a).compare(lowered(b)) < 0; });
}

QStringView ContactSearchIndex::lowered(int item) const {
  return QStringView(_lowered).sliced(_starts[item], _starts[item + 1] - _starts[item]);
}

// Returns item indexes: favourites first, then earlier matches, then name order. An empty query
// matches every item at position 0.
QList<int> ContactSearchIndex::results(const QString& query) const {
  const QString q = query.trimmed().toLower();
  // Every name holding q holds a part of it too, so a grown query narrows the last matches.
  const bool narrows = !_lastQuery.isEmpty() && q.contains(_lastQuery);
  // Going from "an" to "ann" searches the last matches only; going back to "an" starts from all
  // names again.
  const QList<int>& candidates = narrows ? _lastMatches : _byName;
  QList<int> matches;
  QList<int> positions;
  matches.reserve(candidates.size());
  positions.reserve(candidates.size());
  int last = 0;
  for (int i : candidates) {
    const qsizetype at = q.isEmpty() ? 0 : lowered(i).indexOf(q);
    if (at < 0) continue;
    matches.append(i);
    positions.append(int(at));
    last = std::max(last, int(at));
  }
  // The candidates come in name order: a stable bucketing by favourite, then
  // match position, keeps the name order within each bucket.
  const int perKind = last + 1;
  // A counting sort. If the last match position is 2, favourites use buckets 0 to 2 and others 3
  // to 5, so another contact matching at 1 falls into bucket 4. Counts are stored one slot up, so
  // the running sums become each bucket's first place in out.
  QList<int> starts(2 * perKind + 1, 0);
  const auto bucket = [&](int k) { return (_favorite[matches[k]] ? 0 : perKind) + positions[k]; };
  for (int k = 0; k < matches.size(); ++k) ++starts[bucket(k) + 1];
  for (int b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  QList<int> out(matches.size());
  for (int k = 0; k < matches.size(); ++k) out[starts[bucket(k)]++] = matches[k];
  _lastQuery = q;
  // Kept in name order, not in result order, because the next narrowing relies on it. The
  // assignment has to wait until here, as candidates may refer to this very list.
  _lastMatches = std::move(matches);
  return out;
}

// Wraps at both ends: of 5 results, down from 4 gives 0 and up from 0 gives 4. Adding count - 1
// avoids the negative remainder that index - 1 would give at 0.
int movedSearchIndex(int index, int count, bool down) {
  if (count <= 0) return 0;
  return down ? (index + 1) % count : (index + count - 1) % count;
}

// Blank reply fields leave the defaults. The link is appended only to the default body; a body
// from the reply is taken as it is.
InviteTexts invitationTexts(const vcapp::LinkReply& reply, const QString& defaultSubject, const QString& defaultBody) {
  InviteTexts texts{defaultSubject, defaultBody};
  const QString subject = reply.subj.value_or(QString());
  const QString body = reply.body.value_or(QString());
  const QString link = reply.link.value_or(QString()).trimmed();
  if (!subject.trimmed().isEmpty()) texts.subject = subject;
  if (!body.trimmed().isEmpty()) {
    texts.body = body;
  } else if (!link.isEmpty()) {
    texts.body = defaultBody + QLatin1Char('\n') + link;
  }
  return texts;
}

QString invitationUri(InviteChannelKind channel, const QString& address, const InviteTexts& texts) {
  // Encodes &, = and line breaks as well, so a text cannot break up the parameters: "A & B"
  // becomes A%20%26%20B.
  const auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
  if (channel == InviteChannelKind::email) {
    QStringList params;
    if (!texts.subject.isEmpty()) params << QStringLiteral("subject=") + enc(texts.subject);
    params << QStringLiteral("body=") + enc(texts.body);
    return QStringLiteral("mailto:") + enc(address) + QLatin1Char('?') + params.join(QLatin1Char('&'));
  }
  QString digits;
  for (const QChar c : address) {
    // Spaces, brackets and dashes are dropped: "(12) 34-5" becomes 12345.
    if (c.isDigit() || c == QLatin1Char('+')) digits.append(c);
  }
  return QStringLiteral("sms:") + digits + QStringLiteral("?body=") + enc(texts.body);
}

// Checks the shape only: a single @ and, after it, a dot with characters on both sides.
bool isValidReportEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern.match(email).hasMatch();
}

// Counts UTF-16 units after trimming, so " ab " with a minimum of 3 is too short.
NameProblem nameProblem(const QString& text, std::optional<int> minLength) {
  const qsizetype n = text.trimmed().size();
  if (n == 0) return NameProblem::required;
  if (minLength && n < *minLength) return NameProblem::tooShort;
  return NameProblem::none;
}

// One slot is set aside beside the contacts. At width 360 there are 6 slots, so 10 contacts show 5
// with a gap of (360 - 288) / 7, about 10.3; 2 contacts are spread with gaps of 54.
TopContactsLayout topContactsLayout(qreal width, int contactCount) {
  TopContactsLayout l;
  const int slotCount = int(std::floor((width - 8) / 56));
  l.shown = std::clamp(slotCount - 1, 0, std::max(0, contactCount));
  l.more = l.shown < contactCount;
  l.gap = (width - (l.shown + 1) * 48.0) / (l.shown + 2);
  return l;
}

// A blank name gives an empty string.
QString firstWord(const QString& name) {
  const QString trimmed = name.trimmed();
  const QStringList pieces = trimmed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? trimmed : pieces.first();
}

}  // namespace app::people
