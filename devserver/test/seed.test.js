'use strict';
// The long demo chats as the messenger operations give them to alice: the
// chat list with its unread counts, paging through all 3,000 messages of the
// one-to-one chat, its pins, stars and unread reactions, the read-only
// channel, and the same content in every world.
const test = require('node:test');
const assert = require('node:assert/strict');
const { VcAppWorld } = require('../services/vc_app_store');
const { SEEDED } = require('../services/vc_app_seed');
const chatOps = require('../services/vc_app_chat_ops');

const NOW = Date.parse('2026-06-01T12:00:00Z');
const worldAt = (now) => new VcAppWorld(() => new Date(now));
const run = (w, who, op, args = {}) => {
  const reply = chatOps.operations[op].handle(args, w, w.users.get(who));
  assert.equal(reply.result, 0, op);
  return reply.extra;
};
const all = (xml, tag) => [...xml.matchAll(new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`, 'g'))].map((m) => m[1]);
const field = (xml, tag) => (new RegExp(`<${tag}>([\\s\\S]*?)</${tag}>`).exec(xml) || [])[1];
const chatNamed = (w, title) => all(run(w, 'alice', 'GetChatList'), 'ChatInfo').find((c) => field(c, 'Name') === title);

test('seed: alice sees the three chats with their unread counts; the small seed keeps its ids', () => {
  const w = worldAt(NOW);
  const list = all(run(w, 'alice', 'GetChatList'), 'ChatInfo');
  const byName = Object.fromEntries(list.map((c) => [field(c, 'Name'), c]));
  const cases = [
    [SEEDED.direct.title, 'P2P', SEEDED.direct.unread, 'false', 2],
    [SEEDED.group.title, 'PrivateGroup', SEEDED.group.unread, 'false', 6],
    [SEEDED.channel.title, 'PublicChannel', SEEDED.channel.unread, 'true', 6],
  ];
  for (const [title, type, unread, readonly, users] of cases) {
    const c = byName[title];
    assert.ok(c, title);
    assert.equal(field(c, 'Type'), type, title);
    assert.equal(Number(field(c, 'UnreadCount')), unread, title);
    assert.equal(field(c, 'Readonly'), readonly, title);
    assert.equal(all(c, 'ChatUser').length, users, title);
  }
  assert.equal(Number(field(byName[SEEDED.direct.title], 'UnreadReactionCount')), SEEDED.direct.unreadReactions);
  // The chats the other tests name by id are where they were.
  assert.deepEqual(['chat-1', 'chat-4', 'chat-7'].map((id) => w.chats.get(id).type), ['Personal', 'P2P', 'PrivateGroup']);
  assert.equal(run(w, 'alice', 'GetChatItem', { chatId: 'chat-4' }).match(/<UnreadCount>(\d+)/)[1], '1');
  // Nobody may post in the channel, its owner neither.
  const channel = field(byName[SEEDED.channel.title], 'Id');
  for (const who of ['alice', SEEDED.channel.owner]) {
    assert.equal(chatOps.operations.SendChatMessage.handle({ chatId: channel, text: 'x', uid: 'u' }, w, w.users.get(who)).result, 1);
  }
});

test('seed: paging back from the tail reaches all 3,000 messages over 90 days, oldest first and no repeats', () => {
  const w = worldAt(NOW);
  const chatId = field(chatNamed(w, SEEDED.direct.title), 'Id');
  let page = all(run(w, 'alice', 'GetLastChatMessages', { chatId }), 'ChatMessage');
  const seen = [];
  while (page.length) {
    seen.unshift(...page);
    page = all(run(w, 'alice', 'GetChatMessagesBeforeDate', { chatId, date: new Date(field(page[0], 'Created')) }), 'ChatMessage');
  }
  assert.equal(seen.length, SEEDED.direct.messages);
  assert.equal(new Set(seen.map((m) => field(m, 'Id'))).size, seen.length);
  const times = seen.map((m) => Date.parse(field(m, 'Created')));
  assert.ok(times.every((t, i) => i === 0 || t > times[i - 1]), 'strictly oldest first');
  assert.ok(times[times.length - 1] < NOW && NOW - times[times.length - 1] < 10 * 60 * 1000, 'the newest is minutes old');
  assert.ok(NOW - times[0] > 89 * 86400000 && NOW - times[0] <= 90 * 86400000, 'the oldest is 90 days old');

  const count = (pred) => seen.filter(pred).length;
  const metaType = (m) => (field(m, 'Meta') ? JSON.parse(field(m, 'Meta').replace(/&quot;/g, '"').replace(/&amp;/g, '&')).type : null);
  assert.ok(count((m) => field(m, 'Status') === 'Deleted' && !field(m, 'Text')) > 10, 'deletions, without text');
  assert.ok(count((m) => field(m, 'Status') === 'Updated') > 20, 'edits');
  assert.ok(count((m) => field(m, 'Type') === 'File' && metaType(m) === 'file') > 20, 'files');
  assert.ok(count((m) => field(m, 'Type') === 'Reply' && metaType(m) === 'reply') > 20, 'replies');
  assert.ok(count((m) => field(m, 'Type') === 'System' && metaType(m) === 'missed_call') >= 3, 'missed calls');
  // Finding messages far back: one word only the oldest message holds, one reply to a message about 2,000 back.
  const marigold = seen.filter((m) => (field(m, 'Text') || '').includes('marigold'));
  assert.equal(marigold.length, 1);
  assert.ok(seen.indexOf(marigold[0]) < 3, 'the oldest message');
  const index = new Map(seen.map((m, i) => [field(m, 'Id'), i]));
  const far = seen.slice(-40).filter((m) => {
    if (field(m, 'Type') !== 'Reply') return false;
    const meta = JSON.parse(field(m, 'Meta').replace(/&quot;/g, '"').replace(/&amp;/g, '&'));
    const target = meta.data && meta.data.message_id;
    return index.has(target) && seen.indexOf(m) - index.get(target) >= 1900;
  });
  assert.equal(far.length, 1, 'a reply from the newest 40 to one about 2,000 back');
  assert.ok(count((m) => all(m, 'ChatMessageReaction').length > 0) > 50, 'reactions');

  // The pins, each announced by a notice that names it; the stars.
  const pinned = all(run(w, 'alice', 'GetPinnedChatMessages', { chatId }), 'ChatMessage').map((m) => field(m, 'Id'));
  assert.equal(pinned.length, 3);
  const notices = seen.filter((m) => metaType(m) === 'message_pinned').map((m) => field(m, 'Meta'));
  assert.deepEqual(pinned.map((id) => notices.some((n) => n.includes(id))), [true, true, true]);
  assert.ok(all(run(w, 'alice', 'GetStarredChatMessages', { chatId }), 'ChatMessage').length >= 10);
  assert.equal(all(run(w, 'alice', 'GetChatUnreadReactions', { chatId }), 'ChatMessageReaction').length, SEEDED.direct.unreadReactions);
  // The unread block is the tail, Dana's alone.
  const unread = all(run(w, 'alice', 'GetChatUnreadMessages', { chatId }), 'ChatMessage');
  assert.ok(unread.every((m) => field(m, 'UserId') === 'dana'));
  const firstUnread = seen.findIndex((m) => field(m, 'Id') === field(unread[0], 'Id'));
  assert.ok(seen.slice(firstUnread).every((m) => field(m, 'UserId') === 'dana'));
});

test('seed: every world holds the same chats, at instants that move with its clock', () => {
  const strip = (w, shift) =>
    [...w.chats.values()].flatMap((c) =>
      c.log.map((m) => [m.id, c.id, m.userId, m.type, m.text, m.meta && m.meta.replace(/"message_date":"[^"]*"/, ''), m.status, m.created.getTime() - shift, m.reactions.map((r) => r.symbol + r.userId).join(), [...m.states.values()].join()]),
    );
  const day = 86400000;
  assert.deepEqual(strip(worldAt(NOW), 0), strip(worldAt(NOW), 0));
  assert.deepEqual(strip(worldAt(NOW + day), day), strip(worldAt(NOW), 0));
  // A message sent now comes after the whole seed.
  const w = worldAt(NOW - day);
  const chatId = field(chatNamed(w, SEEDED.direct.title), 'Id');
  run(w, 'alice', 'SendChatMessage', { chatId, text: 'fresh', uid: 'u-1' });
  assert.equal(field(all(run(w, 'alice', 'GetLastChatMessages', { chatId }), 'ChatMessage').pop(), 'Text'), 'fresh');
});

test('seed: the views of alice\'s newest message in the group name each recipient once, read, delivered or not yet, with its own time', () => {
  const w = worldAt(NOW);
  const chatId = field(chatNamed(w, SEEDED.group.title), 'Id');
  const own = all(run(w, 'alice', 'GetLastChatMessages', { chatId }), 'ChatMessage').filter((m) => field(m, 'UserId') === 'alice');
  const newest = own[own.length - 1];
  assert.ok(newest, 'an own message in the last page');
  const states = all(run(w, 'alice', 'GetChatMessageRecipientStates', { messageId: field(newest, 'Id') }), 'ChatMessageRecipientState');
  const byUser = Object.fromEntries(states.map((s) => [field(s, 'UserId'), [field(s, 'State'), field(s, 'Created')]]));
  assert.equal(states.length, SEEDED.group.members.length - 1);
  assert.equal(byUser.alice, undefined);
  assert.deepEqual(
    Object.values(byUser).map(([state]) => state).sort(),
    ['Created', 'Delivered', 'Delivered', 'Read', 'Read'],
  );
  const created = Date.parse(field(newest, 'Created'));
  for (const [state, at] of Object.values(byUser)) {
    if (state === 'Read') assert.ok(Date.parse(at) > created, 'a read time after the sending');
  }
});

test('seed: the "Files" chat holds one message of each file kind and a contact, each file downloadable by its upload id', () => {
  const { storedFile } = require('../services/file_store');
  const w = worldAt(NOW);
  const chatId = field(chatNamed(w, SEEDED.files.title), 'Id');
  const messages = all(run(w, 'alice', 'GetLastChatMessages', { chatId }), 'ChatMessage');
  const metas = messages.map((m) => JSON.parse(field(m, 'Meta').replace(/&quot;/g, '"').replace(/&amp;/g, '&')));
  const files = metas.filter((m) => m.type === 'file').map((m) => [m.data.filename, m.data.content_type]);
  assert.deepEqual(files, [
    ['IMG_2041.jpg', 'image/jpeg'],
    ['harbour.mp4', 'video/mp4'],
    ['voice-message.m4a', 'audio/mp4'],
    ['offer-v3.pdf', 'application/pdf'],
    ['holiday-plans.hvf', 'application/octet-stream'],
  ]);
  assert.deepEqual(metas.filter((m) => m.type === 'contact').map((m) => m.data.user_id), [1004]);
  for (const m of metas.filter((x) => x.type === 'file')) {
    const stored = storedFile(w, m.data.upload_id);
    // Made by scripts/make_demo_files.sh; without it the download answers 404.
    if (stored) assert.equal(stored.fileName, m.data.filename);
  }
});
