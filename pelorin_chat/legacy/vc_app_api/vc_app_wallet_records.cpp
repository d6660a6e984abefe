#include "vc_app_api/vc_app_wallet_records.h"

namespace app::vcapp {

QString operationCacheForm(const OperationDescEx& operation) {
  BodyWriter writer = BodyWriter::cacheForm();
  writer.writeFields(operation, operationFields<false>());
  return writer.build().text();
}

}  // namespace app::vcapp
