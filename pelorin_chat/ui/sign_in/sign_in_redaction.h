#pragma once
// Sign-in secrets in texts that are shown, shared, printed or logged: every
// value of an address's query and fragment (the names stay), and the values
// of sign-in tokens, passwords, session ids and reviewer codes elsewhere in
// the text, become "[redacted]".

#include <QString>

namespace app {

QString redactSignInSecrets(const QString& text);

}  // namespace app
