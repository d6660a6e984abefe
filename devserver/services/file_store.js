'use strict';
// The file store behind the messenger service's tickets. CreateUploadTicket
// and CreateDownloadTicket hand out absolute URLs on this server with a
// one-use token header; POST /files/upload takes one multipart form (parsed
// while it streams to disk, the ticket's size limit enforced) and answers the
// JSON of the ticket's response mapping; GET /files/<upload id> sends a
// stored file. Tests script faults per scope with the operations
// "FileUpload" and "FileDownload" (see FAULT_FIELDS) and the shape of the
// next upload tickets with a CreateUploadTicket rule's `ticket`.

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Busboy = require('busboy');
const { el, wrap, nameValues } = require('./vc_app_xml');

const MAX_UPLOAD_BYTES = 100 * 1024 * 1024;
const UPLOAD_HEADER = 'X-Upload-Token';
const DOWNLOAD_HEADER = 'X-Download-Token';
const FIRST_UPLOAD_ID = 500001;
const DEFAULT_MAPPING = { FileId: 'fileId', UploadId: 'uploadId', Url: 'url' };

// Files made by scripts/make_demo_files.sh (at setup) that the demo chats'
// seeded attachments point at, by the seed's file name.
const DEMO_DIR = process.env.PELORIN_DEMO_FILES_DIR || path.join(__dirname, '..', '..', 'build', 'demo-files');

// Uploaded files live in a folder of their own under PELORIN_FILE_STORE_DIR
// (default: the temporary folder), removed when the server ends.
let root = null;
function storeDir() {
  if (!root) {
    root = fs.mkdtempSync(path.join(process.env.PELORIN_FILE_STORE_DIR || os.tmpdir(), 'pelorin-devserver-files-'));
    process.on('exit', () => fs.rmSync(root, { recursive: true, force: true }));
  }
  return root;
}

// The file state of a world (one per scope).
function filesOf(w) {
  if (!w.fileStore) {
    w.fileStore = { uploadTickets: new Map(), downloadTickets: new Map(), files: new Map(), nextId: FIRST_UPLOAD_ID };
  }
  return w.fileStore;
}

const token = () => crypto.randomBytes(18).toString('base64url');

// The ticket element of CreateUploadTicket. `shape` (a script rule's
// `ticket`) changes it: maxBytes, method and fieldName (null leaves the
// element out), fields ([{name, value}]), headers added to the token's,
// mapping (null leaves ResponseMapping out) and envelope (the answer wrapped
// in an object under that key).
function uploadTicket(w, user, args, ctx, shape = {}) {
  const t = token();
  const maxBytes = shape.maxBytes === undefined ? MAX_UPLOAD_BYTES : Number(shape.maxBytes);
  filesOf(w).uploadTickets.set(t, {
    userId: user.id,
    maxBytes,
    method: shape.method === undefined || shape.method === null ? 'POST' : String(shape.method).toUpperCase(),
    envelope: shape.envelope || null,
    mapping: shape.mapping === undefined ? DEFAULT_MAPPING : shape.mapping || {},
    fileName: args.fileName,
    contentType: args.contentType,
    chatId: args.chatId === undefined ? null : args.chatId,
  });
  const mapping = shape.mapping === undefined ? DEFAULT_MAPPING : shape.mapping;
  const opt = (name, value, fallback) => (value === null ? '' : el(name, value === undefined ? fallback : value));
  return wrap(
    'ticket',
    el('Url', `${ctx.base}/files/upload`) +
      opt('Method', shape.method, 'POST') +
      opt('FieldName', shape.fieldName, 'file') +
      el('MaxBytes', maxBytes) +
      nameValues('Headers', [{ name: UPLOAD_HEADER, value: t }, ...(shape.headers || [])]) +
      nameValues('Fields', shape.fields || []) +
      (mapping ? wrap('ResponseMapping', Object.entries(mapping).map(([k, v]) => el(k, v)).join('')) : ''),
  );
}

function downloadTicket(w, user, args, ctx) {
  const t = token();
  filesOf(w).downloadTickets.set(t, { userId: user.id, uploadId: Number(args.uploadId) });
  return wrap(
    'ticket',
    el('Url', `${ctx.base}/files/${args.uploadId}`) + el('Method', 'GET') + nameValues('Headers', [{ name: DOWNLOAD_HEADER, value: t }]),
  );
}

// Fields of a "FileUpload" or "FileDownload" rule besides the common ones
// (times, delayMs, status, drop): location (a Location header), body (the
// answer's text), closeAfterBody (read the whole request, then close without
// answering), holdAfterBody (read the whole request and never answer),
// stopReading (stop reading the request and never answer),
// answer (a JSON value sent in place of the store's answer, the file still
// stored), chunkBytes and chunkDelayMs (a slow download), stopAfterBytes (a
// download that stops sending after that many bytes and stays open), noLength
// (a download without Content-Length).
const FAULT_FIELDS = ['location', 'body', 'closeAfterBody', 'holdAfterBody', 'stopReading', 'answer', 'chunkBytes', 'chunkDelayMs', 'stopAfterBytes', 'noLength', 'ticket'];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function sendText(res, status, body, headers = {}) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(body), ...headers });
  res.end(body);
}

function sendJson(res, value) {
  const body = typeof value === 'string' ? value : JSON.stringify(value);
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

// Reads the rest of the request and drops it.
function drain(req) {
  return new Promise((resolve) => {
    if (req.readableEnded) return resolve();
    req.on('end', resolve);
    req.on('error', resolve);
    req.on('close', resolve);
    req.resume();
  });
}

// A scripted status, close or stall; true when the rule answered the request.
async function applyFault(req, res, rule) {
  if (!rule) return false;
  if (rule.delayMs) await sleep(Number(rule.delayMs));
  if (rule.drop) {
    req.socket.destroy();
    return true;
  }
  if (rule.stopReading) {
    req.pause();
    req.socket.pause();
    return true;
  }
  if (rule.closeAfterBody) {
    await drain(req);
    req.socket.destroy();
    return true;
  }
  if (rule.holdAfterBody) {
    await drain(req); // and never answer
    return true;
  }
  if (rule.status !== undefined) {
    await drain(req);
    sendText(res, Number(rule.status), rule.body || '', rule.location ? { Location: rule.location } : {});
    return true;
  }
  return false;
}

function header(req, name) {
  const v = req.headers[name.toLowerCase()];
  return Array.isArray(v) ? v[0] : v;
}

async function upload(req, res, ctx, w) {
  const state = filesOf(w);
  const call = {
    path: '/files/upload',
    operation: 'FileUpload',
    method: req.method,
    headerNames: Object.keys(req.headers),
    fields: [],
    parts: [],
    status: 0,
  };
  ctx.record(call);
  const rule = ctx.take('FileUpload');
  if (await applyFault(req, res, rule)) return;
  const ticketToken = header(req, UPLOAD_HEADER);
  call.token = ticketToken || ''; // for tests that check no log carries it
  const ticket = ticketToken && state.uploadTickets.get(ticketToken);
  if (!ticket) {
    await drain(req);
    call.status = 401;
    return sendText(res, 401, 'missing, unknown or used upload token');
  }
  state.uploadTickets.delete(ticketToken); // one use
  if (req.method !== ticket.method) {
    await drain(req);
    call.status = 405;
    return sendText(res, 405, `the ticket says ${ticket.method}`);
  }
  let parser;
  try {
    parser = Busboy({ headers: req.headers, defParamCharset: 'utf8', highWaterMark: 1 << 20, fileHwm: 1 << 20, limits: { fileSize: ticket.maxBytes > 0 ? ticket.maxBytes + 1 : Infinity, files: 1 } });
  } catch (err) {
    await drain(req);
    call.status = 400;
    return sendText(res, 400, `not a multipart form: ${err.message}`);
  }
  const stored = [];
  let tooLarge = false;
  let writeError = null; // the disk refused a write (full, gone): answered, never thrown
  const writes = [];
  parser.on('field', (name, value) => call.fields.push([name, value]));
  parser.on('file', (name, stream, info) => {
    const target = path.join(storeDir(), `${token()}.bin`);
    const entry = { field: name, fileName: info.filename, contentType: info.mimeType, path: target, size: 0 };
    call.parts.push({ field: name, fileName: info.filename, contentType: info.mimeType, afterFields: call.fields.length });
    stored.push(entry);
    const out = fs.createWriteStream(target, { highWaterMark: 1 << 20 });
    stream.on('data', (c) => {
      entry.size += c.length;
    });
    // Read one byte past the limit: a file of exactly the limit passes.
    stream.on('limit', () => {
      tooLarge = entry.size > ticket.maxBytes;
    });
    out.on('error', (err) => {
      writeError = writeError || err;
      stream.resume(); // keep reading the request so its answer can be sent
    });
    writes.push(new Promise((resolve) => out.on('close', resolve)));
    stream.pipe(out);
  });
  const parsed = new Promise((resolve, reject) => {
    parser.on('close', resolve);
    parser.on('error', reject);
  });
  req.pipe(parser);
  try {
    await parsed;
  } catch (err) {
    await drain(req);
    call.status = 400;
    return sendText(res, 400, `bad multipart form: ${err.message}`);
  }
  await Promise.all(writes);
  if (writeError) {
    for (const f of stored) fs.rmSync(f.path, { force: true });
    call.status = 507;
    return sendText(res, 507, `the file could not be stored: ${writeError.code || writeError.message}`);
  }
  const file = stored[0];
  if (file && ticket.maxBytes > 0 && file.size > ticket.maxBytes) tooLarge = true;
  if (tooLarge || !file) {
    for (const f of stored) fs.rmSync(f.path, { force: true });
    call.status = tooLarge ? 413 : 400;
    return tooLarge ? sendText(res, 413, `the file is larger than ${ticket.maxBytes} bytes`) : sendText(res, 400, 'no file part');
  }
  const uploadId = state.nextId;
  state.nextId += 1;
  state.files.set(uploadId, { ...file, owner: ticket.userId, chatId: ticket.chatId || null });
  call.status = 200;
  call.uploadId = uploadId;
  call.bytes = file.size;
  if (rule && rule.answer !== undefined) return sendJson(res, rule.answer);
  const key = (name, fallback) => (ticket.mapping[name] ? ticket.mapping[name] : fallback);
  const answer = {
    [key('FileId', 'file_id')]: `f-${uploadId}`,
    [key('UploadId', 'upload_id')]: uploadId,
    [key('Url', 'url')]: `${ctx.base}/files/${uploadId}`,
    [key('OriginalFilename', 'original_filename')]: file.fileName,
    [key('ContentType', 'content_type')]: ticket.contentType || file.contentType,
    [key('ByteSize', 'byte_size')]: file.size,
  };
  return sendJson(res, ticket.envelope ? { [ticket.envelope]: answer, ok: true } : answer);
}

// The stored file of an upload id: one uploaded in this scope, else a seeded
// demo attachment made at setup.
function storedFile(w, uploadId) {
  const own = filesOf(w).files.get(uploadId);
  if (own) return own;
  const demo = w.demoFiles && w.demoFiles.get(uploadId);
  if (!demo) return null;
  const p = path.join(DEMO_DIR, demo.fileName);
  if (!fs.existsSync(p)) return null;
  return { path: p, contentType: demo.contentType, size: fs.statSync(p).size, fileName: demo.fileName };
}

async function download(req, res, ctx, w, uploadId) {
  const state = filesOf(w);
  const call = { path: `/files/${uploadId}`, operation: 'FileDownload', method: req.method, uploadId, headerNames: Object.keys(req.headers), status: 0 };
  ctx.record(call);
  const rule = ctx.take('FileDownload');
  if (await applyFault(req, res, rule)) return;
  const t = header(req, DOWNLOAD_HEADER);
  call.token = t || '';
  const ticket = t && state.downloadTickets.get(t);
  if (!ticket || ticket.uploadId !== uploadId) {
    call.status = 401;
    return sendText(res, 401, 'missing, unknown or used download token');
  }
  state.downloadTickets.delete(t);
  const file = storedFile(w, uploadId);
  if (!file) {
    call.status = 404;
    return sendText(res, 404, `no file ${uploadId}`);
  }
  call.status = 200;
  const headers = { 'Content-Type': file.contentType || 'application/octet-stream' };
  if (!(rule && rule.noLength)) headers['Content-Length'] = file.size;
  res.writeHead(200, headers);
  const chunk = rule && rule.chunkBytes ? Number(rule.chunkBytes) : 0;
  const stopAfter = rule && rule.stopAfterBytes !== undefined ? Number(rule.stopAfterBytes) : -1;
  if (!chunk && stopAfter < 0) {
    streamFile(file.path, res);
    return;
  }
  // A slow or stalling body: chunk by chunk, with a pause between chunks.
  const fd = fs.openSync(file.path, 'r');
  try {
    let sent = 0;
    const step = chunk || 64 * 1024;
    while (sent < file.size) {
      if (stopAfter >= 0 && sent >= stopAfter) {
        await new Promise((resolve) => res.on('close', resolve));
        return;
      }
      const n = Math.min(step, file.size - sent, stopAfter >= 0 ? stopAfter - sent : Infinity);
      const buf = Buffer.alloc(n);
      fs.readSync(fd, buf, 0, n, sent);
      sent += n;
      if (!res.write(buf)) await new Promise((resolve) => res.once('drain', resolve));
      if (res.destroyed) return;
      if (rule.chunkDelayMs) await sleep(Number(rule.chunkDelayMs));
    }
    res.end();
  } finally {
    fs.closeSync(fd);
  }
}

// Sends a stored file as the body whose head is written. A file that cannot be
// read (removed under the server) ends the response early, never the server.
function streamFile(filePath, res) {
  const stream = fs.createReadStream(filePath);
  stream.on('error', () => res.destroy());
  stream.pipe(res);
}

// Whether the user may make an upload public as a picture: it is one of the
// user's own uploads, made for the chat `chatId` or for no chat at all (an
// attachment of another chat, or somebody else's file, is never published).
function mayPublish(w, user, uploadId, chatId) {
  const file = filesOf(w).files.get(Number(uploadId));
  if (!file || file.owner !== user.id) return false;
  return !file.chatId || file.chatId === chatId;
}

// A stored upload that becomes an avatar or chat icon: readable without a
// ticket from then on, as the server's public pictures are. Returns its path.
function publicFile(w, uploadId) {
  const id = Number(uploadId);
  filesOf(w).publicIds = filesOf(w).publicIds || new Set();
  filesOf(w).publicIds.add(id);
  return `/files/public/${id}`;
}

// The demo avatars made at setup (avatars/<name>.png) and uploads made public.
function sendPublic(req, res, w, rest) {
  let file = null;
  const demo = /^avatars\/([a-z0-9-]{1,40})\.png$/.exec(rest);
  const uploaded = /^public\/(\d{1,15})$/.exec(rest);
  if (demo) {
    const p = path.join(DEMO_DIR, 'avatars', `${demo[1]}.png`);
    if (fs.existsSync(p)) file = { path: p, contentType: 'image/png', size: fs.statSync(p).size };
  } else if (uploaded && (filesOf(w).publicIds || new Set()).has(Number(uploaded[1]))) {
    file = storedFile(w, Number(uploaded[1]));
  }
  if (!file) return sendText(res, 404, `no picture ${rest}`);
  res.writeHead(200, { 'Content-Type': file.contentType || 'application/octet-stream', 'Content-Length': file.size });
  streamFile(file.path, res);
  return undefined;
}

// The raw route of the store: /files/upload, /files/<upload id> and the
// public pictures.
async function handleFiles(req, res, ctx, w, rest) {
  if (rest === 'upload') return upload(req, res, ctx, w);
  if ((rest.startsWith('avatars/') || rest.startsWith('public/')) && req.method === 'GET') {
    ctx.record({ path: `/files/${rest}`, operation: 'PublicPicture', method: req.method });
    return sendPublic(req, res, w, rest);
  }
  if (/^\d{1,15}$/.test(rest) && req.method === 'GET') return download(req, res, ctx, w, Number(rest));
  return sendText(res, 404, `no file route ${rest}`);
}

module.exports = { applyFault, drain, DEMO_DIR, mayPublish, publicFile, uploadTicket, downloadTicket, handleFiles, storedFile, filesOf, FAULT_FIELDS, MAX_UPLOAD_BYTES, UPLOAD_HEADER, DOWNLOAD_HEADER };
