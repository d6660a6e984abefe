'use strict';
// The file store behind the tickets: absolute URLs, one-use tokens, the
// ticket's size limit, downloads and scripted faults.
const test = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const crypto = require('node:crypto');
const { startServer, request, soapEnvelope, control } = require('../tools/test_client');
const { parseXml, escapeXml } = require('../lib/xml');
const { MESSENGER } = require('../lib/namespaces');
const { loadSettings } = require('../lib/app_settings');
const { md5 } = require('../services/vc_app_store');

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

const scope = () => `files-${crypto.randomUUID()}`;
const find = (node, name) => node.children.find((c) => c.local === name);
const xml = (fields) => Object.entries(fields).map(([k, v]) => `<${k}>${escapeXml(String(v))}</${k}>`).join('');

async function call(s, operation, inner) {
  const res = await request(server, { path: `/__scope/${s}/VcAppApi.asmx`, body: soapEnvelope(operation, inner, MESSENGER) });
  assert.equal(res.status, 200, res.body);
  return parseXml(res.body).children[0].children[0];
}

async function signIn(s) {
  const session = crypto.randomUUID();
  const authHash = md5(`fx-alice:alice-shared-secret:${session}`.toLowerCase());
  const options = '<options><Locale>1033</Locale><Version>1</Version><Reason>SignIn</Reason><DeviceId>d</DeviceId><Tag></Tag><Meta></Meta></options>';
  await call(s, 'AuthenticateAppWithOptions', xml({ appId: [...loadSettings().appIds][0], appSessionId: session, login: 'fx-alice', authHash }) + options);
  return session;
}

function ticketOf(reply) {
  const t = find(reply, 'ticket');
  const pairs = (name) => (find(t, name) ? find(t, name).children.map((nv) => [find(nv, 'Name').text, find(nv, 'Value').text]) : []);
  return { url: find(t, 'Url').text, maxBytes: Number(find(t, 'MaxBytes').text), headers: pairs('Headers'), fields: pairs('Fields'), hasMethod: !!find(t, 'Method') };
}

// One multipart request to an absolute URL of the ticket.
function send(url, headers, parts) {
  const boundary = 'b0undary';
  const body = Buffer.concat([
    ...parts.map((p) =>
      Buffer.concat([
        Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${p.name}"${p.file ? `; filename="${p.file}"` : ''}\r\n\r\n`),
        Buffer.from(p.value),
        Buffer.from('\r\n'),
      ]),
    ),
    Buffer.from(`--${boundary}--\r\n`),
  ]);
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    const req = https.request(
      { host: u.hostname, port: u.port, path: u.pathname, method: 'POST', ca: server.ca, headers: { ...headers, 'Content-Type': `multipart/form-data; boundary=${boundary}` } },
      (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

function get(url, headers) {
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    https
      .get({ host: u.hostname, port: u.port, path: u.pathname, ca: server.ca, headers }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      })
      .on('error', reject);
  });
}

const uploadTicket = async (s, session, size = 5) =>
  ticketOf(await call(s, 'CreateUploadTicket', xml({ sessionId: session, fileName: 'a.txt', contentType: 'text/plain', byteSize: size })));

test('an upload through a ticket is stored once and downloads with its own ticket', async () => {
  const s = scope();
  const session = await signIn(s);
  const t = await uploadTicket(s, session);
  assert.match(t.url, new RegExp(`^https://127\\.0\\.0\\.1:${server.port}/__scope/${s}/files/upload$`));
  const headers = Object.fromEntries(t.headers);
  const up = await send(t.url, headers, [{ name: 'note', value: 'x' }, { name: 'file', file: 'a.txt', value: 'hello' }]);
  assert.equal(up.status, 200, up.body.toString());
  const answer = JSON.parse(up.body);
  assert.equal(answer.byte_size, 5);
  // The token is good for one request.
  assert.equal((await send(t.url, headers, [{ name: 'file', file: 'a.txt', value: 'again' }])).status, 401);

  const d = find(await call(s, 'CreateDownloadTicket', xml({ sessionId: session, uploadId: answer.uploadId })), 'ticket');
  const url = find(d, 'Url').text;
  const dh = Object.fromEntries(find(d, 'Headers').children.map((nv) => [find(nv, 'Name').text, find(nv, 'Value').text]));
  assert.equal((await get(url, {})).status, 401);
  const got = await get(url, dh);
  assert.equal(got.status, 200);
  assert.equal(got.body.toString(), 'hello');
  const calls = (await control(server, 'calls', undefined, s)).json.filter((c) => c.operation === 'FileUpload');
  assert.deepEqual(calls[0].fields, [['note', 'x']]);
  assert.deepEqual(calls[0].parts.map((p) => [p.field, p.fileName, p.afterFields]), [['file', 'a.txt', 1]]);
});

test("the ticket's size limit answers 413; a scripted 302 carries its Location", async () => {
  const s = scope();
  const session = await signIn(s);
  await control(server, 'script', { operation: 'CreateUploadTicket', ticket: { maxBytes: 4 } }, s);
  const small = await uploadTicket(s, session);
  assert.equal(small.maxBytes, 4);
  assert.equal((await send(small.url, Object.fromEntries(small.headers), [{ name: 'file', file: 'a.txt', value: 'hello' }])).status, 413);

  await control(server, 'script', { operation: 'FileUpload', status: 302, location: 'https://elsewhere.example/up' }, s);
  const t = await uploadTicket(s, session);
  const moved = await send(t.url, Object.fromEntries(t.headers), [{ name: 'file', file: 'a.txt', value: 'hello' }]);
  assert.equal(moved.status, 302);
  assert.equal(moved.headers.location, 'https://elsewhere.example/up');
});

test('a file the disk refuses answers 507 and the server serves on', async () => {
  const fs = require('node:fs');
  const os = require('node:os');
  const path = require('node:path');
  const storeRoot = fs.mkdtempSync(path.join(os.tmpdir(), 'files-test-'));
  const own = await startServer({ PELORIN_FILE_STORE_DIR: storeRoot });
  const saved = server;
  server = own;
  try {
    const s = scope();
    const session = await signIn(s);
    const first = await uploadTicket(s, session);
    assert.equal((await send(first.url, Object.fromEntries(first.headers), [{ name: 'file', file: 'a.txt', value: 'hello' }])).status, 200);
    // The store's folder goes away under the server: the next write fails.
    fs.rmSync(storeRoot, { recursive: true, force: true });
    const t = await uploadTicket(s, session);
    const refused = await send(t.url, Object.fromEntries(t.headers), [{ name: 'file', file: 'a.txt', value: 'hello' }]);
    assert.equal(refused.status, 507, refused.body.toString());
    // Still alive: the next call is answered.
    assert.equal((await uploadTicket(s, session)).maxBytes > 0, true);
  } finally {
    server = saved;
    own.child.kill('SIGTERM');
    fs.rmSync(storeRoot, { recursive: true, force: true });
  }
});

test('a scripted download stops after its bytes and stays open', async () => {
  const s = scope();
  const session = await signIn(s);
  const t = await uploadTicket(s, session);
  const up = JSON.parse((await send(t.url, Object.fromEntries(t.headers), [{ name: 'file', file: 'a.bin', value: 'x'.repeat(200000) }])).body);
  await control(server, 'script', { operation: 'FileDownload', stopAfterBytes: 65536 }, s);
  const d = find(await call(s, 'CreateDownloadTicket', xml({ sessionId: session, uploadId: up.uploadId })), 'ticket');
  const u = new URL(find(d, 'Url').text);
  const headers = Object.fromEntries(find(d, 'Headers').children.map((nv) => [find(nv, 'Name').text, find(nv, 'Value').text]));
  const received = await new Promise((resolve, reject) => {
    const req = https.get({ host: u.hostname, port: u.port, path: u.pathname, ca: server.ca, headers }, (res) => {
      let n = 0;
      res.on('data', (c) => {
        n += c.length;
      });
      setTimeout(() => {
        req.destroy();
        resolve(n);
      }, 500);
    });
    req.on('error', (e) => (e.code === 'ECONNRESET' ? null : reject(e)));
  });
  assert.equal(received, 65536);
});

test("the demo chats' seeded attachments download as the files made at setup", { skip: !require('node:fs').existsSync(require('../services/file_store').DEMO_DIR) }, async () => {
  const s = scope();
  const session = await signIn(s);
  // The seed's first attachments: one of each kind made by scripts/make_demo_files.sh.
  const fs = require('node:fs');
  const path = require('node:path');
  const { DEMO_DIR } = require('../services/file_store');
  let served = 0;
  for (let id = 900001; id <= 900012; id += 1) {
    const d = find(await call(s, 'CreateDownloadTicket', xml({ sessionId: session, uploadId: id })), 'ticket');
    const headers = Object.fromEntries(find(d, 'Headers').children.map((nv) => [find(nv, 'Name').text, find(nv, 'Value').text]));
    const got = await get(find(d, 'Url').text, headers);
    if (got.status !== 200) continue;
    served += 1;
    const name = fs
      .readdirSync(DEMO_DIR, { withFileTypes: true })
      .filter((e) => e.isFile())
      .find((e) => fs.readFileSync(path.join(DEMO_DIR, e.name)).equals(got.body));
    assert.ok(name, `attachment ${id} is one of the demo files`);
  }
  assert.ok(served >= 8, `${served} of 12 served`);
});

test("the demo accounts' and chats' avatars are pictures this server serves without a ticket", { skip: !require('node:fs').existsSync(require('../services/file_store').DEMO_DIR) }, async () => {
  const s = scope();
  const session = await signIn(s);
  const base = `https://127.0.0.1:${server.port}/__scope/${s}`;
  const account = find(find(await call(s, 'GetAccountInfo', xml({ sessionId: session })), 'info'), 'Avatar').text;
  assert.equal(account, `${base}/files/avatars/alice.png`);
  const chats = find(await call(s, 'GetChatList', xml({ sessionId: session })), 'list').children;
  const icons = Object.fromEntries(chats.map((c) => [find(c, 'Name').text, find(c, 'Icon') ? find(c, 'Icon').text : '']));
  for (const [title, name] of [['Bob Brewer', 'bob'], ['Dana Dunn', 'dana'], ['Weekend trip', 'weekend-trip'], ['Lighthouse crew', 'lighthouse-crew'], ['Pelorin News', 'pelorin-news']]) {
    assert.equal(icons[title], `${base}/files/avatars/${name}.png`, title);
    const got = await get(icons[title], {});
    assert.equal(got.status, 200, title);
    assert.equal(got.headers['content-type'], 'image/png');
    assert.deepEqual([...got.body.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
  }
  assert.equal(icons.Formatting || '', '', 'a chat without a picture has no icon');
  for (const bad of ['avatars/../../package.json', 'avatars/nobody.png', 'public/500001']) {
    assert.equal((await get(`${base}/files/${bad}`, {})).status, 404, bad);
  }
  // An uploaded picture set as the account's avatar is readable from then on.
  const t = await uploadTicket(s, session);
  const up = JSON.parse((await send(t.url, Object.fromEntries(t.headers), [{ name: 'file', file: 'a.png', value: 'hello' }])).body);
  const set = find(await call(s, 'SetAccountAvatar', xml({ sessionId: session, uploadId: up.uploadId })), 'url').text;
  assert.equal(set, `${base}/files/public/${up.uploadId}`);
  assert.equal((await get(set, {})).body.toString(), 'hello');
});
