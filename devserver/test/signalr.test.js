'use strict';
// The devserver's SignalR hub driven by the official npm SignalR client, so
// the hub speaks the protocol as real clients do.
const test = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const WebSocket = require('ws');
const signalR = require('@microsoft/signalr');
const { startServer, request, control, messengerClient, xml } = require('../tools/test_client');

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

const tokenFor = async (scope, user) => (await control(server, `realtime-token`, undefined, `${scope}&user=${user}`)).json.token;

// The client's own HTTP client and WebSocket, trusting the test CA.
class TrustingHttpClient extends signalR.HttpClient {
  send(req) {
    return new Promise((resolve, reject) => {
      const r = https.request(req.url, { method: req.method, headers: req.headers || {}, ca: server.ca }, (res) => {
        let body = '';
        res.setEncoding('utf8');
        res.on('data', (d) => {
          body += d;
        });
        res.on('end', () => {
          if (res.statusCode < 200 || res.statusCode > 299) reject(new signalR.HttpError(res.statusMessage, res.statusCode));
          else resolve(new signalR.HttpResponse(res.statusCode, res.statusMessage, body));
        });
      });
      r.on('error', reject);
      r.end(req.content || '');
    });
  }
}

function hubFor(url) {
  const ca = server.ca;
  class TrustingWebSocket extends WebSocket {
    constructor(address, protocols, options) {
      super(address, protocols, { ...options, ca });
    }
  }
  return new signalR.HubConnectionBuilder()
    .withUrl(url, {
      transport: signalR.HttpTransportType.WebSockets,
      WebSocket: TrustingWebSocket,
      httpClient: new TrustingHttpClient(),
    })
    .configureLogging(signalR.LogLevel.None)
    .build();
}

const waitFor = async (check, ms = 5000) => {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
};

test('the official client negotiates, connects and receives "message" with an object or a JSON text', async () => {
  const scope = 'sr-message';
  const token = await tokenFor(scope, 'alice');
  const hub = hubFor(`https://localhost:${server.port}/__scope/${scope}/signalr?access_token=${encodeURIComponent(token)}`);
  const received = [];
  hub.on('message', (...args) => received.push(args));
  await hub.start();
  assert.equal(hub.state, signalR.HubConnectionState.Connected);
  const stats = (await control(server, 'signalr', undefined, scope)).json;
  assert.deepEqual([stats.live, stats.users, stats.handshakes], [1, ['alice'], 1]);

  const payload = { type: 'pel-message', payload: { RefNo: 'c1', Meta: [{ Name: 'msg-id', Value: 'm1' }] } };
  await control(server, 'signalr', { action: 'push', user: 'alice', payload }, scope);
  await control(server, 'signalr', { action: 'push', user: 'alice', payload, asText: true }, scope);
  await control(server, 'signalr', { action: 'push', user: 'bob', payload }, scope);
  await waitFor(() => received.length === 2);
  assert.deepEqual(received[0], [payload]);
  assert.deepEqual(received[1], [JSON.stringify(payload)]);
  await hub.stop();
  await waitFor(async () => (await control(server, 'signalr', undefined, scope)).json.live === 0);
});

test('a close message with an error reaches the client as its close error', async () => {
  const scope = 'sr-close';
  const token = await tokenFor(scope, 'bob');
  const hub = hubFor(`https://localhost:${server.port}/__scope/${scope}/signalr?access_token=${encodeURIComponent(token)}`);
  const closed = new Promise((resolve) => hub.onclose(resolve));
  await hub.start();
  await control(server, 'signalr', { action: 'close', user: 'bob', error: 'going away' }, scope);
  const error = await closed;
  assert.match(String(error), /going away/);
});

test('negotiation needs a valid token of the scope, and the socket a fresh connection token', async () => {
  const scope = 'sr-auth';
  const other = await tokenFor('sr-other', 'alice');
  const cases = [
    ['no token', `/__scope/${scope}/signalr/negotiate?negotiateVersion=1`, 401],
    ['token of another scope', `/__scope/${scope}/signalr/negotiate?negotiateVersion=1&access_token=${encodeURIComponent(other)}`, 401],
    ['a forged token', `/__scope/${scope}/signalr/negotiate?access_token=a.b.c`, 401],
  ];
  for (const [what, path, status] of cases) {
    const res = await request(server, { path, body: '' });
    assert.equal(res.status, status, what);
  }
  const token = await tokenFor(scope, 'alice');
  const res = await request(server, { path: `/__scope/${scope}/signalr/negotiate?negotiateVersion=1&access_token=${encodeURIComponent(token)}`, body: '' });
  const reply = JSON.parse(res.body);
  assert.equal(reply.negotiateVersion, 1);
  assert.deepEqual(reply.availableTransports.map((t) => t.transport), ['WebSockets']);
  const open = (id) =>
    new Promise((resolve) => {
      const ws = new WebSocket(`wss://localhost:${server.port}/__scope/${scope}/signalr?id=${id}`, { ca: server.ca });
      ws.on('open', () => resolve(ws));
      ws.on('error', () => resolve(null));
    });
  const ws = await open(reply.connectionToken);
  assert.ok(ws, 'the connection token opens the socket');
  ws.close();
  assert.equal(await open(reply.connectionToken), null, 'a used connection token is refused');
  assert.equal(await open('made-up'), null, 'an unknown connection token is refused');
});

test('the life of a call reaches the devices of the users it concerns as call pushes', async () => {
  const scope = 'sr-calls';
  const c = messengerClient(server, scope);
  const hubs = {};
  const received = { alice: [], bob: [], carol: [] };
  for (const who of Object.keys(received)) {
    hubs[who] = hubFor(`https://localhost:${server.port}/__scope/${scope}/signalr?access_token=${encodeURIComponent(await tokenFor(scope, who))}`);
    hubs[who].on('message', (push) => received[who].push(push));
    await hubs[who].start();
  }
  const types = (who) => received[who].map((p) => p.type);
  const meta = (push, name) => push.payload.Meta.find((m) => m.Name === name)?.Value;
  const take = async (who, count) => {
    await waitFor(() => received[who].length >= count);
    return received[who].splice(0, count);
  };

  // An audio call to bob: his invitation carries the caller and the media.
  const created = await c.as('alice', 'CreateRoomAndInviteOne', xml({ userId: 'bob', media: 'audio' }));
  const roomId = created.text('roomId');
  assert.match(roomId, /^\d+$/);
  const [invite] = await take('bob', 1);
  assert.equal(invite.type, 'pel_vci');
  assert.deepEqual(
    [invite.payload.RefNo, invite.payload.RefId, invite.payload.FxidFrom, invite.payload.FxidTo, invite.payload.Sound, invite.payload.Tag],
    [roomId, Number(roomId), 'alice', 'bob', 'pel_vci.wav', 'pel_vci'],
  );
  assert.match(invite.payload.Icon, /\/files\/avatars\/alice\.png$/);
  assert.deepEqual([meta(invite, 'title'), meta(invite, 'subtitle'), meta(invite, 'media')], ['Alice Archer', 'Incoming audio call', 'audio']);

  // Bob answers: alice hears of the join, bob's devices of his own answer with his session.
  assert.equal((await c.as('bob', 'AcceptInvite', xml({ roomId }))).result, 0);
  assert.equal((await take('alice', 1))[0].type, 'pel_vcj');
  const [answered] = await take('bob', 1);
  assert.equal(answered.type, 'pel_vca');
  assert.equal(meta(answered, 'session-id'), await c.sessionOf('bob'));

  // Carol is invited and is busy; then a second invitation is cancelled; then bob leaves.
  assert.equal((await c.as('alice', 'InviteOne', xml({ roomId, userId: 'carol' }))).result, 0);
  assert.equal((await take('carol', 1))[0].type, 'pel_vci');
  assert.equal((await c.as('carol', 'BusyInvite', xml({ roomId }))).result, 0);
  const [busy] = await take('alice', 1);
  assert.deepEqual([busy.type, meta(busy, 'session-id')], ['pel_vcb', await c.sessionOf('carol')]);
  assert.equal((await take('carol', 1))[0].type, 'pel_vca');

  const second = (await c.as('alice', 'CreateRoomAndInviteOne', xml({ userId: 'carol' }))).text('roomId');
  await take('carol', 1);
  assert.equal((await c.as('alice', 'CancelInvite', xml({ roomId: second }))).result, 0);
  const [cancelled] = await take('carol', 1);
  assert.deepEqual([cancelled.type, cancelled.payload.RefNo], ['pel_vcc', second]);

  const third = (await c.as('alice', 'CreateRoomAndInviteOne', xml({ userId: 'carol' }))).text('roomId');
  await take('carol', 1);
  assert.equal((await c.as('carol', 'DeclineInvite', xml({ roomId: third }))).result, 0);
  assert.equal((await take('alice', 1))[0].type, 'pel_vcr');
  await take('carol', 1);

  assert.equal((await c.as('bob', 'ExitRoom', xml({ roomId }))).result, 0);
  const [ended] = await take('alice', 1);
  assert.deepEqual([ended.type, ended.payload.RefNo], ['pel_vce', roomId]);
  await new Promise((r) => setTimeout(r, 200));
  assert.deepEqual([types('alice'), types('bob'), types('carol')], [[], [], []], 'nothing more, to nobody else');
  for (const hub of Object.values(hubs)) await hub.stop();
});
