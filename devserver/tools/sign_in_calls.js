'use strict';
// What the sign-in tests share: SOAP calls into a scope, a new sign-in
// session, the token trade, and signed service-endpoint calls.
const assert = require('node:assert/strict');
const { request, soapEnvelope } = require('./test_client');
const { parseXml, escapeXml } = require('../lib/xml');
const { PAYMENT_API } = require('../lib/namespaces');
const { loadSettings } = require('../lib/app_settings');
const { ssoAppSign, ssoTokenHash } = require('../services/sign_in_store');

const settings = loadSettings();
const APP_ID = [...settings.appIds][0];
const SECRET = settings.ssoSecret;

const xml = (fields) => Object.entries(fields).map(([k, v]) => `<${k}>${escapeXml(v)}</${k}>`).join('');
const child = (el, name) => el.children.find((c) => c.local === name);

const newSessionBody = (appId = APP_ID) =>
  `<request>${xml({ AppId: appId, AppVer: 10002094, DeviceId: 'device-1', '\u0421ountryCode': '', MobileNumber: '', Width: 800, Height: 300, BgColor: 0 })}</request>`;

// The calls against the server that getServer() gives (started in test.before).
function signInCalls(getServer) {
  // Calls an operation; gives { result, reply } with reply the response element.
  async function call(scope, path, operation, fields, ns = PAYMENT_API) {
    const res = await request(getServer(), { path: `/__scope/${scope}${path}`, body: soapEnvelope(operation, typeof fields === 'string' ? fields : xml(fields), ns) });
    assert.equal(res.status, 200, res.body);
    const reply = parseXml(res.body).children[0].children[0];
    return { result: Number(child(reply, `${operation}Result`).text), reply, text: (name) => child(reply, name)?.text };
  }

  async function signInSession(scope) {
    const r = await call(scope, '/AppActivationApi.asmx', 'NewSessionWithOptions', newSessionBody());
    assert.equal(r.result, 0);
    return child(child(r.reply, 'response'), 'SessionId').text;
  }

  const checkSsoToken = (scope, session, token, hash = ssoTokenHash(SECRET, session, token)) =>
    call(scope, '/AppActivationApi.asmx', 'CheckSsoToken', { sessionId: session, token, hash });

  // fields: an object, or written XML after caller and sign.
  const serviceCall = (scope, operation, fields, signParts) =>
    call(
      scope,
      '/ServiceApi.asmx',
      operation,
      typeof fields === 'string'
        ? xml({ caller: APP_ID, sign: ssoAppSign(signParts, SECRET) }) + fields
        : { caller: APP_ID, sign: ssoAppSign(signParts, SECRET), ...fields },
    );

  return { call, signInSession, checkSsoToken, serviceCall };
}

module.exports = { settings, APP_ID, SECRET, xml, child, newSessionBody, signInCalls };
