#pragma once
// What the signed service-endpoint clients share: bodies written one element
// per line, and the application identifier they carry as "caller".

#include <QString>
#include <QStringView>

#include "soap/soap_body.h"

namespace app {

// One element per line, as the service bodies are written.
class LineBody {
 public:
  LineBody& text(QStringView name, QStringView value) {
    _b.text(name, value).whitespace(u"\n");
    return *this;
  }
  LineBody& integer(QStringView name, qint64 value) {
    _b.integer(name, value).whitespace(u"\n");
    return *this;
  }
  LineBody& session() {
    _b.sessionLine().whitespace(u"\n");
    return *this;
  }
  // <name> and a line feed; close() writes </name> and a line feed.
  LineBody& open(QStringView name) {
    _b.begin(name).whitespace(u"\n");
    return *this;
  }
  LineBody& close() {
    _b.end().whitespace(u"\n");
    return *this;
  }
  SoapBodyBuilder& builder() { return _b; }
  SoapBody build() const { return _b.build(); }

 private:
  SoapBodyBuilder _b;
};

// The application identifier of the running platform, else the fallback one.
QString serviceEndpointCaller();

}  // namespace app
