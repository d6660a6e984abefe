'use strict';
// /SsoAuthApi.asmx: the signed-in account's passkey (one per account):
// create, delete, inspect. Its sessionId is a session that
// AuthenticateAppWithOptions authenticated.

const { defineService, param } = require('../lib/service');
const { SSO_AUTH } = require('../lib/namespaces');
const { el, iso, bool } = require('./vc_app_xml');
const { worldFor } = require('./vc_app_store');
const { CODES } = require('./sign_in_store');
const passkeys = require('./passkeys');
const { refusedOr } = require('./app_activation_api');

function signedIn(handle) {
  return (a, ctx) => {
    const user = worldFor(ctx).userOfSession(a.sessionId);
    return user ? handle(a, user, ctx) : { result: CODES.sessionNotFound };
  };
}

const withOrigin = [param.string('sessionId'), param.string('origin')];

module.exports = defineService({
  path: '/SsoAuthApi.asmx',
  namespace: SSO_AUTH,
  operations: {
    PasskeyBeginCreate: {
      params: withOrigin,
      handle: signedIn((a, user) => {
        if (!passkeys.isServerOrigin(a.origin)) return { result: CODES.wrongArgument };
        if (user.passkey) return { result: CODES.passkeyAlreadyExists };
        user.passkeyChallenge = passkeys.newChallenge(a.origin, { session: a.sessionId });
        return { result: CODES.ok, extra: el('options', passkeys.creationOptions(user.passkeyChallenge, user)) };
      }),
    },
    PasskeyEndCreate: {
      params: [param.string('sessionId'), param.string('response')],
      handle: signedIn((a, user, ctx) =>
        refusedOr(() => {
          const challenge = user.passkeyChallenge && user.passkeyChallenge.session === a.sessionId ? user.passkeyChallenge : null;
          user.passkeyChallenge = null;
          if (user.passkey) return { result: CODES.passkeyAlreadyExists };
          const users = [...worldFor(ctx).users.values()];
          const taken = (id) => users.some((u) => u.passkey && u.passkey.credentialId === id);
          user.passkey = passkeys.verifyRegistration(a.response, challenge, taken);
          return { result: CODES.ok };
        }),
      ),
    },
    PasskeyDelete: {
      params: withOrigin,
      handle: signedIn((a, user) => {
        if (!user.passkey) return { result: CODES.passkeyNotLinked };
        user.passkey = null;
        return { result: CODES.ok };
      }),
    },
    PasskeyGetInfo: {
      params: withOrigin,
      handle: signedIn((a, user) => ({
        result: CODES.ok,
        extra: el('hasPasskey', bool(!!user.passkey)) + (user.passkey ? el('created', iso(user.passkey.created)) : ''),
      })),
    },
  },
});
