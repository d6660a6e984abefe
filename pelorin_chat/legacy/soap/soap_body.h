#pragma once
// Request bodies. Every value reaches a body through SoapBodyBuilder, which
// escapes it; the session placeholder is written only by the builder, into
// its own element, and filled only there. Text from outside can therefore
// neither form elements nor carry the session into another element.

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

namespace app {

// Replaces "&", "<", ">", the double quote and the apostrophe by their entities.
QString escapeXml(QStringView text);

inline constexpr QStringView kSessionPlaceholder = u"<%=sessionId%>";

class SoapBody {
 public:
  SoapBody() = default;
  // The body as written, with the session placeholder when session-bound.
  const QString& text() const { return _text; }
  bool isSessionBound() const { return _sessionAt >= 0; }
  // The text with the session element filled (escaped); unchanged when not session-bound.
  QString withSession(const QString& sessionId) const;

 private:
  friend class SoapBodyBuilder;
  QString _text;
  qsizetype _sessionAt = -1;  // offset of the placeholder in _text
};

class SoapBodyBuilder {
 public:
  // <sessionId><%=sessionId%></sessionId>; at most once per body.
  SoapBodyBuilder& sessionLine();
  // The value escaped; characters XML 1.0 cannot carry (C0 controls but tab,
  // line feed and carriage return, U+FFFE, U+FFFF, unpaired surrogates) are
  // left out and counted in a warning of the "SoapBody" logger.
  SoapBodyBuilder& text(QStringView name, QStringView value);
  SoapBodyBuilder& optionalText(QStringView name, const std::optional<QString>& value);
  SoapBodyBuilder& integer(QStringView name, qint64 value);
  SoapBodyBuilder& boolean(QStringView name, bool value);
  // An element holding further elements: begin(name) ... end().
  SoapBodyBuilder& begin(QStringView name);
  SoapBodyBuilder& end();
  // Layout white space between elements (blanks, tabs and line feeds only).
  SoapBodyBuilder& whitespace(QStringView blanks);

  // Fails with std::logic_error while an element is still open.
  SoapBody build() const;

 private:
  void startTag(QStringView name);
  void endTag(QStringView name);
  SoapBody _body;
  QList<QString> _open;
};

// True for names the builder accepts: a letter or "_", then letters, digits,
// "_", "-" or "." (no prefix).
bool isPlainXmlName(QStringView name);

}  // namespace app
