/*
 * Reduces platform errors to the few failure kinds the client reports, and gives each kind its
 * name. What has no kind of its own ends as failed, in both functions.
 */
#include "passkey_client_kit/passkey_client.h"

namespace app {

QString passkeyFailureName(PasskeyFailure kind) {
  switch (kind) {
    case PasskeyFailure::cancelled: return QStringLiteral("cancelled");
    case PasskeyFailure::notSupported: return QStringLiteral("notSupported");
    case PasskeyFailure::noProvider: return QStringLiteral("noProvider");
    case PasskeyFailure::domainNotAssociated: return QStringLiteral("domainNotAssociated");
    case PasskeyFailure::noCredential: return QStringLiteral("noCredential");
    case PasskeyFailure::pinBlocked: return QStringLiteral("pinBlocked");
    // Leaves the switch without a default, so the compiler can warn about a new enumerator that
    // has no name here.
    case PasskeyFailure::failed: break;
  }
  return QStringLiteral("failed");
}

PasskeyFailure passkeyFailureOf(const PlatformPasskeyError& error) {
  using K = PlatformPasskeyError::Kind;
  switch (error.kind) {
    case K::cancelled: return PasskeyFailure::cancelled;
    case K::unsupported:
    case K::deviceNotSupported: return PasskeyFailure::notSupported;
    case K::noCreateOption:
    case K::syncAccountUnavailable:
    case K::signInAccountMissing: return PasskeyFailure::noProvider;
    case K::domainNotAssociated: return PasskeyFailure::domainNotAssociated;
    case K::noCredentials: return PasskeyFailure::noCredential;
    case K::pinBlocked: return PasskeyFailure::pinBlocked;
    case K::platformException:
      // For a platformException the kind says too little, so its code text decides. The match is
      // exact: "not-found" gives noCredential, while "Not-Found" or an empty code gives failed.
      if (error.code == u"user-cancelled") return PasskeyFailure::cancelled;
      if (error.code == u"not-found") return PasskeyFailure::noCredential;
      if (error.code == u"not-supported") return PasskeyFailure::notSupported;
      break;
    case K::other: break;
  }
  return PasskeyFailure::failed;
}

}  // namespace app
