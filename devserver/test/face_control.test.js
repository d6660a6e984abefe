'use strict';
// Face control on the service endpoint: the task and its upload endpoint (a
// JPEG of at most 500 x 500 only), the data list that must attach an uploaded
// photo to every action, the polling path, the account a rule names (270 for
// one with a face password, which then signs in with it), the owner's face
// check in a signed-in account's session and SSO_GetUserId's signature
// recipes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, request, control, messengerClient } = require('../tools/test_client');
const { xml, child, signInCalls } = require('../tools/sign_in_calls');
const { jpegSize } = require('../services/face_control');

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

const { signInSession, checkSsoToken, serviceCall } = signInCalls(() => server);

let scopeCount = 0;
const newScope = () => `face-${process.pid}-${(scopeCount += 1)}`;

// The markers up to the frame header of a baseline JPEG of that size (all the
// upload endpoint reads of it).
function jpegHead(width, height) {
  const app0 = Buffer.from([0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00]);
  const sof = Buffer.from([0xff, 0xc0, 0x00, 0x11, 0x08, height >> 8, height & 255, width >> 8, width & 255, 0x03, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]);
  return Buffer.concat([Buffer.from([0xff, 0xd8]), app0, sof, Buffer.from([0xff, 0xd9])]);
}

function multipart(bytes, { field = 'file', fileName = 'photo-0.jpg' } = {}) {
  const boundary = 'face-boundary-1';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${field}"; filename="${fileName}"\r\nContent-Type: image/jpeg\r\n\r\n`),
    bytes,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return { body, headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` } };
}

async function upload(uri, bytes, options) {
  const url = new URL(uri);
  const { body, headers } = multipart(bytes, options);
  const res = await request(server, { path: url.pathname, body, headers });
  return { status: res.status, body: res.body, id: res.status === 200 ? JSON.parse(res.body).id : null };
}

async function newTask(scope, session) {
  const r = await serviceCall(scope, 'SSO_CreateFaceControlTask', { sessionId: session }, [session]);
  assert.equal(r.result, 0);
  const task = child(r.reply, 'task');
  return {
    id: child(task, 'Id').text,
    actions: child(task, 'Actions').children.map((a) => Number(child(a, 'Id').text)),
    uploadUri: r.text('uploadUri'),
  };
}

const listXml = (items) =>
  `<list>${items.map(([action, files]) => `<FaceControlTaskActionData><ActionId>${action}</ActionId><Files>${files.map((f) => xml({ string: f })).join('')}</Files></FaceControlTaskActionData>`).join('')}</list>`;

const sendList = (scope, session, taskId, items) =>
  serviceCall(scope, 'SSO_SendFaceControlDataList', xml({ sessionId: session, taskId }) + listXml(items), [session, taskId]);
const checkTask = (scope, session, taskId) => serviceCall(scope, 'SSO_CheckFaceControlTask', { sessionId: session, taskId }, [session, taskId]);

async function accountOf(scope, session, token) {
  const traded = await checkSsoToken(scope, session, token);
  assert.equal(traded.result, 0);
  return child(child(traded.reply, 'response'), 'Fxid').text;
}

test('face control: task, upload, data list with the photo on every action, then the token of fx-alice', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const task = await newTask(scope, session);
  assert.deepEqual(task.actions, [1, 2]);
  assert.match(task.uploadUri, new RegExp(`^https://127\\.0\\.0\\.1:${server.port}/__scope/${scope}/face/upload/${task.id}$`));

  assert.equal((await upload(task.uploadUri, Buffer.from('\x89PNG\r\n\x1a\n not a jpeg'))).status, 400);
  assert.equal((await upload(task.uploadUri, jpegHead(501, 400))).status, 400);
  assert.equal((await upload(task.uploadUri, jpegHead(500, 500), { field: 'photo' })).status, 400, 'no part "file"');
  const photo = await upload(task.uploadUri, jpegHead(500, 500));
  assert.equal(photo.status, 200, photo.body);
  assert.match(photo.id, /^face-[0-9a-f]+$/);
  const calls = (await control(server, 'calls', undefined, scope)).json.filter((c) => c.operation === 'FaceControlUpload');
  assert.deepEqual(calls.map((c) => c.status), [400, 400, 400, 200]);
  assert.equal(calls[3].fileName, 'photo-0.jpg');

  // Every action must carry an uploaded id of this task.
  assert.equal((await sendList(scope, session, task.id, [[1, [photo.id]]])).result, 61);
  assert.equal((await sendList(scope, session, task.id, [[1, [photo.id]], [2, ['face-0000']]])).result, 61);
  assert.equal((await sendList(scope, session, task.id, [])).result, 61);
  const other = await newTask(scope, session);
  assert.equal((await sendList(scope, session, other.id, [[1, [photo.id]], [2, [photo.id]]])).result, 61, "another task's photo");

  const sent = await sendList(scope, session, task.id, [[1, [photo.id]], [2, [photo.id]]]);
  assert.equal(sent.result, 0);
  assert.equal(await accountOf(scope, session, sent.text('userId')), 'fx-alice');
  assert.equal((await sendList(scope, session, task.id, [[1, [photo.id]], [2, [photo.id]]])).result, 20, 'the task is done');

  const wrongSign = await serviceCall(scope, 'SSO_CheckFaceControlTask', { sessionId: session, taskId: task.id }, [session]);
  assert.equal(wrongSign.result, 107);
  assert.equal((await upload(`${task.uploadUri}x`, jpegHead(10, 10))).status, 404);
});

test('face control: a polls rule leaves the token to the N-th task check', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const task = await newTask(scope, session);
  const { id } = await upload(task.uploadUri, jpegHead(480, 480));
  await control(server, 'script', { operation: 'SSO_SendFaceControlDataList', polls: 3, account: 'fx-bob' }, scope);
  const sent = await sendList(scope, session, task.id, [[1, [id]], [2, [id]]]);
  assert.equal(sent.result, 0);
  assert.equal(sent.text('userId'), undefined);
  for (let i = 0; i < 2; i += 1) {
    const early = await checkTask(scope, session, task.id);
    assert.equal(early.result, 0);
    assert.equal(early.text('verified'), 'false');
    assert.equal(early.text('userId'), undefined);
  }
  const third = await checkTask(scope, session, task.id);
  assert.equal(third.text('verified'), 'true');
  assert.equal(await accountOf(scope, session, third.text('userId')), 'fx-bob');
});

test('face control: an account with a face password is answered 270 and signs in with the password', async () => {
  for (const polls of [0, 2]) {
    const scope = newScope();
    const session = await signInSession(scope);
    const task = await newTask(scope, session);
    const { id } = await upload(task.uploadUri, jpegHead(500, 375));
    await control(server, 'script', { operation: 'SSO_SendFaceControlDataList', account: 'fx-dana', ...(polls ? { polls } : {}) }, scope);
    const sent = await sendList(scope, session, task.id, [[1, [id]], [2, [id]]]);
    if (polls) {
      assert.equal(sent.result, 0);
      assert.equal((await checkTask(scope, session, task.id)).text('verified'), 'false');
      assert.equal((await checkTask(scope, session, task.id)).result, 270);
    } else {
      assert.equal(sent.result, 270);
    }
    const signedIn = await serviceCall(scope, 'SSO_FacePasswordCheck', { sessionId: session, password: 'dana-face-1' }, [session]);
    assert.equal(signedIn.result, 0, `polls ${polls}`);
    assert.equal(await accountOf(scope, session, signedIn.text('token')), 'fx-dana');
  }
});

test("face control: in a signed-in account's session the face is that account's, and its task serves the password reset", async () => {
  const scope = newScope();
  const messenger = messengerClient(server, scope);
  const photoList = async (session) => {
    const task = await newTask(scope, session);
    const { id } = await upload(task.uploadUri, jpegHead(500, 500));
    return { task, sent: await sendList(scope, session, task.id, [[1, [id]], [2, [id]]]) };
  };
  // Dana has a face password: 270, and the reset check with that task allows the reset.
  const { task, sent } = await photoList(await messenger.sessionOf('dana'));
  assert.equal(sent.result, 270);
  assert.equal((await messenger.as('dana', 'CheckAccountPasswordReset', xml({ taskId: task.id }))).result, 0);
  assert.equal((await messenger.as('dana', 'ResetAccountPassword', xml({ taskId: task.id, newPassword: 'dana-face-2' }))).result, 0);
  // Alice has none: the token.
  const alice = await photoList(await messenger.sessionOf('alice'));
  assert.equal(alice.sent.result, 0);
  assert.match(alice.sent.text('userId'), /^[0-9a-f]{32}$/);
  // Neither a sign-in session nor a signed-in one: 2.
  assert.equal((await serviceCall(scope, 'SSO_CreateFaceControlTask', { sessionId: 'nope' }, ['nope'])).result, 2);
});

test('face control: SSO_GetUserId takes the recipe a rule names and answers 107 to the others', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const task = await newTask(scope, session);
  const { id } = await upload(task.uploadUri, jpegHead(500, 500));
  const token = (await sendList(scope, session, task.id, [[1, [id]], [2, [id]]])).text('userId');
  const getUserId = (parts) => serviceCall(scope, 'SSO_GetUserId', { token, sessionId: session }, parts);

  assert.equal((await getUserId([session, token])).result, 107);
  const first = await getUserId([token, session]);
  assert.equal(first.result, 0);
  assert.equal(first.text('fxid'), 'fx-alice');
  assert.equal(first.text('providerName'), 'face');

  await control(server, 'script', { operation: 'SSO_GetUserId', signOver: 'token', times: 2 }, scope);
  assert.equal((await getUserId([token, session])).result, 107);
  assert.equal((await getUserId([token])).result, 0);
  assert.equal((await serviceCall(scope, 'SSO_GetUserId', { token: 'nope', sessionId: session }, ['nope', session])).result, 62);
  // GetUserId does not use the token up.
  assert.equal(await accountOf(scope, session, token), 'fx-alice');
});

test('face control: upload rules answer as told; the size reader', async () => {
  const scope = newScope();
  const session = await signInSession(scope);
  const task = await newTask(scope, session);
  await control(server, 'script', { operation: 'FaceControlUpload', answer: { id: 42 } }, scope);
  const odd = await upload(task.uploadUri, jpegHead(500, 500));
  assert.equal(odd.status, 200);
  assert.deepEqual(JSON.parse(odd.body), { id: 42 });
  assert.deepEqual(jpegSize(jpegHead(320, 240)), { width: 320, height: 240 });
  assert.equal(jpegSize(Buffer.from([0xff, 0xd8, 0xff])), null);
  assert.equal(jpegSize(Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01, 0x00])), null);
});
