#pragma once
// A streaming SHA-256 on the system's crypto library (its hardware-assisted
// form where the processor has one): the installer is hashed as it arrives
// at the speed the download needs, several times what the portable digest does.

#include <QByteArrayView>
#include <QString>
#include <memory>

namespace app::update_detail {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void add(QByteArrayView bytes);
  // The digest in lower-case hexadecimal; ends the stream.
  QString finishHex();

 private:
  struct Context;
  std::unique_ptr<Context> _context;
};

}  // namespace app::update_detail
