'use strict';
// The download site of the self-update: the manifest "pelorin-downloads.json"
// at the root, the download page "/download" and installer files under
// "/downloads/<name>", each scope on its own. Scripted per call through
// /__control/script:
//   { operation: "DownloadsManifest", manifest: {...} }  the JSON to serve (any layout)
//   { operation: "DownloadsManifest", reply: "<html>..." , contentType }  a raw body
//   { operation: "DownloadsInstaller", bodyBase64 | body | bytes: N }  the file's bytes
//     (bytes: N gives N bytes of the default pattern, see installerBytes)
// and on both: status, delayMs (before the headers), chunkDelayMs (a slow
// body in 16 KiB chunks), noLength (no Content-Length), drop, times.
// Without a rule the manifest offers the default installer as build 613 and
// an installer name gets installerBytes(65536).

const crypto = require('node:crypto');

const SCRIPT_FIELDS = ['manifest', 'body', 'bodyBase64', 'bytes', 'contentType', 'chunkDelayMs', 'noLength'];
const CHUNK = 16 * 1024;
const DEFAULT_SIZE = 65536;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The default pattern: byte i is (i * 7 + 3) mod 251, so a changed byte shows.
function installerBytes(size) {
  const out = Buffer.alloc(size);
  for (let i = 0; i < size; i += 1) out[i] = (i * 7 + 3) % 251;
  return out;
}

const sha256 = (buffer) => crypto.createHash('sha256').update(buffer).digest('hex');

function defaultManifest(base) {
  const file = installerBytes(DEFAULT_SIZE);
  return {
    page: `${base}/download`,
    version: '1.2.94',
    build: 613,
    date: '2026-12-04',
    notes: ['Devserver build'],
    artifacts: { windows: { url: `${base}/downloads/PelorinChat-1.2.94-613.exe`, size: file.length, sha256: sha256(file) } },
  };
}

async function send(req, res, rule, status, headers, body) {
  if (rule && rule.delayMs) await sleep(Number(rule.delayMs));
  if (rule && rule.drop) {
    req.socket.destroy();
    return;
  }
  const head = { ...headers };
  if (!(rule && rule.noLength)) head['Content-Length'] = body.length;
  res.writeHead(status, head);
  if (!(rule && rule.chunkDelayMs)) {
    res.end(body);
    return;
  }
  for (let at = 0; at < body.length; at += CHUNK) {
    if (res.destroyed) return;
    res.write(body.subarray(at, at + CHUNK));
    await sleep(Number(rule.chunkDelayMs));
  }
  res.end();
}

function handleManifest(req, res, ctx) {
  if (req.method !== 'GET') return send(req, res, null, 405, { 'Content-Type': 'text/plain' }, Buffer.from('GET only'));
  ctx.record({ operation: 'DownloadsManifest', userAgent: req.headers['user-agent'] || '' });
  const rule = ctx.take('DownloadsManifest');
  const status = rule && rule.status !== undefined ? Number(rule.status) : 200;
  let body;
  let type = 'application/json';
  if (rule && rule.reply !== undefined) {
    body = Buffer.from(String(rule.reply));
    type = rule.contentType || 'text/html; charset=utf-8';
  } else {
    body = Buffer.from(JSON.stringify(rule && rule.manifest !== undefined ? rule.manifest : defaultManifest(ctx.base)));
  }
  return send(req, res, rule, status, { 'Content-Type': type }, body);
}

function handleInstaller(req, res, ctx, name) {
  if (req.method !== 'GET') return send(req, res, null, 405, { 'Content-Type': 'text/plain' }, Buffer.from('GET only'));
  ctx.record({ operation: 'DownloadsInstaller', name, range: req.headers.range || '' });
  const rule = ctx.take('DownloadsInstaller');
  const status = rule && rule.status !== undefined ? Number(rule.status) : 200;
  let body = installerBytes(DEFAULT_SIZE);
  if (rule && rule.bodyBase64 !== undefined) body = Buffer.from(String(rule.bodyBase64), 'base64');
  else if (rule && rule.body !== undefined) body = Buffer.from(String(rule.body));
  else if (rule && rule.bytes !== undefined) body = installerBytes(Number(rule.bytes));
  if (status !== 200 && !(rule && (rule.body !== undefined || rule.bodyBase64 !== undefined))) body = Buffer.from('no such installer');
  return send(req, res, rule, status, { 'Content-Type': 'application/octet-stream' }, body);
}

function handlePage(query, ctx) {
  ctx.record({ operation: 'DownloadsPage', install: query.get('install') || '' });
  return { status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: '<!doctype html><title>Pelorin Chat</title><h1>Download Pelorin Chat</h1>' };
}

module.exports = {
  installerBytes,
  scriptFields: SCRIPT_FIELDS,
  routes: [
    { prefix: '/pelorin-downloads.json', handle: (req, res, ctx) => handleManifest(req, res, ctx) },
    { prefix: '/downloads/', handle: (req, res, ctx, rest) => handleInstaller(req, res, ctx, decodeURIComponent(rest)) },
  ],
  pages: [{ path: '/download', handle: handlePage }],
};
