'use strict';
// /VcAppApi.asmx: the messenger service. Every operation but
// AuthenticateAppWithOptions is session-bound: its sessionId must name a
// session that AuthenticateAppWithOptions created (result 2 otherwise).

const { defineService, param } = require('../lib/service');
const { MESSENGER } = require('../lib/namespaces');
const { worldFor } = require('./vc_app_store');
const { wire, nameValueFields } = require('./vc_app_xml');
const chat = require('./vc_app_chat_ops');
const people = require('./vc_app_people_ops');
const rooms = require('./vc_app_rooms_ops');
const wallet = require('./vc_app_wallet_ops');
const wizard = require('./vc_app_wizard_ops');

const SESSION_NOT_FOUND = 2;
const APP_ID_DOES_NOT_EXIST = 8;
const WRONG_AUTH_HASH = 11;

function sessionBound(ops) {
  const out = {};
  for (const [name, op] of Object.entries(ops)) {
    out[name] = {
      params: op.params,
      handle(args, ctx) {
        const world = worldFor(ctx);
        const user = world.userOfSession(args.sessionId);
        if (!user) return { result: SESSION_NOT_FOUND };
        return op.handle(args, world, user, ctx);
      },
    };
  }
  return out;
}

const sessionOptions = [
  param.int('Locale'),
  param.int('Version'),
  wire.choice('Reason', ['SignIn']),
  param.string('DeviceId'),
  param.string('Tag'),
  param.list('Meta', 'NameAndValue', nameValueFields()),
];

module.exports = defineService({
  path: '/VcAppApi.asmx',
  namespace: MESSENGER,
  operations: {
    AuthenticateAppWithOptions: {
      params: [
        param.string('appId'),
        param.string('appSessionId'),
        param.string('login'),
        param.string('authHash'),
        param.record('options', sessionOptions),
      ],
      // Only the applications the settings name may open a session.
      handle(args, ctx) {
        if (!ctx.settings.appIds.has(args.appId)) return { result: APP_ID_DOES_NOT_EXIST };
        if (args.appSessionId.trim() === '') return { result: WRONG_AUTH_HASH };
        const user = worldFor(ctx).authenticate(args.appSessionId, args.login, args.authHash);
        return { result: user ? 0 : WRONG_AUTH_HASH };
      },
    },
    ...sessionBound(chat.operations),
    ...sessionBound(people.operations),
    ...sessionBound(rooms.operations),
    ...sessionBound(wallet.operations),
    ...sessionBound(wizard.operations),
  },
});
