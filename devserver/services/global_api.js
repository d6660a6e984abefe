'use strict';
// /GlobalApi.asmx: the sign-in providers for this application, with the
// address of the sign-in page (see sso_page.js) as "host". The QR, companion
// and passkey providers are listed only when the client's meta says it can
// use them ("qr", "hv", "passkey" = "1").

const { defineService, param } = require('../lib/service');
const { PAYMENT_API } = require('../lib/namespaces');
const { el, wrap, nameValues, nameValueFields } = require('./vc_app_xml');
const { CODES } = require('./sign_in_store');
const { SIGN_IN_PAGE, WEB_PROVIDER } = require('./sso_page');

const META_NAMES = ['lang', 'os', 'app-ver', 'ver', 'build', 'qr', 'hv', 'passkey'];

const PROVIDERS = [
  { id: 1, uid: WEB_PROVIDER, name: 'Pelorin ID', weight: 30, icon: 'https://pelorin.example/icons/pelorin-id.png', signUp: true },
  { id: 2, uid: 'face', name: 'Face', weight: 20, meta: [{ name: 'use-local-auth', value: 'false' }], signUp: true },
  { id: 3, uid: 'pelorin-qr', name: 'QR code', weight: 10, needs: 'qr' },
  { id: 4, uid: 'hv-qr', name: 'Companion app', weight: 5, needs: 'hv' },
  { id: 5, uid: 'passkey', name: 'Passkey', weight: 25, needs: 'passkey' },
];

const providerXml = (p) =>
  wrap(
    'SsoProvider',
    el('Id', p.id) + el('Uid', p.uid) + el('Name', p.name) + el('Weight', p.weight) + el('Icon', p.icon) + nameValues('Meta', p.meta || []),
  );

module.exports = defineService({
  path: '/GlobalApi.asmx',
  namespace: PAYMENT_API,
  operations: {
    GetAppSsoProviderListWithMeta: {
      params: [param.string('appId'), param.list('meta', 'NameAndValue', nameValueFields())],
      handle({ appId, meta }, ctx) {
        if (!ctx.settings.appIds.has(appId)) return { result: CODES.appIdDoesNotExist };
        const given = new Map();
        for (const item of meta) {
          if (!META_NAMES.includes(item.Name) || given.has(item.Name)) return { result: CODES.wrongArgument };
          given.set(item.Name, item.Value ?? '');
        }
        const offered = PROVIDERS.filter((p) => !p.needs || given.get(p.needs) === '1');
        const list = (name, items) => wrap(name, items.map(providerXml).join(''));
        return {
          result: CODES.ok,
          extra:
            list('signUp', offered.filter((p) => p.signUp)) + list('signIn', offered) + el('host', `${ctx.base}${SIGN_IN_PAGE}`),
        };
      },
    },
  },
});
