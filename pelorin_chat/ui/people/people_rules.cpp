#include "ui/people/people_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app_ui_kit/name_initials.h"

namespace app::people {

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
  const PelorinContact* contact = nullptr;
};

bool byLoweredName(const Keyed& a, const Keyed& b) { return a.lowered < b.lowered; }

}  // namespace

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
    if (sections.isEmpty() || sections.last().letter != letter || sections.last().letter.isEmpty()) {
      sections.append(ContactSection{letter, {}});
    }
    sections.last().contacts.append(c);
  }
  return sections;
}

ContactSearchIndex::ContactSearchIndex(QList<ContactSearchItem> items) : _items(std::move(items)) {
  _lowered.reserve(_items.size());
  for (const ContactSearchItem& item : _items) _lowered.append(item.name.toLower());
  // The name order once, so a keystroke compares integers.
  QList<int> byName(_items.size());
  for (int i = 0; i < byName.size(); ++i) byName[i] = i;
  std::stable_sort(byName.begin(), byName.end(), [this](int a, int b) { return _lowered[a] < _lowered[b]; });
  _nameRank.resize(_items.size());
  for (int r = 0; r < byName.size(); ++r) _nameRank[byName[r]] = r;
}

QList<int> ContactSearchIndex::results(const QString& query) const {
  const QString q = query.trimmed().toLower();
  struct Hit {
    int index;
    qsizetype position;
  };
  QList<Hit> hits;
  hits.reserve(_items.size());
  for (int i = 0; i < _items.size(); ++i) {
    if (q.isEmpty()) {
      hits.append(Hit{i, 0});
      continue;
    }
    const qsizetype at = _lowered[i].indexOf(q);
    if (at >= 0) hits.append(Hit{i, at});
  }
  std::sort(hits.begin(), hits.end(), [this](const Hit& a, const Hit& b) {
    const bool fa = _items[a.index].isFavorite;
    const bool fb = _items[b.index].isFavorite;
    if (fa != fb) return fa;
    if (a.position != b.position) return a.position < b.position;
    return _nameRank[a.index] < _nameRank[b.index];
  });
  QList<int> out;
  out.reserve(hits.size());
  for (const Hit& h : hits) out.append(h.index);
  return out;
}

int movedSearchIndex(int index, int count, bool down) {
  if (count <= 0) return 0;
  return down ? (index + 1) % count : (index + count - 1) % count;
}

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
  const auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
  if (channel == InviteChannelKind::email) {
    QStringList params;
    if (!texts.subject.isEmpty()) params << QStringLiteral("subject=") + enc(texts.subject);
    params << QStringLiteral("body=") + enc(texts.body);
    return QStringLiteral("mailto:") + enc(address) + QLatin1Char('?') + params.join(QLatin1Char('&'));
  }
  QString digits;
  for (const QChar c : address) {
    if (c.isDigit() || c == QLatin1Char('+')) digits.append(c);
  }
  return QStringLiteral("sms:") + digits + QStringLiteral("?body=") + enc(texts.body);
}

bool isValidReportEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return pattern.match(email).hasMatch();
}

NameProblem nameProblem(const QString& text, std::optional<int> minLength) {
  const qsizetype n = text.trimmed().size();
  if (n == 0) return NameProblem::required;
  if (minLength && n < *minLength) return NameProblem::tooShort;
  return NameProblem::none;
}

TopContactsLayout topContactsLayout(qreal width, int contactCount) {
  TopContactsLayout l;
  const int slotCount = int(std::floor((width - 8) / 56));
  l.shown = std::clamp(slotCount - 1, 0, std::max(0, contactCount));
  l.more = l.shown < contactCount;
  l.gap = (width - (l.shown + 1) * 48.0) / (l.shown + 2);
  return l;
}

QString firstWord(const QString& name) {
  const QString trimmed = name.trimmed();
  const QStringList pieces = trimmed.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  return pieces.isEmpty() ? trimmed : pieces.first();
}

}  // namespace app::people
