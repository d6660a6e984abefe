'use strict';
// The messenger service as a peer that refuses what a correct server
// refuses: wizard values and request sizes, money, invoices, rooms and
// invitees.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, request, soapEnvelope, control, messengerClient, xml } = require('../tools/test_client');
const { MESSENGER } = require('../lib/namespaces');
const { VcAppWorld } = require('../services/vc_app_store');
const wallet = require('../services/vc_app_wallet_ops');


let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

let scopeCount = 0;
const newScope = () => `vcapp-${process.pid}-${(scopeCount += 1)}`;
const child = (el, name) => el.children.find((c) => c.local === name);

const client = (scope) => messengerClient(server, scope);

const values = (pairs) => `<Values>${pairs.map(([id, v]) => `<IdAndValue>${xml({ Id: id, Value: v })}</IdAndValue>`).join('')}</Values>`;
const fieldHints = (r) => child(child(child(r.reply, 'output'), 'Form'), 'Fields').children.map((f) => child(f, 'Hint')?.text);

async function startWizard(c, name) {
  const r = await c.as('alice', 'StartWizard', `<input>${xml({ Name: name })}</input>`);
  assert.equal(r.result, 0);
  return child(child(r.reply, 'output'), 'WizardId').text;
}

test('wizard: a hostile e-mail value is answered at once; a body larger than any request is refused unread', async () => {
  const c = client(newScope());
  const id = await startWizard(c, 'contact-email');
  const submit = (value) => c.as('alice', 'FinishWizard', `<input>${xml({ WizardId: id })}${values([['email', value]])}</input>`);

  // Values that make a backtracking pattern take seconds: matched in one pass.
  assert.equal((await submit('nope')).result, 61);
  for (const value of [`a@${'.'.repeat(100000)}@`, `a@${'a.'.repeat(50000)} `]) {
    const t0 = process.hrtime.bigint();
    assert.equal((await submit(value)).result, 61);
    assert.ok(Number(process.hrtime.bigint() - t0) / 1e6 < 100, 'answered in under 100 ms');
  }
  const t0 = process.hrtime.bigint();
  const huge = await request(server, {
    path: '/VcAppApi.asmx',
    body: soapEnvelope('FinishWizard', `<sessionId>${await c.sessionOf('alice')}</sessionId><input><WizardId>${id}</WizardId>${values([['email', `a@${'.'.repeat(1 << 20)}@`]])}</input>`, MESSENGER),
  });
  assert.equal(huge.status, 413);
  assert.ok(Number(process.hrtime.bigint() - t0) / 1e6 < 100, 'a 1 MB body answered in under 100 ms');
  assert.equal((await submit('a@b.example')).result, 0);
});

test('wizard: a select value must be one the field offers', async () => {
  const c = client(newScope());
  const id = await startWizard(c, 'transfer-limit');
  const update = (currency) => c.as('alice', 'UpdatePage', `<input>${xml({ WizardId: id, StepNo: 1, FieldId: 'currency' })}${values([['currency', currency]])}</input>`);
  const submit = (currency) => c.as('alice', 'SubmitPage', `<input>${xml({ WizardId: id, StepNo: 1 })}${values([['currency', currency], ['limit', '250']])}</input>`);
  assert.equal((await update('btc')).result, 61);
  assert.equal((await submit('Euro')).result, 61, 'the text, not the key');
  assert.equal((await update('fxz')).result, 0);
  const next = await submit('fxz');
  assert.equal(next.result, 0);
  assert.equal(child(child(child(next.reply, 'output'), 'Form'), 'StepNo').text, '2');
  // An empty value is the "Required" error of the page, not a refusal.
  const other = await startWizard(c, 'transfer-limit');
  const empty = await c.as('alice', 'SubmitPage', `<input>${xml({ WizardId: other, StepNo: 1 })}${values([['currency', ''], ['limit', '250']])}</input>`);
  assert.equal(empty.result, 0);
  assert.equal(fieldHints(empty)[0], 'Required');
});

const purses = async (c, who) =>
  Object.fromEntries(child((await c.as(who, 'GetPursesExt')).reply, 'purses').children.map((p) => [child(p, 'Currency').text, child(p, 'Amount').text]));
const newestOperation = async (c, who) => child((await c.as(who, 'GetOperationListBeforeId', xml({ id: 0 }))).reply, 'operations').children[0];

test('wallet: amounts are exact units of the currency, rounded, range-checked; an equal balance pays', async () => {
  const c = client(newScope());
  const invoice = (amount) => c.as('alice', 'SendInvoice', xml({ userId: 'bob', amount }));
  for (const amount of ['1e-300', '0.004', '1e308', '1000000000.01', '0', '-5']) assert.equal((await invoice(amount)).result, 61, amount);
  const sent = await invoice('7.255');
  assert.equal(sent.result, 0);
  const unpaid = child((await c.as('bob', 'GetUnpaidInvoiceList')).reply, 'invoices').children;
  assert.equal(child(unpaid.find((i) => child(i, 'Id').text === sent.text('id')), 'Amount').text, '7.26', 'rounded half up to the cent');

  // Bob's seeded invoice of 12.50: 0.5 % is 0.0625, charged as 0.06.
  const seeded = child(child((await c.as('alice', 'GetUnpaidInvoiceList')).reply, 'invoices'), 'InvoiceDescEx');
  assert.equal((await purses(c, 'alice')).fxe, '1230.4');
  assert.equal((await c.as('alice', 'PayInvoice', xml({ id: child(seeded, 'Id').text }))).result, 0);
  assert.equal(child(await newestOperation(c, 'alice'), 'Commission').text, '0.06');
  assert.equal((await purses(c, 'alice')).fxe, '1217.84');

  // Carol holds 10.21 dollars: 10.13 plus its commission of 0.08 is exactly that.
  assert.equal((await purses(c, 'carol')).fxz, '10.21');
  assert.equal((await c.as('carol', 'SendFunds', xml({ userId: 'alice', amount: '10.14', purseFrom: 'Z10030001' }))).result, 129);
  assert.equal((await c.as('carol', 'SendFunds', xml({ userId: 'alice', amount: '10.13', purseFrom: 'Z10030001' }))).result, 0);
  assert.equal((await purses(c, 'carol')).fxz, '0');
  assert.equal(child(await newestOperation(c, 'carol'), 'Commission').text, '0.08');
});

test('wallet: a transfer scripted to run and then drop its reply moves the money once', async () => {
  const scope = newScope();
  const c = client(scope);
  await c.sessionOf('carol');
  await control(server, 'script', { operation: 'SendFunds', dropAfterRun: true }, scope);
  await assert.rejects(c.as('carol', 'SendFunds', xml({ userId: 'alice', amount: '1.00', purseFrom: 'Z10030001' })));
  assert.equal((await purses(c, 'carol')).fxz, '9.2', 'the transfer ran: 1.00 and its commission of 0.01');
  const calls = (await control(server, 'calls', undefined, scope)).json.filter((call) => call.operation === 'SendFunds');
  assert.equal(calls.length, 1);
});

test('wallet: an invoice past its expiry is neither listed nor payable', () => {
  let now = Date.parse('2026-03-01T10:00:00Z');
  const w = new VcAppWorld(() => new Date(now));
  const alice = w.users.get('alice');
  const run = (op, args = {}) => wallet.operations[op].handle(args, w, alice);
  const listed = () => (run('GetUnpaidInvoiceList').extra.match(/<InvoiceDescEx>/g) || []).length;
  assert.equal(listed(), 1);
  const id = Number(/<Id>(\d+)<\/Id>/.exec(run('GetUnpaidInvoiceList').extra)[1]);
  now += 8 * 24 * 60 * 60 * 1000;
  assert.equal(listed(), 0);
  assert.equal(run('PayInvoice', { id: BigInt(id) }).result, 131);
  assert.equal(run('RejectInvoice', { id: BigInt(id) }).result, 131);
});

test('rooms: joining needs an invitation or membership; invitees are invited once', async () => {
  const c = client(newScope());
  const created = await c.as('alice', 'CreateRoomAndInviteMany', `<userIds>${['bob', 'bob', 'fx-bob'].map((u) => `<string>${u}</string>`).join('')}</userIds>`);
  assert.equal(created.result, 0);
  const roomId = created.text('roomId');
  const calls = async (who) => child((await c.as(who, 'GetHistoryFirstPage', xml({ count: 20 }))).reply, 'list').children.length;
  assert.deepEqual([await calls('alice'), await calls('bob')], [1, 1]);
  assert.equal((await c.as('alice', 'InviteOne', xml({ roomId, userId: 'bob' }))).result, 0);
  assert.equal(await calls('bob'), 1, 'a pending invite is not sent again');

  // Carol was never invited: the room does not exist for her, by id or by link.
  assert.equal((await c.as('carol', 'JoinRoom', xml({ roomId }))).result, 20);
  assert.equal((await c.as('carol', 'ProcessApplicationLink', xml({ link: `https://invite.pelorin.example/room/${roomId}` }))).result, 20);
  assert.equal((await c.as('bob', 'JoinRoom', xml({ roomId }))).result, 0);
  assert.equal((await c.as('alice', 'ExitRoom', xml({ roomId }))).result, 0);
  assert.equal((await c.as('alice', 'JoinRoom', xml({ roomId }))).result, 0, 'the creator comes back');
  // A declined invite admits no more.
  assert.equal((await c.as('alice', 'InviteOne', xml({ roomId, userId: 'carol' }))).result, 0);
  assert.equal((await c.as('carol', 'DeclineInvite', xml({ roomId }))).result, 0);
  assert.equal((await c.as('carol', 'JoinRoom', xml({ roomId }))).result, 20);
});

test('rooms: an invitation link only for a member of the room; invitations into a room only by its members', async () => {
  const c = client(newScope());
  const roomId = (await c.as('alice', 'CreateRoom')).text('roomId');
  const linkFor = (who, room) =>
    c.as(who, 'GetLinkToRoomWithInvite', (room ? xml({ roomId: room }) : '') + xml({ transport: 'application', address: '', name: 'Erin' }));
  const own = await linkFor('alice', roomId);
  assert.equal(own.result, 0);
  assert.match(own.text('link'), new RegExp(`/room/${roomId}\\?invite=`));
  // Carol is no member (nor invited), Bob only invited: neither gets a link that lets its holder in.
  assert.equal((await linkFor('carol', roomId)).result, 20);
  assert.equal((await c.as('carol', 'GetLinkToRoom', xml({ roomId }))).result, 20);
  assert.equal((await c.as('carol', 'InviteOne', xml({ roomId, userId: 'bob' }))).result, 1);
  assert.equal((await c.as('alice', 'InviteOne', xml({ roomId, userId: 'bob' }))).result, 0);
  assert.equal((await linkFor('bob', roomId)).result, 20);
  assert.equal((await c.as('bob', 'AcceptInvite', xml({ roomId }))).result, 0);
  assert.equal((await linkFor('bob', roomId)).result, 0, 'a member who accepted gets one');
  assert.equal((await linkFor('carol', 'room-none')).result, 20);
  // The invitation link lets its holder in once; a made-up invitation admits nobody.
  const openAs = (who, link) => c.as(who, 'ProcessApplicationLink', xml({ link }));
  const invitation = own.text('link');
  assert.equal((await openAs('frank', invitation.replace(/inv-\w+$/, 'inv-none'))).result, 20);
  const joined = await openAs('frank', invitation);
  assert.equal(joined.result, 0);
  assert.equal(child(child(joined.reply, 'action'), 'Kind').text, 'JoinRoom');
  assert.equal((await openAs('erin', invitation)).result, 20, 'the invitation is used up');
  assert.equal((await openAs('frank', invitation)).result, 0, 'the holder who came in is a member now');
  // Without a room the link names no room; a made-up transport is a fault, not a crash.
  assert.match((await linkFor('carol')).text('link'), /\/invite\/inv-/);
  const fault = await request(server, {
    path: '/VcAppApi.asmx',
    body: soapEnvelope('GetLinkToRoomWithInvite', xml({ transport: 'fax', address: '', name: 'x' }), MESSENGER),
  });
  assert.equal(fault.status, 500);
  assert.match(fault.body, /Fault/);
  assert.equal((await c.as('alice', 'CreateRoom')).result, 0, 'the server still answers');
});

test('chat: a reply and a file sent through the service carry the meta the client reads', () => {
  const w = new VcAppWorld();
  const alice = w.users.get('alice');
  const chat = require('../services/vc_app_chat_ops').operations;
  const metaOf = (extra) => JSON.parse(/<Meta>(.*?)<\/Meta>/.exec(extra)[1].replace(/&quot;/g, '"'));
  const sent = chat.SendChatMessage.handle({ chatId: 'chat-4', text: 'Lunch?', uid: 'u-1' }, w, alice);
  const sentId = /<Id>(.*?)<\/Id>/.exec(sent.extra)[1];
  const reply = chat.ReplyChatMessage.handle({ chatId: 'chat-4', messageId: sentId, text: 'Sure', uid: 'u-2' }, w, alice);
  assert.match(reply.extra, /<Type>Reply<\/Type>/);
  assert.deepEqual(metaOf(reply.extra), { type: 'reply', data: { message_id: sentId, message_date: w.messages.get(sentId).created.toISOString() } });
  const uploadInfo = { Id: 77n, Url: 'https://files.example/77', Name: 'a.ogg', Type: 'audio/ogg', Size: 3n, Meta: [{ Name: 'duration_ms', Value: '1500', Tag: 0 }] };
  const file = chat.SendChatFile.handle({ chatId: 'chat-4', uploadInfo, uid: 'u-3' }, w, alice);
  assert.deepEqual(metaOf(file.extra), {
    type: 'file',
    data: { upload_id: 77, content_type: 'audio/ogg', filename: 'a.ogg', filesize: 3, url: 'https://files.example/77', meta: [{ name: 'duration_ms', value: '1500', tag: 0 }] },
  });
});

test('chat-list: the chats of a user in the order GetChatList gives, named and pictured as that user sees them', async () => {
  const scope = newScope();
  const c = client(scope);
  const chatList = (user) => request(server, { path: `/__control/chat-list?scope=${scope}&user=${user}`, method: 'GET', body: '' });
  const listed = async () => JSON.parse((await chatList('alice')).body);
  const before = await listed();
  const r = await c.as('alice', 'GetChatList');
  assert.deepEqual(before.map((chat) => chat.id), child(r.reply, 'list').children.map((chat) => child(chat, 'Id').text));
  const direct = before.find((chat) => chat.title === 'Bob Brewer');
  assert.equal(direct.type, 'P2P');
  assert.equal(direct.picture, '/files/avatars/bob.png');
  assert.equal(before.find((chat) => chat.title === 'Files').picture, null);
  assert.notEqual(before[0].id, direct.id);

  assert.equal((await c.as('bob', 'SendChatMessage', xml({ chatId: direct.id, text: 'Up you go', uid: 'u-1' }))).result, 0);
  const after = await listed();
  assert.deepEqual([after[0].id, after[0].title], [direct.id, 'Bob Brewer']);
  assert.ok(after[0].lastMessageAt > Math.max(...before.map((chat) => chat.lastMessageAt ?? 0)));
  assert.equal((await chatList('nobody')).status, 400);
});

test('account-tester: a tester account gets the tester role in its one roles list beside its own roles', async () => {
  const scope = newScope();
  const c = client(scope);
  const mark = (body) => request(server, { path: `/__control/account-tester?scope=${scope}`, method: 'POST', body: JSON.stringify(body) });
  const roles = async (who) => {
    const lists = (await c.as(who, 'GetAccountInfo')).reply.children.filter((e) => e.local === 'roles');
    assert.ok(lists.length <= 1, 'one roles list');
    return lists.length ? lists[0].children.map((r) => r.text) : [];
  };
  assert.deepEqual(await roles('alice'), ['wallet']);
  assert.deepEqual(await roles('bob'), ['wallet']);
  assert.deepEqual(await roles('carol'), []);
  assert.deepEqual(await roles('frank'), ['face-auth-tester']);
  assert.equal((await mark({ user: 'alice', tester: true })).status, 200);
  assert.deepEqual(await roles('alice'), ['tester', 'wallet']);
  assert.equal((await mark({ user: 'carol', tester: true })).status, 200);
  assert.deepEqual(await roles('carol'), ['tester']);
  assert.equal((await mark({ user: 'frank', tester: true })).status, 200);
  assert.deepEqual(await roles('frank'), ['tester', 'face-auth-tester']);
  assert.equal((await mark({ user: 'nobody' })).status, 400);
});

test('wallet-send: Bob sends Alice funds through the control; her next fetch shows them unread', async () => {
  const scope = newScope();
  const c = client(scope);
  const send = (body) => request(server, { path: `/__control/wallet-send?scope=${scope}`, method: 'POST', body: JSON.stringify(body) });
  assert.equal((await purses(c, 'alice')).fxe, '1230.4');
  const res = await send({ from: 'bob', to: 'alice', amount: '7.5', desc: 'Taxi' });
  assert.equal(res.status, 200);
  const newest = await newestOperation(c, 'alice');
  assert.equal(child(newest, 'Id').text, String(JSON.parse(res.body).toOperation));
  assert.deepEqual(['Amount', 'Desc', 'Unread', 'Direction'].map((n) => child(newest, n).text), ['7.5', 'Taxi', 'true', 'In']);
  assert.equal((await purses(c, 'alice')).fxe, '1237.9');
  assert.equal((await send({ from: 'bob', to: 'alice', amount: '0' })).status, 400);
  assert.equal((await send({ from: 'bob', to: 'nobody', amount: '1' })).status, 400);
  assert.equal((await send({ from: 'bob', to: 'alice', amount: '1', currency: 'nope' })).status, 400);
});

test('account: the face-password state in the account meta; a set password is assigned', async () => {
  const c = client(newScope());
  const state = async (who) => {
    const info = child((await c.as(who, 'GetAccountInfo')).reply, 'info');
    const meta = child(info, 'Meta').children.find((m) => child(m, 'Name').text === 'pwd_assigned');
    return meta ? child(meta, 'Value').text : null;
  };
  assert.equal(await state('alice'), null, 'no face sign-in: no state');
  assert.equal(await state('erin'), 'false', 'face sign-in without a password');
  assert.equal((await c.as('erin', 'SetAccountPassword', xml({ newPassword: 'tulip-7' }))).result, 0);
  assert.equal(await state('erin'), 'true');
  // A reset needs the task that the check with a task recorded.
  assert.equal((await c.as('erin', 'ResetAccountPassword', xml({ taskId: 'task-1', newPassword: 'tulip-8' }))).result, 20);
  assert.equal((await c.as('erin', 'CheckAccountPasswordReset', xml({ taskId: 'task-1' }))).result, 0);
  assert.equal((await c.as('erin', 'ResetAccountPassword', xml({ taskId: 'task-1', newPassword: 'tulip-8' }))).result, 0);
});

test('people: an account\'s password and name state reach only the account itself', async () => {
  const c = client(newScope());
  const find = (el, name) => (el.local === name ? el : el.children.map((k) => find(k, name)).find(Boolean));
  const metaNames = (r) => find(r.reply, 'Meta').children.map((nv) => child(nv, 'Name')?.text ?? child(nv, 'name')?.text);
  const own = await c.as('erin', 'GetAccountInfo');
  assert.equal(own.result, 0);
  assert.deepEqual(metaNames(own), ['pwd_assigned']);
  assert.equal((await c.as('erin', 'SetAccountMeta', xml({ name: 'hv.address', value: 'erin-companion' }))).result, 0);
  const other = await c.as('alice', 'FindUser', xml({ search: 'fx-erin' }));
  assert.equal(other.result, 0);
  assert.deepEqual(metaNames(other), ['hv.address']);
});

// The fields of a reply's page by id: { tag, value, meta: [[value, name]] }.
function pageFields(r) {
  const fields = child(child(child(r.reply, 'output'), 'Form'), 'Fields').children;
  return Object.fromEntries(
    fields.map((f) => [
      child(f, 'Id').text,
      { tag: child(f, 'Tag')?.text, value: child(f, 'Value')?.text, meta: (child(f, 'Meta')?.children || []).map((nv) => [child(nv, 'Value').text, child(nv, 'Name').text]) },
    ]),
  );
}

test("wizard: the tester menu's one-step wizard ends as its page asks", async () => {
  const c = client(newScope());
  const ends = {};
  for (const ending of ['message', 'url', 'task', 'wizard']) {
    const start = await c.as('alice', 'StartWizard', `<input>${xml({ Name: 'one-step-wizard', Tag: 'WIZARD' })}</input>`);
    const fields = pageFields(start);
    assert.deepEqual(Object.values(fields).map((f) => f.tag), ['section', 'readonly', 'email', 'radio-group', 'agreement-checkbox']);
    assert.deepEqual(fields.ending.meta.map(([v]) => v), ['message', 'url', 'task', 'wizard']);
    const id = child(child(start.reply, 'output'), 'WizardId').text;
    const page = [['contacts', ''], ['number', fields.number.value], ['email', 'a@b.example'], ['ending', ending], ['offer', '1']];
    const finish = await c.as('alice', 'FinishWizard', `<input>${xml({ WizardId: id })}${values(page)}</input>`);
    assert.equal(finish.result, 0, ending);
    ends[ending] = child(finish.reply, 'output');
  }
  assert.equal(child(child(ends.message, 'Message'), 'Title').text, 'Готово');
  assert.equal(child(ends.url, 'Url').text, 'https://pelorin.example/wizard/done');
  assert.deepEqual(child(child(ends.task, 'Task'), 'Methods').children.map((m) => child(m, 'Type').text), ['Sms', 'Captcha']);
  assert.equal(child(child(ends.wizard, 'Wizard'), 'Name').text, 'add-personal-info-wizard');
});

test("wizard: the personal-info wizard refreshes its cities, goes back, and links its agreement over HTTPS", async () => {
  const scope = newScope();
  const c = client(scope);
  const start = await c.as('alice', 'StartWizard', `<input>${xml({ Name: 'add-personal-info-wizard', Tag: 'WIZARD' })}</input>`);
  const id = child(child(start.reply, 'output'), 'WizardId').text;
  assert.deepEqual(Object.values(pageFields(start)).map((f) => f.tag), ['section', undefined, 'DATE:Birth', 'select', 'radio-group', 'checkbox']);
  const first = (country, city) => [['person', ''], ['surname', 'Иванова'], ['birth', '01.02.1990'], ['country', country], ['city', city], ['news', '0']];
  const update = await c.as('alice', 'UpdatePage', `<input>${xml({ WizardId: id, StepNo: 1, FieldId: 'country' })}${values(first('am', ''))}</input>`);
  assert.equal(update.result, 0);
  assert.deepEqual(pageFields(update).city.meta.map(([v]) => v), ['evn', 'gyu']);
  const next = await c.as('alice', 'SubmitPage', `<input>${xml({ WizardId: id, StepNo: 1 })}${values(first('am', 'evn'))}</input>`);
  const second = pageFields(next);
  assert.deepEqual(Object.values(second).map((f) => f.tag), ['agreement-text', 'agreement-url']);
  const buttons = child(child(child(next.reply, 'output'), 'Form'), 'Buttons');
  assert.equal(child(child(buttons, 'Secondary'), 'Action').text, 'Back');
  const url = new URL(second.terms.value);
  assert.equal(url.protocol, 'https:');
  const page = await request(server, { method: 'GET', path: url.pathname });
  assert.equal(page.status, 200);
  assert.match(page.body, /Пользовательское соглашение/);
  assert.equal((await control(server, 'script', { operation: 'WizardAgreementPage', status: 500 }, scope)).status, 200);
  assert.equal((await request(server, { method: 'GET', path: url.pathname })).status, 500);
  const done = await c.as('alice', 'FinishWizard', `<input>${xml({ WizardId: id })}${values([['policy', '1'], ['terms', '1']])}</input>`);
  assert.equal(done.result, 0);
  assert.equal(child(child(child(done.reply, 'output'), 'Message'), 'Title').text, 'Данные сохранены');
});
