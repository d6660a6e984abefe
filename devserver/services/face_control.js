'use strict';
// Face control on the service endpoint (the operations are in service_api.js)
// and its photo upload, POST /face/upload/<task id>: one multipart form whose
// file part is a JPEG of at most 500 x 500 pixels, answered {"id": "..."}.
// Anything else is refused (400) and stored nowhere.
//
// A task has two actions; SSO_SendFaceControlDataList must name each of them
// with a file uploaded for the task. The recognised account is fx-alice (in a
// signed-in account's session, the owner's face check, that account), or
// the demo account of a rule's `account` on SSO_SendFaceControlDataList; it
// becomes the sign-in session's account. A rule's `polls: N` leaves the
// answer to the task check, which verifies at its N-th call. An account with
// a face password is answered 270 (by the data list, or by the verifying
// check), so that SSO_FacePasswordCheck signs it in.
//
// A rule for the operation "FaceControlUpload" takes the file store's fault
// fields (status, holdAfterBody, answer, ...) for the next uploads. Each
// upload is in the calls list (operation "FaceControlUpload").

const Busboy = require('busboy');
const { el } = require('../lib/xml');
const { wrap } = require('./vc_app_xml');
const { applyFault, drain } = require('./file_store');
const { CODES, signInFor, randomHex } = require('./sign_in_store');

const UPLOAD_PREFIX = '/face/upload/';
const DEFAULT_ACCOUNT = 'fx-alice';
const MAX_SIDE = 500;
const MAX_UPLOAD_BYTES = 4 * 1024 * 1024;
const ACTIONS = [
  { id: 1, name: 'liveness', hint: 'Turn your head as shown, then hold still.' },
  { id: 2, name: 'photo', hint: 'Look straight at the camera.' },
];
const SCRIPT_FIELDS = ['polls', 'signOver'];

function tasksOf(state) {
  if (!state.faceTasks) state.faceTasks = new Map();
  return state.faceTasks;
}

function createTask(state, session, ctx) {
  const task = { id: `fct-${randomHex(8)}`, session: session.id, files: new Set(), login: null, pollsLeft: 0, done: false };
  tasksOf(state).set(task.id, task);
  const actions = ACTIONS.map((a) => wrap('FaceControlAction', el('Id', a.id) + el('Name', a.name) + el('Hint', a.hint) + el('IconUrl', ''))).join('');
  return {
    result: CODES.ok,
    extra:
      wrap('task', el('Id', task.id) + el('Async', 'true') + el('Timeout', 30) + el('Tag', 0) + wrap('Actions', actions)) +
      el('uploadUri', `${ctx.base}${UPLOAD_PREFIX}${task.id}`),
  };
}

// The session's own task, or null.
function taskOf(state, session, taskId) {
  const task = tasksOf(state).get(taskId);
  return task && task.session === session.id ? task : null;
}

// The sign-in token of a recognised face, or 270 for an account that signs in
// with its face password.
function recognised(state, session, task) {
  task.done = true;
  const user = state.world.userByLogin(task.login);
  if (user.password) return { result: CODES.facePasswordRequired };
  return { result: CODES.ok, token: state.issueToken(session, 'signin', user.login) };
}

function sendDataList(a, state, session, rule) {
  const task = taskOf(state, session, a.taskId);
  if (!task || task.done) return { result: CODES.objectNotFound };
  const named = new Map(a.list.map((item) => [item.ActionId, item.Files]));
  for (const action of ACTIONS) {
    const files = named.get(action.id);
    if (!files || !files.some((f) => task.files.has(f))) return { result: CODES.wrongArgument };
  }
  if (a.list.some((item) => !ACTIONS.some((x) => x.id === item.ActionId) || item.Files.some((f) => !task.files.has(f)))) {
    return { result: CODES.wrongArgument };
  }
  const login = rule && typeof rule.account === 'string' ? rule.account : session.owner ? session.account : DEFAULT_ACCOUNT;
  if (!state.world.userByLogin(login)) return { result: CODES.wrongArgument };
  session.account = login;
  task.login = login;
  const polls = rule && rule.polls !== undefined ? Number(rule.polls) : 0;
  if (polls > 0) {
    task.pollsLeft = polls;
    return { result: CODES.ok, extra: '' };
  }
  const r = recognised(state, session, task);
  return { result: r.result, extra: r.token ? el('userId', r.token) : '' };
}

function checkTask(a, state, session) {
  const task = taskOf(state, session, a.taskId);
  if (!task) return { result: CODES.objectNotFound };
  if (task.done || task.pollsLeft === 0) return { result: CODES.ok, extra: el('verified', 'false') };
  task.pollsLeft -= 1;
  if (task.pollsLeft > 0) return { result: CODES.ok, extra: el('verified', 'false') };
  const r = recognised(state, session, task);
  return { result: r.result, extra: r.token ? el('verified', 'true') + el('userId', r.token) : '' };
}

// The signature recipes of SSO_GetUserId: the one a rule's `signOver` names
// ("token", "token;sessionId", "sessionId;token"), else the first.
const recipeParts = (a, rule) => ((rule && rule.signOver) || 'token;sessionId').split(';').map((n) => a[n]);

function userIdOf(a, state) {
  const t = state.tokens.get(a.token);
  if (!t || t.session !== a.sessionId || t.kind !== 'signin' || state.now() > t.expires) return { result: CODES.invalidAuthHashOrTicket };
  const user = state.world.userByLogin(t.login);
  return { result: CODES.ok, extra: el('fxid', user.login) + el('providerId', 7) + el('providerName', 'face') + el('userId', user.id) };
}

// Width and height of a baseline or progressive JPEG, or null.
function jpegSize(buf) {
  if (buf.length < 4 || buf[0] !== 0xff || buf[1] !== 0xd8) return null;
  let i = 2;
  while (i + 3 < buf.length) {
    if (buf[i] !== 0xff) return null;
    const marker = buf[i + 1];
    if (marker === 0xff) {
      i += 1;
      continue;
    }
    if (marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2;
      continue;
    }
    const length = buf.readUInt16BE(i + 2);
    const sof = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (sof) return i + 9 <= buf.length ? { height: buf.readUInt16BE(i + 5), width: buf.readUInt16BE(i + 7) } : null;
    if (marker === 0xd9 || marker === 0xda || length < 2) return null;
    i += 2 + length;
  }
  return null;
}

function sendText(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

// The form's file part named "file": { fileName, bytes }, or null.
function readFilePart(req) {
  return new Promise((resolve, reject) => {
    let parser;
    try {
      parser = Busboy({ headers: req.headers, limits: { files: 1, fileSize: MAX_UPLOAD_BYTES } });
    } catch (err) {
      reject(err);
      return;
    }
    let part = null;
    parser.on('file', (name, stream, info) => {
      const chunks = [];
      stream.on('data', (c) => chunks.push(c));
      stream.on('end', () => {
        if (name === 'file') part = { fileName: info.filename, bytes: Buffer.concat(chunks), truncated: stream.truncated };
      });
    });
    parser.on('close', () => resolve(part));
    parser.on('error', reject);
    req.pipe(parser);
  });
}

async function upload(req, res, ctx, taskId) {
  const call = { path: UPLOAD_PREFIX, operation: 'FaceControlUpload', method: req.method, taskId, status: 0 };
  ctx.record(call);
  const rule = ctx.take('FaceControlUpload');
  if (await applyFault(req, res, rule)) return;
  if (rule && rule.answer !== undefined) {
    await drain(req);
    call.status = 200;
    const answer = JSON.stringify(rule.answer);
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(answer) });
    return res.end(answer);
  }
  const task = tasksOf(signInFor(ctx)).get(taskId);
  const refuse = (status, why) => {
    call.status = status;
    req.resume();
    sendText(res, status, why);
  };
  if (req.method !== 'POST') return refuse(405, 'uploads take POST');
  if (!task || task.done) return refuse(404, 'no such face-control task');
  let part;
  try {
    part = await readFilePart(req);
  } catch (err) {
    return refuse(400, `not a multipart form: ${err.message}`);
  }
  if (!part) return refuse(400, 'no file part "file"');
  call.fileName = part.fileName;
  call.bytes = part.bytes.length;
  const size = part.truncated ? null : jpegSize(part.bytes);
  if (!size) return refuse(400, 'the photo is not a JPEG');
  call.width = size.width;
  call.height = size.height;
  if (size.width > MAX_SIDE || size.height > MAX_SIDE) return refuse(400, `the photo is larger than ${MAX_SIDE}x${MAX_SIDE}`);
  const id = `face-${randomHex(6)}`;
  task.files.add(id);
  call.status = 200;
  call.fileId = id;
  const body = JSON.stringify({ id });
  res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  return res.end(body);
}

module.exports = {
  createTask,
  sendDataList,
  checkTask,
  recipeParts,
  userIdOf,
  jpegSize,
  scriptFields: SCRIPT_FIELDS,
  routes: [{ prefix: UPLOAD_PREFIX, handle: (req, res, ctx, rest) => upload(req, res, ctx, rest) }],
};
