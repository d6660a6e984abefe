'use strict';
// The devserver's SignalR hub driven by the official npm SignalR client, so
// the hub speaks the protocol as real clients do.
const test = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const WebSocket = require('ws');
const signalR = require('@microsoft/signalr');
const { startServer, request, control } = require('../tools/test_client');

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
