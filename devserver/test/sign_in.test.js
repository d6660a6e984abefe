'use strict';
// The sign-in services: providers, sign-in sessions, the web sign-in page,
// the token trade and the activation it gives, QR and reviewer codes, the
// face password and passkeys, with the checks of every hash and signature.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const WebSocket = require('ws');
const { startServer, request, control } = require('../tools/test_client');
const { MESSENGER, SSO_AUTH } = require('../lib/namespaces');
const { ssoAppSign, ssoTokenHash } = require('../services/sign_in_store');
const { md5 } = require('../services/vc_app_store');
const passkeys = require('../services/passkeys');

const { settings, APP_ID, SECRET, xml, child, newSessionBody, signInCalls } = require('../tools/sign_in_calls');

const ORIGIN = 'https://pelorin.example';

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

const { call, signInSession, checkSsoToken, serviceCall } = signInCalls(() => server);

let scopeCount = 0;
const newScope = () => `signin-${process.pid}-${(scopeCount += 1)}`;

async function page(scope, query) {
  const res = await request(server, { method: 'GET', path: `/__scope/${scope}/sso/signin?${new URLSearchParams(query)}` });
  return { status: res.status, location: res.headers.location ? new URL(res.headers.location) : null };
}

async function webToken(scope, session, extra = {}) {
  const { status, location } = await page(scope, { session, app: 'pelorin', provider: 'pelorin-id', ...extra });
  assert.equal(status, 302);
  return location.searchParams.get('token');
}

const sessionOptions = '<options><Locale>1033</Locale><Version>10002094</Version><Reason>SignIn</Reason><DeviceId>d</DeviceId><Tag></Tag><Meta></Meta></options>';
async function authenticate(scope, login, secret, appId = APP_ID) {
  const session = crypto.randomUUID();
  const authHash = md5(`${login}:${secret}:${session}`.toLowerCase());
  const r = await call(scope, '/VcAppApi.asmx', 'AuthenticateAppWithOptions', xml({ appId, appSessionId: session, login, authHash }) + sessionOptions, MESSENGER);
  return { result: r.result, session };
}

test('providers: the list follows the client meta and names the sign-in page', async () => {
  const scope = newScope();
  const meta = (items) => `<meta>${items.map(([n, v]) => `<NameAndValue>${xml({ Name: n, Value: v, Tag: 0 })}</NameAndValue>`).join('')}</meta>`;
  const base = [['lang', 'en'], ['os', 'windows'], ['app-ver', '1.2.94'], ['ver', '1294'], ['build', '94'], ['qr', '1'], ['hv', '0']];
  const r = await call(scope, '/GlobalApi.asmx', 'GetAppSsoProviderListWithMeta', xml({ appId: APP_ID }) + meta(base));
  assert.equal(r.result, 0);
  const uids = (list) => child(r.reply, list).children.map((p) => child(p, 'Uid').text);
  assert.deepEqual(uids('signIn'), ['pelorin-id', 'face', 'pelorin-qr']);
  assert.deepEqual(uids('signUp'), ['pelorin-id', 'face']);
  assert.equal(r.text('host'), `https://127.0.0.1:${server.port}/__scope/${scope}/sso/signin`);
  const withPasskey = await call(scope, '/GlobalApi.asmx', 'GetAppSsoProviderListWithMeta', xml({ appId: APP_ID }) + meta([...base, ['passkey', '1']]));
  assert.ok(child(withPasskey.reply, 'signIn').children.some((p) => child(p, 'Uid').text === 'passkey'));

  const refused = [
    [xml({ appId: 'not-an-app' }) + meta(base), 8],
    [xml({ appId: APP_ID }) + meta([...base, ['secret-flag', '1']]), 61],
  ];
  for (const [body, code] of refused) assert.equal((await call(scope, '/GlobalApi.asmx', 'GetAppSsoProviderListWithMeta', body)).result, code);
});

test('web sign-in: the page redirects with a one-time token that CheckSsoToken trades for working credentials', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const { status, location } = await page(scope, { session, app: 'pelorin', provider: 'pelorin-id', lang: 'pt', account: 'fx-bob' });
  assert.equal(status, 302);
  assert.equal(location.protocol, 'pelorin:');
  assert.equal(location.searchParams.get('action'), 'signin');
  const token = location.searchParams.get('token');

  // A wrong hash (here: the secret of another deployment) is refused and does not use the token up.
  assert.equal((await checkSsoToken(scope, session, token, ssoTokenHash('00000000-0000-0000-0000-000000000000', session, token))).result, 62);
  const traded = await checkSsoToken(scope, session, token);
  assert.equal(traded.result, 0);
  const creds = child(traded.reply, 'response');
  assert.equal(child(creds, 'Fxid').text, 'fx-bob');
  const secret = child(creds, 'SharedSecret').text;
  assert.equal((await checkSsoToken(scope, session, token)).result, 62, 'a token is used once');
  assert.equal((await authenticate(scope, 'fx-bob', secret)).result, 0);
  assert.equal((await authenticate(scope, 'fx-bob', 'wrong-secret')).result, 11);
  // Only an application the settings name opens a session, whatever else is right.
  for (const appId of ['pelorin-desktop', ' ', `${APP_ID} `]) assert.equal((await authenticate(scope, 'fx-bob', secret, appId)).result, 8, appId);
  assert.equal((await authenticate(scope, 'fx-bob', secret, [...settings.appIds][1])).result, 0);

  // The token belongs to its session.
  const other = await signInSession(scope);
  const token2 = await webToken(scope, session);
  assert.equal((await checkSsoToken(scope, other, token2)).result, 62);
  assert.equal((await checkSsoToken(scope, 'no-such-session', token2)).result, 2);
});

test('sign-up: CreateLimitedAccountWithToken creates an account that can authenticate', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const { location } = await page(scope, { session, app: 'pelorin', provider: 'pelorin-id', signup: '1' });
  assert.equal(location.searchParams.get('action'), 'signup');
  const token = location.searchParams.get('token');
  assert.equal((await checkSsoToken(scope, session, token)).result, 62, 'a sign-up token is no sign-in token');
  const created = await call(scope, '/AppActivationApi.asmx', 'CreateLimitedAccountWithToken', { sessionId: session, token });
  assert.equal(created.result, 0);
  const creds = child(created.reply, 'response');
  const login = child(creds, 'Fxid').text;
  assert.match(login, /^fx-user-\d+$/);
  assert.equal((await authenticate(scope, login, child(creds, 'SharedSecret').text)).result, 0);
  assert.equal((await call(scope, '/AppActivationApi.asmx', 'CreateLimitedAccountWithToken', { sessionId: session, token })).result, 62);
});

test('the sign-in page: refusals redirect to an error, other methods and apps are refused', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const cases = [
    [{ session: 'nope', app: 'pelorin', provider: 'pelorin-id' }, /session/],
    [{ session, app: 'pelorin', provider: 'face' }, /provider/],
    [{ session, app: 'pelorin', provider: 'pelorin-id', account: 'fx-nobody' }, /account/],
  ];
  for (const [query, message] of cases) {
    const { status, location } = await page(scope, query);
    assert.equal(status, 302);
    assert.equal(location.searchParams.get('action'), 'error');
    assert.equal(location.searchParams.get('token'), null);
    assert.match(location.searchParams.get('message'), message);
  }
  assert.equal((await page(scope, { session, app: 'other', provider: 'pelorin-id' })).status, 400);
  assert.equal((await request(server, { path: `/__scope/${scope}/sso/signin?session=${session}&app=pelorin` })).status, 405);
  assert.equal((await call(scope, '/AppActivationApi.asmx', 'NewSessionWithOptions', newSessionBody('not-an-app'))).result, 8);
});

test('the sign-in page: a script rule shows a Continue page and fails with the session and a token in the callback', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const query = new URLSearchParams({ session, app: 'pelorin', provider: 'pelorin-id' });
  assert.equal((await control(server, 'script', { operation: 'SsoSignInPage', page: true, error: 'link-expired' }, scope)).status, 200);
  const shown = await request(server, { method: 'GET', path: `/__scope/${scope}/sso/signin?${query}` });
  assert.equal(shown.status, 200);
  assert.match(shown.headers['content-type'], /text\/html/);
  const href = /<a id="continue" href="([^"]+)"/.exec(shown.body)[1].replaceAll('&amp;', '&');
  const failure = new URL(href);
  assert.equal(failure.protocol, 'pelorin:');
  assert.equal(failure.searchParams.get('action'), 'error');
  assert.equal(failure.searchParams.get('code'), 'link-expired');
  assert.ok(!href.includes('+'), href);
  const token = failure.searchParams.get('token');
  assert.match(token, /^[0-9a-f]{32}$/);
  assert.ok(failure.searchParams.get('message').endsWith(`/__scope/${scope}/sso/signin?session=${session}&token=${token}`));
  // The rule was for one visit: the next one redirects to a working sign-in.
  const next = await webToken(scope, session);
  assert.equal((await checkSsoToken(scope, session, next)).result, 0);
  const visits = (await control(server, 'calls', undefined, scope)).json.filter((c) => c.operation === 'SsoSignInPage');
  assert.deepEqual(visits.map((v) => new URL(v.callback).searchParams.get('action')), ['error', 'signin']);
  assert.equal(visits[0].callback, href);
});

test('the sign-in page: a script rule names the account the next visit signs in', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  assert.equal((await control(server, 'script', { operation: 'SsoSignInPage', account: 'fx-erin' }, scope)).status, 200);
  const signedIn = await checkSsoToken(scope, session, await webToken(scope, session));
  assert.equal(child(child(signedIn.reply, 'response'), 'Fxid').text, 'fx-erin');
});

test('service endpoint: caller and sign are checked on every call', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const op = 'SSO_RequestQrVerificationCode';
  assert.equal((await call(scope, '/ServiceApi.asmx', op, { caller: 'not-an-app', sign: ssoAppSign([session], SECRET), sessionId: session })).result, 8);
  const wrongSigns = [ssoAppSign([session], 'another-secret'), ssoAppSign([session], SECRET).toLowerCase(), ssoAppSign([session, 'x'], SECRET)];
  for (const s of wrongSigns) assert.equal((await call(scope, '/ServiceApi.asmx', op, { caller: APP_ID, sign: s, sessionId: session })).result, 107);
  assert.equal((await serviceCall(scope, op, { sessionId: 'nope' }, ['nope'])).result, 2);
  const ex = { sessionId: session, providerId: 'hv-qr', target: 'pelorin' };
  assert.equal((await serviceCall(scope, `${op}Ex`, ex, [session, 'hv-qr', 'pelorin'])).result, 0);
  assert.equal((await serviceCall(scope, `${op}Ex`, { ...ex, target: 'other' }, [session, 'hv-qr', 'other'])).result, 61);
});

test('QR sign-in: another device confirms the task; wrong codes answer 260 until the third ends the task', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const created = await serviceCall(scope, 'SSO_RequestQrVerificationCode', { sessionId: session }, [session]);
  assert.equal(created.result, 0);
  const requestId = Number(created.text('requestId'));
  const url = created.text('url');
  assert.deepEqual([created.text('fieldName'), created.text('fieldLength')], ['code', '6']);
  const check = (code, id = requestId) => serviceCall(scope, 'SSO_CheckQrVerificationCode', { requestId: id, code }, [String(id), code]);

  assert.equal((await check('000000')).result, 260, 'not confirmed yet');
  const phone = await authenticate(scope, 'fx-carol', 'carol-shared-secret');
  const used = await call(scope, '/VcAppApi.asmx', 'UseQrCode', { sessionId: phone.session, uri: url }, MESSENGER);
  assert.equal(used.result, 0);
  const code = /(\d{6})/.exec(child(child(used.reply, 'message'), 'Text').text)[1];
  assert.equal((await check(code === '999999' ? '999998' : '999999')).result, 260);
  const ok = await check(code);
  assert.equal(ok.result, 0);
  const traded = await checkSsoToken(scope, session, ok.text('userId'));
  assert.equal(child(child(traded.reply, 'response'), 'Fxid').text, 'fx-carol');
  assert.equal((await check(code)).result, 20, 'the task is over');

  const useQrCode = async (uri) => (await call(scope, '/VcAppApi.asmx', 'UseQrCode', { sessionId: phone.session, uri }, MESSENGER)).result;
  assert.equal(await useQrCode(url), 260, 'the request of an ended task is wrong');
  assert.equal(await useQrCode('pelorin://login-request/made-up'), 260, 'so is one of no task');
  assert.equal(await useQrCode('https://pelorin.example/not-a-request'), 61);

  const again = await serviceCall(scope, 'SSO_RequestQrVerificationCode', { sessionId: session }, [session]);
  const id2 = Number(again.text('requestId'));
  assert.deepEqual([(await check('1', id2)).result, (await check('2', id2)).result, (await check('3', id2)).result], [260, 260, 19]);
});

// A bare client of the application hub for the endpoint: negotiation, the
// socket and the handshake; gives the socket and the records it receives.
async function appsHub(scope, endpoint) {
  const query = `session-id=${encodeURIComponent(endpoint)}`;
  const negotiated = await request(server, { path: `/__scope/${scope}/hub/apps/negotiate?negotiateVersion=1&${query}`, body: '' });
  assert.equal(negotiated.status, 200, negotiated.body);
  const { connectionToken } = JSON.parse(negotiated.body);
  const ws = new WebSocket(`wss://localhost:${server.port}/__scope/${scope}/hub/apps?${query}&id=${connectionToken}`, { ca: server.ca });
  const records = [];
  ws.on('message', (data) => records.push(...data.toString().split('\u001e').filter(Boolean).map((r) => JSON.parse(r))));
  await new Promise((resolve, reject) => {
    ws.on('open', resolve);
    ws.on('error', reject);
  });
  ws.send(`${JSON.stringify({ protocol: 'json', version: 1 })}\u001e`);
  await waitUntil(() => records.length > 0);
  assert.deepEqual(records.shift(), {}, 'the handshake is accepted');
  return { ws, records };
}

async function waitUntil(check, ms = 5000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
}

test('QR sign-in: the confirmed code goes over the application hub to the request\'s endpoint only', async () => {
  const scope = newScope();
  const missing = await request(server, { path: `/__scope/${scope}/hub/apps/negotiate?negotiateVersion=1`, body: '' });
  assert.equal(missing.status, 400, 'an endpoint is needed');
  const session = await signInSession(scope);
  const task = async () => {
    const created = await serviceCall(scope, 'SSO_RequestQrVerificationCode', { sessionId: session }, [session]);
    return { id: created.text('requestId'), url: created.text('url') };
  };
  const [mine, other] = [await task(), await task()];
  const hub = await appsHub(scope, `sso-qr-${session}-${mine.id}`);
  const otherHub = await appsHub(scope, `sso-qr-${session}-${other.id}`);
  const phone = await authenticate(scope, 'fx-carol', 'carol-shared-secret');
  const used = await call(scope, '/VcAppApi.asmx', 'UseQrCode', { sessionId: phone.session, uri: mine.url }, MESSENGER);
  const code = /(\d{6})/.exec(child(child(used.reply, 'message'), 'Text').text)[1];
  await waitUntil(() => hub.records.some((r) => r.type === 1));
  const pushed = hub.records.find((r) => r.type === 1);
  assert.equal(pushed.target, 'message');
  assert.deepEqual(JSON.parse(pushed.arguments[0]), { what: 'host-app-did-send-pin', value: code });
  assert.deepEqual(otherHub.records.filter((r) => r.type === 1), []);
  hub.ws.close();
  otherHub.ws.close();
});

test('the QR rejection control declines the newest request over the application hub', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const created = await serviceCall(scope, 'SSO_RequestQrVerificationCode', { sessionId: session }, [session]);
  const requestId = created.text('requestId');
  const hub = await appsHub(scope, `sso-qr-${session}-${requestId}`);
  const reject = (body) =>
    request(server, { path: `/__control/qr-login-reject?scope=${scope}`, method: 'POST', body: JSON.stringify(body) });
  const answer = await reject({});
  assert.equal(answer.status, 200);
  assert.equal(JSON.parse(answer.body).requestId, Number(requestId));
  await waitUntil(() => hub.records.some((r) => r.type === 1));
  const pushed = hub.records.find((r) => r.type === 1);
  assert.equal(pushed.target, 'message');
  assert.deepEqual(JSON.parse(pushed.arguments[0]), { what: 'host-app-did-reject-request' });
  // The request is over: a second rejection finds nothing.
  assert.equal((await reject({ requestId: Number(requestId) })).status, 400);
  hub.ws.close();
});

test('reviewer code and face password: limits, lock and rules', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const face = (op, password) =>
    serviceCall(scope, op, { sessionId: session, [op === 'SSO_FacePasswordCheck' ? 'password' : 'newPassword']: password }, [session]);
  assert.equal((await face('SSO_FacePasswordCheck', 'abc123')).result, 4, 'no account yet');
  const reviewer = (code) => serviceCall(scope, 'SSO_CheckQrAuthCode', { sessionId: session, code }, [session, code]);
  assert.equal((await reviewer('REVIEW-NOBODY')).result, 260);
  const r = await reviewer('REVIEW-ALICE');
  assert.equal(r.result, 0);
  assert.ok(r.text('userId'));

  assert.equal((await face('SSO_FacePasswordCheck', 'abc123')).result, 276, 'no face password set');
  for (const weak of ['abc12', '123456', 'aaaaaa', 'x'.repeat(65)]) assert.equal((await face('SSO_FacePasswordReset', weak)).result, 275, weak);
  const reset = await face('SSO_FacePasswordReset', 'tulip7');
  assert.equal(reset.result, 0);
  assert.equal(reset.text('fxid'), 'fx-alice');
  assert.equal((await checkSsoToken(scope, session, reset.text('token'))).result, 0);

  const left = [];
  for (let i = 0; i < 5; i += 1) {
    const wrong = await face('SSO_FacePasswordCheck', 'wrong-1');
    assert.equal(wrong.result, 271);
    left.push([Number(wrong.text('attemptsLeft')), Number(wrong.text('retryAfterSec')) > 0]);
  }
  assert.deepEqual(left, [[4, false], [3, false], [2, false], [1, false], [0, true]]);
  const locked = await face('SSO_FacePasswordCheck', 'tulip7');
  assert.equal(locked.result, 272);
  assert.ok(Number(locked.text('retryAfterSec')) > 500);
  // A reset signs in as well, so the lock holds for it too: no token, the password stays.
  const reset2 = await face('SSO_FacePasswordReset', 'tulip8');
  assert.deepEqual([reset2.result, reset2.text('token'), reset2.text('attemptsLeft')], [272, undefined, '0']);
  assert.ok(Number(reset2.text('retryAfterSec')) > 500);
  assert.equal((await face('SSO_FacePasswordCheck', 'tulip8')).result, 272);
});

// ---- passkeys: a software authenticator with a P-256 key ----

function authenticator(id = crypto.randomBytes(16).toString('base64url')) {
  const { privateKey, publicKey } = crypto.generateKeyPairSync('ec', { namedCurve: 'prime256v1' });
  let count = 0;
  const authData = (rpId) => {
    count += 1;
    const c = Buffer.alloc(4);
    c.writeUInt32BE(count);
    return Buffer.concat([crypto.createHash('sha256').update(rpId).digest(), Buffer.from([0x05]), c]);
  };
  const clientData = (type, challenge, origin) => Buffer.from(JSON.stringify({ type, challenge, origin }));
  return {
    id,
    publicKey,
    create(options, origin = ORIGIN) {
      const o = JSON.parse(options);
      return JSON.stringify({
        id, rawId: id, type: 'public-key',
        response: {
          clientDataJSON: clientData('webauthn.create', o.challenge, origin).toString('base64url'),
          authenticatorData: authData(o.rp.id).toString('base64url'),
          publicKey: publicKey.export({ type: 'spki', format: 'der' }).toString('base64url'),
          publicKeyAlgorithm: -7,
        },
      });
    },
    get(options, { origin = ORIGIN, key = privateKey } = {}) {
      const o = JSON.parse(options);
      const cd = clientData('webauthn.get', o.challenge, origin);
      const ad = authData(o.rpId);
      const signature = crypto.sign('sha256', Buffer.concat([ad, crypto.createHash('sha256').update(cd).digest()]), key);
      return JSON.stringify({
        id, rawId: id, type: 'public-key',
        response: { clientDataJSON: cd.toString('base64url'), authenticatorData: ad.toString('base64url'), signature: signature.toString('base64url') },
      });
    },
  };
}

test('passkeys: create on the signed-in account, sign in with it, every response verified', async () => {
  const scope = newScope();
  const { session: app } = await authenticate(scope, 'fx-alice', 'alice-shared-secret');
  const sso = (op, fields) => call(scope, '/SsoAuthApi.asmx', op, { sessionId: app, ...fields }, SSO_AUTH);
  assert.equal((await sso('PasskeyGetInfo', { origin: ORIGIN })).text('hasPasskey'), 'false');
  assert.equal((await sso('PasskeyDelete', { origin: ORIGIN })).result, 267);
  assert.equal((await call(scope, '/SsoAuthApi.asmx', 'PasskeyGetInfo', { sessionId: 'nope', origin: ORIGIN }, SSO_AUTH)).result, 2);

  const device = authenticator();
  const begun = await sso('PasskeyBeginCreate', { origin: ORIGIN });
  assert.equal(JSON.parse(begun.text('options')).user.name, 'fx-alice');
  assert.equal((await sso('PasskeyEndCreate', { response: device.create(begun.text('options'), 'https://evil.example') })).result, 66);
  assert.equal((await sso('PasskeyEndCreate', { response: device.create(begun.text('options')) })).result, 265, 'the challenge was answered once');
  const again = await sso('PasskeyBeginCreate', { origin: ORIGIN });
  assert.equal((await sso('PasskeyEndCreate', { response: device.create(again.text('options')) })).result, 0);
  const info = await sso('PasskeyGetInfo', { origin: ORIGIN });
  assert.equal(info.text('hasPasskey'), 'true');
  assert.ok(!Number.isNaN(Date.parse(info.text('created'))));
  assert.equal((await sso('PasskeyBeginCreate', { origin: ORIGIN })).result, 268);

  // Sign in with the passkey on a sign-in session.
  const session = await signInSession(scope);
  const act = (op, fields) => call(scope, '/AppActivationApi.asmx', op, { sessionId: session, ...fields });
  const endGet = async (answer) => {
    const b = await act('PasskeyBeginGet', { origin: ORIGIN });
    assert.equal(b.result, 0);
    return act('PasskeyEndGet', { response: answer(b.text('options')) });
  };
  const stranger = crypto.generateKeyPairSync('ec', { namedCurve: 'prime256v1' }).privateKey;
  assert.equal((await endGet((o) => device.get(o, { key: stranger }))).result, 66, 'signature by another key');
  assert.equal((await endGet((o) => device.get(o, { origin: 'https://evil.example' }))).result, 66);
  assert.equal((await endGet(() => authenticator().get(JSON.stringify({ challenge: 'x', rpId: 'pelorin.example' })))).result, 267);
  assert.equal((await endGet(() => 'not json')).result, 61);
  assert.equal((await act('PasskeyEndGet', { response: device.get(JSON.stringify({ challenge: 'x', rpId: 'pelorin.example' })) })).result, 265);
  const signedIn = await endGet((o) => device.get(o));
  assert.equal(signedIn.result, 0);
  const traded = await checkSsoToken(scope, session, signedIn.text('token'));
  assert.equal(child(child(traded.reply, 'response'), 'Fxid').text, 'fx-alice');

  assert.equal((await sso('PasskeyDelete', { origin: ORIGIN })).result, 0);
  assert.equal((await endGet((o) => device.get(o))).result, 267);
});

test('passkeys: ceremonies only for the server origin, assertions for the relying party the passkey was made for', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const { session: app } = await authenticate(scope, 'fx-alice', 'alice-shared-secret');
  const evil = 'https://evil.example';
  assert.equal((await call(scope, '/AppActivationApi.asmx', 'PasskeyBeginGet', { sessionId: session, origin: evil })).result, 61);
  assert.equal((await call(scope, '/SsoAuthApi.asmx', 'PasskeyBeginCreate', { sessionId: app, origin: evil }, SSO_AUTH)).result, 61);

  // Whatever origin a challenge was opened for, the answer must be for the
  // server's origin and for the passkey's own relying party.
  const device = authenticator();
  const passkey = { credentialId: device.id, publicKey: device.publicKey, signCount: 0, rpId: 'pelorin.example' };
  const find = (id) => (id === device.id ? passkey : null);
  const forEvil = passkeys.newChallenge(evil);
  const answer = device.get(JSON.stringify({ challenge: forEvil.value, rpId: 'evil.example' }), { origin: evil });
  assert.throws(() => passkeys.verifyAssertion(answer, forEvil, find), (err) => err.code === 66);
  const own = passkeys.newChallenge(ORIGIN);
  const otherParty = device.get(JSON.stringify({ challenge: own.value, rpId: 'evil.example' }));
  assert.throws(() => passkeys.verifyAssertion(otherParty, own, find), (err) => err.code === 66);
  assert.equal(passkeys.verifyAssertion(device.get(JSON.stringify({ challenge: own.value, rpId: 'pelorin.example' })), own, find), passkey);
});

test("passkeys: a credential id is one account's; another account cannot register it", async () => {
  const scope = newScope();
  const register = async (login, secret, device) => {
    const { session: app } = await authenticate(scope, login, secret);
    const sso = (op, fields) => call(scope, '/SsoAuthApi.asmx', op, { sessionId: app, ...fields }, SSO_AUTH);
    const begun = await sso('PasskeyBeginCreate', { origin: ORIGIN });
    return (await sso('PasskeyEndCreate', { response: device.create(begun.text('options')) })).result;
  };
  const alices = authenticator();
  assert.equal(await register('fx-alice', 'alice-shared-secret', alices), 0);
  assert.equal(await register('fx-bob', 'bob-shared-secret', authenticator(alices.id)), 268);

  // Alice still signs in with her passkey.
  const session = await signInSession(scope);
  const b = await call(scope, '/AppActivationApi.asmx', 'PasskeyBeginGet', { sessionId: session, origin: ORIGIN });
  const signedIn = await call(scope, '/AppActivationApi.asmx', 'PasskeyEndGet', { sessionId: session, response: alices.get(b.text('options')) });
  assert.equal(signedIn.result, 0);
  const traded = await checkSsoToken(scope, session, signedIn.text('token'));
  assert.equal(child(child(traded.reply, 'response'), 'Fxid').text, 'fx-alice');
});
