#pragma once
// The application's own folders: the support folder (kept across runs) and
// the temporary folder (its temporary files, crops and tile store).

#include <QString>

namespace kit {

// The application-support folder (not created here).
QString appSupportDir();
// The application's temporary folder, created with its parents when missing;
// looked up anew on every call.
QString appTempDir();

}  // namespace kit
