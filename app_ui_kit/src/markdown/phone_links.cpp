#include "app_ui_kit/markdown/phone_links.h"

namespace kit {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isWord(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool isRunChar(QChar c) {
  return isDigit(c) || c == u' ' || c == u'\t' || c == u'(' || c == u')' || c == u'.' || c == u'-';
}

bool isPhoneNumber(QStringView candidate, QString* digits) {
  digits->clear();
  for (QChar c : candidate) {
    if (isDigit(c)) *digits += c;
  }
  const bool plus = candidate.startsWith(u'+');
  const bool parens = candidate.contains(u'(') && candidate.contains(u')');
  const qsizetype n = digits->size();
  if (plus || parens) return n >= 10 && n <= 15;
  return n == 11 && (digits->startsWith(u'7') || digits->startsWith(u'8'));
}

}  // namespace

// A candidate: not after a word character or "+"; an optional "+", an
// optional "("; a digit; five or more of digits, blanks, "(", ")", "." and
// "-"; a digit not followed by a word character. The scan is linear: a start
// that finds no candidate rules out every later start in the same run.
void PhoneLinks::Matches::iterator::advance() {
  const QString& s = *_text;
  const qsizetype n = s.size();
  qsizetype i = _from;
  while (i < n) {
    const QChar c = s[i];
    if (!(isDigit(c) || c == u'+' || c == u'(') || (i > 0 && (isWord(s[i - 1]) || s[i - 1] == u'+'))) {
      ++i;
      continue;
    }
    qsizetype p = i;
    if (s[p] == u'+') ++p;
    if (p < n && s[p] == u'(') ++p;
    if (p >= n || !isDigit(s[p])) {
      ++i;
      continue;
    }
    qsizetype runEnd = p + 1;
    while (runEnd < n && isRunChar(s[runEnd])) ++runEnd;
    qsizetype last = -1;
    for (qsizetype d = runEnd - 1; d >= p + 6; --d) {
      if (isDigit(s[d]) && (d + 1 >= n || !isWord(s[d + 1]))) {
        last = d;
        break;
      }
    }
    if (last < 0) {
      i = std::max(i + 1, runEnd);
      continue;
    }
    const QStringView candidate = QStringView(s).mid(i, last + 1 - i);
    QString digits;
    i = last + 1;
    if (isPhoneNumber(candidate, &digits)) {
      _current = PhoneLinkMatch{candidate.data() - s.data(), last + 1,
                                QStringLiteral("tel:") + (candidate.startsWith(u'+') ? QStringLiteral("+") : QString()) + digits};
      _from = i;
      return;
    }
  }
  _from = n;
  _done = true;
}

}  // namespace kit
