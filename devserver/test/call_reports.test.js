'use strict';
// The call-report endpoint keeps each JSON report of a scope as it came and
// refuses what is not a JSON POST; the control action reads and clears them.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { startServer, request, control } = require('../tools/test_client');

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

const post = (scope, body, headers = { 'Content-Type': 'application/json' }, method = 'POST') =>
  request(server, { method, path: `/__scope/${scope}/api/peerconnectionstats`, body, headers });

test('reports are kept per scope with their text and headers, and only JSON POSTs are taken', async () => {
  const a = `cr-${crypto.randomUUID()}`;
  const b = `cr-${crypto.randomUUID()}`;
  const text = '{"roomid":"7","level":"info","event":"call_end","message":{"reason":"hangup"}}';
  const headers = { 'Content-Type': 'application/json', 'User-Agent': 'PelOrinApp/0.1', 'X-pelorin-deviceid': 'd-1' };
  assert.equal((await post(a, text, headers)).status, 200);
  assert.equal((await post(a, 'not json')).status, 400);
  assert.equal((await post(a, text, { 'Content-Type': 'text/plain' })).status, 415);
  assert.equal((await post(a, '', {}, 'GET')).status, 405);
  assert.equal((await post(b, '{"roomid":"8"}')).status, 200);

  const { json } = await control(server, 'peerconnectionstats', undefined, a);
  assert.equal(json.reports.length, 1);
  assert.equal(json.reports[0].body, text);
  assert.deepEqual(json.reports[0].headers, {
    'user-agent': 'PelOrinApp/0.1',
    'x-pelorin-deviceid': 'd-1',
    'content-type': 'application/json',
  });
  assert.equal((await control(server, 'peerconnectionstats', { clear: true }, a)).json.reports.length, 0);
  assert.equal((await control(server, 'peerconnectionstats', undefined, b)).json.reports.length, 1);
});
