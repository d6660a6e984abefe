'use strict';
// The self-update's download site: the default manifest matches its default
// installer, and scripted manifests, bodies and statuses stay in their scope.
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const https = require('node:https');
const { startServer, request, control } = require('../tools/test_client');
const { installerBytes } = require('../services/downloads_site');

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

const scope = () => `dl-${crypto.randomUUID()}`;
const get = (p) => request(server, { method: 'GET', path: p });

// The body as bytes.
function getBytes(p) {
  return new Promise((resolve, reject) => {
    https
      .get({ host: '127.0.0.1', port: server.port, path: p, ca: server.ca }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      })
      .on('error', reject);
  });
}

test('the default manifest offers the default installer with its size and SHA-256', async () => {
  const s = scope();
  const res = await get(`/__scope/${s}/pelorin-downloads.json`);
  assert.equal(res.status, 200);
  const manifest = JSON.parse(res.body);
  assert.equal(manifest.build, 613);
  const windows = manifest.artifacts.windows;
  assert.match(windows.url, new RegExp(`^https://.*/__scope/${s}/downloads/PelorinChat-1.2.94-613.exe$`));
  const file = await getBytes(new URL(windows.url).pathname);
  assert.equal(file.body.length, windows.size);
  assert.equal(crypto.createHash('sha256').update(file.body).digest('hex'), windows.sha256);
  assert.deepEqual(file.body, installerBytes(windows.size));
});

test('scripted manifests, bodies and statuses apply to their scope and call only', async () => {
  const s = scope();
  const rules = [
    { operation: 'DownloadsManifest', reply: '<html>portal</html>' },
    { operation: 'DownloadsManifest', manifest: { windows: { version: '1.0', build: 600 } } },
    { operation: 'DownloadsInstaller', status: 404 },
    { operation: 'DownloadsInstaller', bytes: 40000, noLength: true, chunkDelayMs: 5 },
  ];
  assert.equal((await control(server, 'script', rules, s)).status, 200);
  const portal = await get(`/__scope/${s}/pelorin-downloads.json`);
  assert.equal(portal.status, 200);
  assert.equal(portal.body, '<html>portal</html>');
  assert.match(portal.headers['content-type'], /text\/html/);
  assert.equal(JSON.parse((await get(`/__scope/${s}/pelorin-downloads.json`)).body).windows.build, 600);
  assert.equal(JSON.parse((await get(`/__scope/${s}/pelorin-downloads.json`)).body).build, 613);
  assert.equal((await getBytes(`/__scope/${s}/downloads/a.exe`)).status, 404);
  const slow = await getBytes(`/__scope/${s}/downloads/a.exe`);
  assert.equal(slow.status, 200);
  assert.equal(slow.headers['content-length'], undefined);
  assert.deepEqual(slow.body, installerBytes(40000));
  // Another scope is not scripted.
  assert.equal(JSON.parse((await get(`/__scope/${scope()}/pelorin-downloads.json`)).body).build, 613);
  const calls = (await control(server, 'calls', undefined, s)).json.map((c) => c.operation);
  assert.deepEqual(calls, ['DownloadsManifest', 'DownloadsManifest', 'DownloadsManifest', 'DownloadsInstaller', 'DownloadsInstaller']);
});

test('the download page answers with the install parameter recorded', async () => {
  const s = scope();
  const res = await get(`/__scope/${s}/download?install=exe`);
  assert.equal(res.status, 200);
  assert.match(res.body, /Download Pelorin Chat/);
  assert.deepEqual((await control(server, 'calls', undefined, s)).json.map((c) => c.install), ['exe']);
});
