'use strict';
// /AppActivationApi.asmx: sign-in sessions, the trade of an SSO token for an
// account's credentials (Fxid and SharedSecret, which AuthenticateAppWithOptions
// of /VcAppApi.asmx then accepts), and the passkey sign-in.
//
// CheckSsoToken takes a sign-in token issued for its session, with
// hash = MD5(lower(token + ":" + SSO signing secret + ":" + session));
// CreateLimitedAccountWithToken takes a sign-up token and creates an account.
// Either token is used once.

const { defineService, param } = require('../lib/service');
const { PAYMENT_API } = require('../lib/namespaces');
const { el, wrap } = require('./vc_app_xml');
const { CODES, signInFor, ssoTokenHash } = require('./sign_in_store');
const passkeys = require('./passkeys');

const credentials = (user) => ({ result: CODES.ok, extra: wrap('response', el('Fxid', user.login) + el('SharedSecret', user.secret)) });

// Runs fn(state, session) for a live sign-in session, else its result code.
function withSession(ctx, id, fn) {
  const state = signInFor(ctx);
  const { session, code } = state.session(id);
  return session ? fn(state, session) : { result: code };
}

function refusedOr(fn) {
  try {
    return fn();
  } catch (err) {
    if (err instanceof passkeys.PasskeyRefused) return { result: err.code };
    throw err;
  }
}

const sessionId = param.string('sessionId');

module.exports = defineService({
  path: '/AppActivationApi.asmx',
  namespace: PAYMENT_API,
  operations: {
    NewSessionWithOptions: {
      params: [
        param.record('request', [
          param.string('AppId'),
          param.long('AppVer'),
          param.string('DeviceId'),
          param.string('\u0421ountryCode'),
          param.string('MobileNumber'),
          param.int('Width'),
          param.int('Height'),
          param.int('BgColor'),
        ]),
      ],
      handle({ request }, ctx) {
        if (!ctx.settings.appIds.has(request.AppId)) return { result: CODES.appIdDoesNotExist };
        if (request.DeviceId.trim() === '' || request.Width <= 0 || request.Height <= 0) return { result: CODES.wrongArgument };
        const id = signInFor(ctx).openSession(request.AppId, request.DeviceId);
        return { result: CODES.ok, extra: wrap('response', el('SessionId', id) + el('Tag', 0) + '<Meta></Meta>') };
      },
    },
    CheckSsoToken: {
      params: [sessionId, param.string('token'), param.string('hash')],
      handle(a, ctx) {
        return withSession(ctx, a.sessionId, (state, session) => {
          if (a.hash !== ssoTokenHash(ctx.settings.ssoSecret, session.id, a.token)) return { result: CODES.invalidAuthHashOrTicket };
          const token = state.takeToken(session.id, a.token, 'signin');
          const user = token && state.world.userByLogin(token.login);
          return user ? credentials(user) : { result: CODES.invalidAuthHashOrTicket };
        });
      },
    },
    CreateLimitedAccountWithToken: {
      params: [sessionId, param.string('token')],
      handle(a, ctx) {
        return withSession(ctx, a.sessionId, (state, session) => {
          if (!state.takeToken(session.id, a.token, 'signup')) return { result: CODES.invalidAuthHashOrTicket };
          const user = state.world.createLimitedAccount();
          session.account = user.login;
          return credentials(user);
        });
      },
    },
    PasskeyBeginGet: {
      params: [sessionId, param.string('origin')],
      handle(a, ctx) {
        return withSession(ctx, a.sessionId, (state, session) => {
          if (!passkeys.isServerOrigin(a.origin)) return { result: CODES.wrongArgument };
          session.challenge = passkeys.newChallenge(a.origin);
          return { result: CODES.ok, extra: el('options', passkeys.requestOptions(session.challenge)) };
        });
      },
    },
    PasskeyEndGet: {
      params: [sessionId, param.string('response')],
      handle(a, ctx) {
        return withSession(ctx, a.sessionId, (state, session) =>
          refusedOr(() => {
            const challenge = session.challenge;
            session.challenge = null; // one answer per challenge
            const owner = (id) => [...state.world.users.values()].find((u) => u.passkey && u.passkey.credentialId === id);
            const passkey = passkeys.verifyAssertion(a.response, challenge, (id) => owner(id)?.passkey);
            const user = [...state.world.users.values()].find((u) => u.passkey === passkey);
            return { result: CODES.ok, extra: el('token', state.issueToken(session, 'signin', user.login)) };
          }),
        );
      },
    },
  },
});

module.exports.refusedOr = refusedOr;
