// The Linux host links the runtime library (beside the program), so its
// exported base table is called directly.
#include "host_common/face/ort_handles.h"

extern "C" const OrtApiBase* OrtGetApiBase();

namespace host {

const OrtApiBase& OrtRuntimeBase() { return *OrtGetApiBase(); }

}  // namespace host
