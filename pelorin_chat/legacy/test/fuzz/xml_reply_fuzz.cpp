// The XML reply reader and its field readers. A refusal is an XmlReadError
// (a field reader's: StateError or FormatError). A text it reads, written
// again through the body builder, reads back the same.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "errors/api_error.h"
#include "fuzz_check.h"
#include "soap/soap_body.h"
#include "soap/xml_element.h"
#include "utils/api_date_time.h"
#include "xml_fuzz_text.h"

using namespace app;

namespace {

void readFields(const XmlElement& element) {
  if (element.children().isEmpty()) return;
  const QString first = element.children().first().name();
  try {
    (void)XmlElementParse::asInt(element, first);
  } catch (const FormatError&) {
  }
  try {
    (void)getOptionalElementDateTime(element, first);
  } catch (const FormatError&) {
  }
  (void)XmlElementParse::asBool(element, first);
  FUZZ_CHECK(getOptionalElementText(element, first).has_value());
}

// Every element, its attributes and children, with the tree's invariants.
void walk(const XmlElement& element) {
  FUZZ_CHECK(!element.name().isEmpty());
  FUZZ_CHECK(element.text() == element.textView());
  for (const auto& a : element.attributes()) FUZZ_CHECK(element.attribute(a.name).has_value());
  qsizetype count = 0;
  qsizetype childText = 0;
  for (const auto& child : element.children()) {
    ++count;
    childText += child.textView().size();
    FUZZ_CHECK(element.child(child.name()) != nullptr);
    walk(child);
  }
  FUZZ_CHECK(count == element.children().size());
  FUZZ_CHECK(childText <= element.textView().size());
  readFields(element);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  XmlElement root;
  try {
    root = parseXmlDocument(bytes);
  } catch (const XmlReadError&) {
    return 0;
  }
  walk(root);
  // A copy keeps the document alive on its own.
  const XmlElement copy = root;
  root = XmlElement();
  FUZZ_CHECK(copy.text() == copy.textView());

  const QString text = copy.text();
  if (fuzz::roundTrips(text)) {
    SoapBodyBuilder builder;
    builder.text(u"v", text);
    const XmlElement again = parseXmlDocument(builder.build().text().toUtf8());
    FUZZ_CHECK(again.text() == text);
  }
  return 0;
}
