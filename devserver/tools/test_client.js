'use strict';
// Test support for the devserver's own tests: a devserver child process on a
// free port, HTTPS requests that trust the test CA, the control endpoints and
// a messenger client signed in as the demo accounts.

const crypto = require('node:crypto');
const fs = require('node:fs');
const https = require('node:https');
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');
const { parseXml, escapeXml } = require('../lib/xml');
const { MESSENGER } = require('../lib/namespaces');
const { loadSettings } = require('../lib/app_settings');
const { md5 } = require('../services/vc_app_store');

const ROOT = path.join(__dirname, '..', '..');

function testCaDir() {
  const dir = process.env.PELORIN_TEST_CA_DIR || path.join(os.tmpdir(), 'pelorin-devserver-test-ca');
  execFileSync(path.join(ROOT, 'scripts', 'make_test_ca.sh'), [dir]);
  return dir;
}

async function startServer(env = {}) {
  const tlsDir = testCaDir();
  const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--port', '0', '--tls-dir', tlsDir], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, ...env },
  });
  const port = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (\d+)/.exec(out);
      if (m) resolve(Number(m[1]));
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}`)));
  });
  const ca = fs.readFileSync(path.join(tlsDir, 'ca.pem'));
  return { child, port, ca };
}

function request(server, { method = 'POST', path: p, body = '', headers = {} }) {
  return new Promise((resolve, reject) => {
    const req = https.request(
      {
        host: '127.0.0.1',
        port: server.port,
        method,
        path: p,
        ca: server.ca,
        headers: { 'Content-Type': 'text/xml; charset=utf-8', ...headers },
      },
      (res) => {
        let data = '';
        res.setEncoding('utf8');
        res.on('data', (d) => {
          data += d;
        });
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: data }));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

const NS_PAYMENT = require('../lib/namespaces').PAYMENT_API;

function soapEnvelope(operation, inner, ns = NS_PAYMENT) {
  return (
    '<?xml version="1.0" encoding="utf-8"?>' +
    '<soap:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" ' +
    'xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/">' +
    `<soap:Body><${operation} xmlns="${ns}">${inner}</${operation}></soap:Body></soap:Envelope>`
  );
}

async function control(server, action, payload, scope = 'default') {
  const res = await request(server, {
    path: `/__control/${action}?scope=${scope}`,
    method: payload === undefined ? 'GET' : 'POST',
    body: payload === undefined ? '' : JSON.stringify(payload),
    headers: { 'Content-Type': 'application/json' },
  });
  return { status: res.status, json: JSON.parse(res.body) };
}

const ACCOUNTS = {
  alice: ['fx-alice', 'alice-shared-secret'],
  bob: ['fx-bob', 'bob-shared-secret'],
  carol: ['fx-carol', 'carol-shared-secret'],
  dana: ['fx-dana', 'dana-shared-secret'],
  erin: ['fx-erin', 'erin-shared-secret'],
  frank: ['fx-frank', 'frank-shared-secret'],
};
const xml = (fields) => Object.entries(fields).map(([k, v]) => `<${k}>${escapeXml(String(v))}</${k}>`).join('');
const childNamed = (el, name) => el.children.find((c) => c.local === name);

// A messenger client of one scope: signs the demo accounts in on first use
// and calls operations as one of them; gives { result, reply, text(name) }.
function messengerClient(server, scope) {
  const appId = [...loadSettings().appIds][0];
  const sessions = {};
  async function post(inner, operation) {
    const res = await request(server, { path: `/__scope/${scope}/VcAppApi.asmx`, body: soapEnvelope(operation, inner, MESSENGER) });
    if (res.status !== 200) throw new Error(`${operation}: HTTP ${res.status} ${res.body}`);
    const reply = parseXml(res.body).children[0].children[0];
    return { result: Number(childNamed(reply, `${operation}Result`).text), reply, text: (name) => childNamed(reply, name)?.text };
  }
  async function sessionOf(who) {
    if (!sessions[who]) {
      const [login, secret] = ACCOUNTS[who];
      const session = crypto.randomUUID();
      const options = '<options><Locale>1033</Locale><Version>1</Version><Reason>SignIn</Reason><DeviceId>d</DeviceId><Tag></Tag><Meta></Meta></options>';
      const authHash = md5(`${login}:${secret}:${session}`.toLowerCase());
      const r = await post(xml({ appId, appSessionId: session, login, authHash }) + options, 'AuthenticateAppWithOptions');
      if (r.result !== 0) throw new Error(`${who} could not sign in: ${r.result}`);
      sessions[who] = session;
    }
    return sessions[who];
  }
  return {
    as: async (who, operation, inner = '') => post(xml({ sessionId: await sessionOf(who) }) + inner, operation),
    sessionOf,
  };
}

module.exports = { startServer, request, soapEnvelope, control, messengerClient, xml, NS_PAYMENT };
