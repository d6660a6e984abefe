/*
 * Checks the text side of the SOAP exchange without a network: bodies are built and escaped,
 * secrets are masked for the log, the envelope is written, and XML is parsed into trees that
 * callers read. A body goes from SoapBodyBuilder through build() to withSession(), which fills in
 * the session id last, and buildEnvelope then wraps the finished string. Replies take the other
 * way, from parseXmlDocument to XmlElement and the field readers on top of it. Most tests are
 * plain calls with exact expected strings; the one on left-out characters also needs a log in the
 * shared registry and resets that registry before and after.
 */
#include <gtest/gtest.h>

#include <optional>

#include "errors/api_error.h"
#include "registry_access.h"
#include "soap/soap_body.h"
#include "soap/soap_client.h"
#include "soap/xml_element.h"
#include "test_support.h"

namespace app {
namespace {

// The ampersand has to be escaped as data like the rest: input that already reads &amp; becomes
// &amp;amp;, so the server decodes it back to the same five characters.
TEST(SoapBody, EscapesEveryValue) {
  EXPECT_EQ(escapeXml(u"a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
  EXPECT_EQ(escapeXml(u"&amp;"), "&amp;amp;");
  EXPECT_EQ(escapeXml(u"it's >"), "it&apos;s &gt;");

  // The text value tries to close its own element and to smuggle in a second session placeholder.
  // Since text() escapes it, withSession("s-1") has one place to fill, the element written by
  // sessionLine().
  const SoapBody body = SoapBodyBuilder()
                            .sessionLine()
                            .text(u"text", u"</text><sessionId><%=sessionId%></sessionId>")
                            .integer(u"chatId", -42)
                            .boolean(u"silent", true)
                            .begin(u"meta")
                            .text(u"Name", u"vendor")
                            .end()
                            .build();
  EXPECT_TRUE(body.isSessionBound());
  EXPECT_EQ(body.withSession("s-1"),
            "<sessionId>s-1</sessionId>"
            "<text>&lt;/text&gt;&lt;sessionId&gt;&lt;%=sessionId%&gt;&lt;/sessionId&gt;</text>"
            "<chatId>-42</chatId><silent>true</silent><meta><Name>vendor</Name></meta>");
  // The session id itself is escaped too.
  EXPECT_EQ(SoapBodyBuilder().sessionLine().build().withSession("a<b"), "<sessionId>a&lt;b</sessionId>");
}

// A character XML 1.0 cannot carry would make the body unreadable for the
// server on every attempt: text values leave without them, counted in a log line.
TEST(SoapBody, TextValuesLeaveOutCharactersXmlCannotCarry) {
  // text() reports what it removed through the ServerClientLog in the registry, so a recording log
  // is registered before the first body is built.
  registry::reset();
  testing_support::FakeClock clock;
  auto log = std::make_shared<test::RecordingLog>(clock);
  registry::put<ServerClientLog>(log);
  QString text = QString::fromUtf16(u"a\u0001b\u000Bc\td\ne\rf\uFFFEg\uFFFFh&");
  text += QChar(0xD800);  // unpaired high surrogate
  text += u'i';
  text += QChar(0xDC00);  // unpaired low surrogate
  text += QString::fromUtf16(u"j\U0001F44D");
  // Appended on its own because fromUtf16 without a length stops at the first zero.
  text += QChar(0);
  text += QString::fromUtf16(u"\u007F\uFFFD");
  const SoapBody body = SoapBodyBuilder().text(u"text", text).text(u"plain", u"ok").build();
  EXPECT_EQ(body.text(), QString::fromUtf16(u"<text>abc\td\ne\rfgh&amp;ij\U0001F44D\u007F\uFFFD</text><plain>ok</plain>"));
  // Seven characters go: U+0001, U+000B, U+FFFE, U+FFFF, the two lone surrogates and the zero.
  // Tab, LF, CR, U+007F, U+FFFD and the paired surrogates of U+1F44D stay. One line is expected
  // for two text() calls, because the value of <plain> lost nothing.
  const auto lines = log->matching("SoapBody", "");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, ServerLogLevel::warning);
  EXPECT_EQ(lines[0].message, "removed 7 characters XML 1.0 cannot carry from <text>");
  // The registry is shared by the whole process, so the log is taken out again before other tests
  // run.
  registry::reset();
}

TEST(SoapBody, OnlyTheBuildersOwnElementCarriesTheSession) {
  // Outside text that spells the placeholder is escaped and never filled.
  const SoapBody body = SoapBodyBuilder().text(u"text", u"<%=sessionId%>").build();
  // Without sessionLine() the body is not bound, and withSession() gives back the text unchanged.
  EXPECT_FALSE(body.isSessionBound());
  EXPECT_EQ(body.withSession("secret"), "<text>&lt;%=sessionId%&gt;</text>");
}

// Names are written into the markup as they stand, so a bad one is refused instead of escaped. Bad
// arguments give invalid_argument; wrong order of calls, such as build() with an element still
// open or a second session line, gives logic_error. As invalid_argument derives from logic_error,
// the last two checks would accept either.
TEST(SoapBody, RefusesWhatIsNotAnElementName) {
  EXPECT_THROW(SoapBodyBuilder().text(u"a b", u"x"), std::invalid_argument);
  EXPECT_THROW(SoapBodyBuilder().text(u"x><y", u"x"), std::invalid_argument);
  EXPECT_THROW(SoapBodyBuilder().text(u"", u"x"), std::invalid_argument);
  EXPECT_THROW(SoapBodyBuilder().whitespace(u" x "), std::invalid_argument);
  EXPECT_THROW(SoapBodyBuilder().begin(u"open").build(), std::logic_error);
  EXPECT_THROW(SoapBodyBuilder().sessionLine().sessionLine(), std::logic_error);
}

TEST(SoapLogMasking, MasksSecretsAndKeepsTheRest) {
  struct Case {
    QString body;
    QStringList extra;
    QString masked;
  };
  // Each row pins one matching rule: a value may span lines, names are case-sensitive (Token is
  // kept), attributes of the start tag survive, <code/> must not swallow the element after it, and
  // a name has to match whole (passwordHint is kept). In the last row the dot of a.b is literal;
  // read as a pattern it would also mask axb.
  const Case cases[] = {
      {"<sessionId>s-1</sessionId><password>abc</password><login>me</login>", {},
       "<sessionId>***</sessionId><password>***</password><login>me</login>"},
      {"<token>a\nb</token><Token>kept</Token>", {}, "<token>***</token><Token>kept</Token>"},
      {"<kestalNumber>123</kestalNumber><kestalCode>9</kestalCode>", {},
       "<kestalNumber>***</kestalNumber><kestalCode>***</kestalCode>"},
      {"<password xsi:nil=\"false\">abc</password>", {}, "<password xsi:nil=\"false\">***</password>"},
      {"<code/><code>7</code>", {}, "<code/><code>***</code>"},
      {"<passwordHint>x</passwordHint>", {}, "<passwordHint>x</passwordHint>"},
      {"<uri>pelorin://login?c=1</uri>", {"uri"}, "<uri>***</uri>"},
      {"<a.b>x</a.b><axb>y</axb>", {"a.b"}, "<a.b>***</a.b><axb>y</axb>"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskSoapSecretsForLog(c.body, c.extra), c.masked) << c.body.toStdString();
  // Some element names are secret in one operation alone. They come from this lookup and are
  // passed to the masking as its second argument; an operation without any gets an empty list.
  EXPECT_EQ(operationSecretElements("UseQrCode"), QStringList{"uri"});
  EXPECT_EQ(operationSecretElements("ResetAccountPassword"), QStringList{"taskId"});
  EXPECT_TRUE(operationSecretElements("GetChatList").isEmpty());
}

TEST(SoapEnvelope, IsWrittenWithoutWhiteSpace) {
  // The namespace is escaped on the way in (x&y becomes x&amp;y), but the body is inserted as
  // markup, so it must already be escaped when it reaches the request.
  const SoapRequest request{"https://h/ErrorsApi.asmx", "GetErrorDesc", "<errorCode>1</errorCode>", "urn:x&y", {}};
  EXPECT_EQ(SoapClient::buildEnvelope(request),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
            "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><GetErrorDesc "
            "xmlns=\"urn:x&amp;y\"><errorCode>1</errorCode></GetErrorDesc></soap:Body></soap:Envelope>");
}

TEST(XmlReader, ReadsTreesAndRefusesDeclarations) {
  // text() joins all the character data below an element in document order, CDATA and nested
  // elements included, so <c> gives t + u + v. child() returns the first match, here "one & <two>"
  // and not "second".
  const XmlElement root = parseXmlDocument(
      "<?xml version=\"1.0\"?><a x=\"1\"><b>one &amp; <![CDATA[<two>]]></b><c>t<d>u</d>v</c><b>second</b></a>");
  EXPECT_EQ(root.name(), "a");
  EXPECT_EQ(root.attribute(u"x"), "1");
  EXPECT_EQ(root.child(u"b")->text(), "one & <two>");
  EXPECT_EQ(root.child(u"c")->text(), "tuv");
  EXPECT_EQ(root.children().size(), 3);

  // A document type declaration is refused whatever it holds, so no entity is expanded and no
  // external file is opened. Unclosed tags, plain text and empty input end in the same exception
  // type.
  const char* refused[] = {
      "<!DOCTYPE a [<!ENTITY e \"boom\">]><a>&e;</a>",
      "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
      "<a>&undeclared;</a>",
      "<a><b></a>",
      "not xml",
      "",
  };
  for (const char* text : refused) EXPECT_THROW(parseXmlDocument(text), XmlReadError) << text;
}

// Syntax errors carry a zero-based byte offset; documents refused by a rule, such as a second root
// or an unknown entity, carry the reason without one. In "<a><b></a>" offset 8 is the name in the
// end tag that does not match <b>. With no root element at all the offset is the length of the
// input, 13 for the spaced comment. A DOCTYPE inside an element counts as a syntax error, not as
// the refused declaration.
TEST(XmlReader, RefusalsSayWhatIsWrongAndWhere) {
  const struct {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<a><b></a>", "malformed XML at offset 8: Start-end tags mismatch"},
      {"<a><b>", "malformed XML at offset 5: Start-end tags mismatch"},
      {"</a>", "malformed XML at offset 2: Start-end tags mismatch"},
      {"<a", "malformed XML at offset 1: Error parsing start element tag"},
      {"<a~/>", "malformed XML at offset 3: Error parsing start element tag"},
      {"<a b=1/>", "malformed XML at offset 5: Error parsing element attribute"},
      {"<a b=\"1\"c=\"2\"/>", "malformed XML at offset 8: Error parsing element attribute"},
      {"<a b>", "malformed XML at offset 4: Error parsing element attribute"},
      {"<a></a b>", "malformed XML at offset 7: Error parsing end element tag"},
      {"<?xml", "malformed XML at offset 4: Error parsing document declaration/processing instruction"},
      {"<!-- x", "malformed XML at offset 5: Error parsing comment"},
      {"<a><![CDATA[x</a>", "malformed XML at offset 12: Error parsing CDATA section"},
      {"<a><!DOCTYPE x></a>", "malformed XML at offset 3: Error parsing document type declaration"},
      {"<!x>", "malformed XML at offset 2: Could not determine tag type"},
      {"", "malformed XML at offset 0: No document element found"},
      {"  <!-- c --> ", "malformed XML at offset 13: No document element found"},
      {"<a/><b/>", "more than one root element"},
      {"<!DOCTYPE a><a/>", "document type declarations are refused"},
      {"<a>&e;</a>", "entity references other than the predefined ones are refused"},
      {"<a k=\"&amp\"/>", "malformed entity reference"},
      {"<a>&#xD800;</a>", "character reference to a character XML does not allow"},
      {"<a>&#1114112;</a>", "character reference out of range"},
      {"<a>&#x;</a>", "malformed character reference"},
  };
  for (const auto& c : cases) {
    try {
      parseXmlDocument(c.xml);
      ADD_FAILURE() << c.xml << " was read";
    } catch (const XmlReadError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.xml;
    }
  }
  // Nesting: 257 levels are read, one more is refused.
  const auto nested = [](int depth) { return QByteArray("<e>").repeated(depth) + QByteArray("</e>").repeated(depth); };
  // The depth counts the root, so this is a root with 256 elements nested under it.
  EXPECT_EQ(parseXmlDocument(nested(257)).name(), "e");
  EXPECT_THROW(parseXmlDocument(nested(258)), XmlReadError);
}

TEST(XmlReader, LineEndsEncodingsAndTheEndOfTheData) {
  // CR LF and a lone CR are read as LF; in attribute values tab, CR, LF and CR LF are one space each.
  const XmlElement lines = parseXmlDocument("<a k=\"x\ty\r\nz\rw\nv &#9;\">1\r\n2\r3<![CDATA[4\r\n5\r]]></a>");
  // The tab written as &#9; survives because the change to spaces applies to literal white space
  // and not to character references.
  EXPECT_EQ(lines.attribute(u"k"), "x y z w v \t");
  // The line end rule holds inside CDATA too: 1 LF 2 LF 3, followed directly by 4 LF 5 LF.
  EXPECT_EQ(lines.text(), "1\n2\n34\n5\n");

  const QString text = QStringLiteral("<r a=\"\u00e9\">caf\u00e9 \U0001F44D</r>");
  // The little-endian copy starts with a byte order mark and the big-endian one has none, so the
  // reader must recognise the latter from its first bytes, 00 3C for "<".
  QByteArray utf16le = "\xff\xfe";
  for (const QChar c : text) utf16le += char(c.unicode() & 0xFF), utf16le += char(c.unicode() >> 8);
  QByteArray utf16be;
  for (const QChar c : text) utf16be += char(c.unicode() >> 8), utf16be += char(c.unicode() & 0xFF);
  // The byte E9 on its own is not valid UTF-8, so it can become é only if the declared encoding is
  // followed.
  const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xe9\">caf\xe9</r>";
  for (const QByteArray& document : {utf16le, utf16be, QByteArray("\xef\xbb\xbf") + text.toUtf8()}) {
    const XmlElement r = parseXmlDocument(document);
    EXPECT_EQ(r.text(), QStringLiteral("caf\u00e9 \U0001F44D"));
    EXPECT_EQ(r.attribute(u"a"), QStringLiteral("\u00e9"));
  }
  EXPECT_EQ(parseXmlDocument(latin1).text(), QStringLiteral("caf\u00e9"));

  // Reading stops at a NUL byte; text outside the root is passed over.
  EXPECT_EQ(parseXmlDocument(QByteArray("x <a>t</a> y\0<b/>", 18)).text(), "t");
  // Cut at the zero byte, "<a>" is left without its end tag and fails. The length 8 is passed
  // because QByteArray would otherwise end the literal at that byte itself.
  EXPECT_THROW(parseXmlDocument(QByteArray("<a>\0</a>", 8)), XmlReadError);
}

TEST(XmlReader, ElementsCopiedOutOfTheTreeOutliveIt) {
  std::optional<XmlElement> kept;
  {
    const XmlElement root = parseXmlDocument(
        "<r><m><i>1</i><deep><x><y>z</y></x></deep></m><m k=\"v &lt;\"><i>2 &#x1F44D;&#233;\xc3\xa9</i></m>"
        "<tail>t</tail></r>");
    QStringList names;
    for (const auto& c : root.children()) names << c.name();
    EXPECT_EQ(names, (QStringList{"m", "m", "tail"}));
    EXPECT_EQ(root.children().at(1).attribute(u"k"), "v <");
    EXPECT_EQ(root.children().at(2).text(), "t");
    EXPECT_EQ(root.children().first().children().size(), 2);
    // The second <m> is copied, a child from the middle of the tree with an attribute and
    // descendants of its own, and root is destroyed at the closing brace.
    kept = root.children().at(1);
  }
  // The root is gone; the copy keeps the parsed document alive.
  ASSERT_TRUE(kept);
  // The last three characters arrive in three spellings: a hexadecimal reference, a decimal one
  // (233 is é) and raw UTF-8 bytes.
  EXPECT_EQ(kept->child(u"i")->text(), QString::fromUtf8("2 \xf0\x9f\x91\x8d\xc3\xa9\xc3\xa9"));
  EXPECT_EQ(kept->text(), kept->child(u"i")->text());
  EXPECT_EQ(XmlElement().text(), QString());
}

TEST(XmlReader, FieldReaders) {
  const XmlElement r = parseXmlDocument("<r><t>TRUE</t><one>1</one><yes>yes</yes><n>-12</n><s>x</s><e/></r>");
  EXPECT_TRUE(XmlElementParse::asBool(r, u"t"));
  EXPECT_TRUE(XmlElementParse::asBool(r, u"one"));
  // An unknown word reads as false and does not throw, unlike asInt, which refuses text that is
  // not a number.
  EXPECT_FALSE(XmlElementParse::asBool(r, u"yes"));
  EXPECT_EQ(XmlElementParse::asInt(r, u"n"), -12);
  EXPECT_THROW(XmlElementParse::asInt(r, u"s"), FormatError);
  // An element that is present but empty gives an empty string, while a missing one gives no
  // value; callers can tell the two apart.
  EXPECT_EQ(getOptionalElementText(r, u"e"), QString());
  EXPECT_FALSE(getOptionalElementText(r, u"missing"));
  try {
    XmlElementParse::asString(r, u"missing");
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), "Missing element: missing");
  }
}

TEST(XmlReader, LargeDocumentsKeepEveryElementTextAndAttribute) {
  // Thousands of elements, so the store's sizing pass runs over many blocks;
  // text mixes ASCII, other characters, references, bytes that are not UTF-8,
  // CDATA and text around child elements.
  QByteArray xml = "<r>";
  const int count = 3000;
  for (int i = 0; i < count; ++i) {
    // For i = 0 the text is "a0 é", the U+1F44D pair, "<x", U+FFFD for the stray byte FF, then
    // "y&cintail": the CDATA keeps its & as data, and the child's "in" falls between it and
    // "tail".
    xml += "<m k=\"v" + QByteArray::number(i) + "&amp;\">a" + QByteArray::number(i) +
           " \xc3\xa9\xf0\x9f\x91\x8d&lt;x\xffy<![CDATA[&c]]><i>in</i>tail</m>";
  }
  xml += "</r>";
  const XmlElement root = parseXmlDocument(xml);
  ASSERT_EQ(root.children().size(), count);
  int i = 0;
  for (const XmlElement& m : root.children()) {
    ASSERT_EQ(m.name(), "m");
    EXPECT_EQ(m.attribute(u"k"), "v" + QString::number(i) + "&");
    EXPECT_EQ(m.text(), "a" + QString::number(i) + QString::fromUtf8(" \xc3\xa9\xf0\x9f\x91\x8d<x") + QChar(0xFFFD) +
                            "y&cintail");
    EXPECT_EQ(m.textView(), m.text());
    EXPECT_EQ(m.child(u"i")->text(), "in");
    ++i;
  }
}

TEST(XmlReader, LongTextsAndManyDistinctNames) {
  // Texts and name counts past what an element keeps in itself.
  QByteArray xml = "<r><long k=\"v\">" + QByteArray(100000, 'x') + "<in>" + QByteArray(40000, 'y') + "</in></long>";
  const int names = 70000;
  for (int i = 0; i < names; ++i) {
    // Each third element, where i is divisible by 3, has an attribute; the check below expects no
    // value for the others.
    xml += "<n" + QByteArray::number(i) + (i % 3 ? "" : " a=\"" + QByteArray::number(i) + "\"") + ">" +
           QByteArray::number(i) + "</n" + QByteArray::number(i) + ">";
  }
  xml += "<last>" + QByteArray(32767, 'z') + "</last></r>";
  const XmlElement root = parseXmlDocument(xml);
  const XmlElement* longText = root.child(u"long");
  ASSERT_TRUE(longText);
  EXPECT_EQ(longText->textView().size(), 140000);
  EXPECT_EQ(longText->child(u"in")->text(), QString(40000, u'y'));
  EXPECT_EQ(longText->attribute(u"k"), "v");
  // Starts at -1 so that <long> takes that value and n0 takes 0. The loop has names + 2 children,
  // so i ends at names + 1, and the range test inside skips <long> and <last>.
  int i = -1;
  for (const XmlElement& c : root.children()) {
    if (i >= 0 && i < names) {
      ASSERT_EQ(c.name(), "n" + QString::number(i));
      ASSERT_EQ(c.text(), QString::number(i));
      ASSERT_EQ(c.attribute(u"a"), i % 3 ? std::nullopt : std::optional(QString::number(i)));
    }
    ++i;
  }
  EXPECT_EQ(i, names + 1);
  EXPECT_EQ(root.child(u"n69999")->text(), "69999");
  EXPECT_EQ(root.child(u"last")->textView().size(), 32767);
}

TEST(XmlReader, ElementNamesOutliveTheirDocument) {
  // More distinct names than the reader keeps for the whole process, so both
  // kinds of name are copied out.
  QStringList names;
  {
    QByteArray xml = "<r>";
    for (int i = 0; i < 5000; ++i) {
      xml += "<name" + QByteArray::number(i) + " attribute" + QByteArray::number(i) + "=\"1\"/>";
    }
    xml += "</r>";
    const XmlElement root = parseXmlDocument(xml);
    // Names go in as pairs, the element at 2 * i and its attribute at 2 * i + 1. They are compared
    // after the block, when root no longer exists.
    for (const XmlElement& c : root.children()) names << c.name() << c.attributes().first().name.toString();
  }
  ASSERT_EQ(names.size(), 10000);
  for (int i = 0; i < 5000; ++i) {
    EXPECT_EQ(names[2 * i], "name" + QString::number(i));
    EXPECT_EQ(names[2 * i + 1], "attribute" + QString::number(i));
  }
}

}  // namespace
}  // namespace app
