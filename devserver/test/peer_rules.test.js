'use strict';
// What the messenger service refuses of one account acting on what is not
// its own: groups changed by members who do not own them, pictures set on
// chats that have none or from other people's files, deleted groups, and
// messages or calls to someone who blocked the caller. Each row runs on a
// fresh world and gives the operation's result code, and checks that the
// refused call changed nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const { VcAppWorld } = require('../services/vc_app_store');
const chat = require('../services/vc_app_chat_ops').operations;
const people = require('../services/vc_app_people_ops').operations;
const rooms = require('../services/vc_app_rooms_ops').operations;
const { filesOf } = require('../services/file_store');

const ops = { ...chat, ...people, ...rooms };
const GROUP = 'chat-7'; // Weekend trip: alice owns it, bob and carol are members
const DIRECT = 'chat-4'; // alice and bob
const CHANNEL = 'chat-3567'; // Pelorin News: read-only

function world() {
  const w = new VcAppWorld();
  const run = (who, op, args = {}) => ops[op].handle(args, w, w.users.get(who), {});
  // An upload as the file store keeps it: its owner and the chat it was made for.
  const upload = (owner, chatId = null) => {
    const state = filesOf(w);
    const id = state.nextId;
    state.nextId += 1;
    state.files.set(id, { path: '/dev/null', size: 0, owner, chatId });
    return id;
  };
  return { w, run, upload };
}

const members = (w, id) => [...w.chats.get(id).members];

const REFUSED = 1;
const NOT_FOUND = 20;

const rows = [
  {
    name: 'a member renames a group it does not own',
    act: ({ run }) => run('bob', 'RenameGroupChat', { chatId: GROUP, name: 'Mine now' }),
    expect: REFUSED,
    unchanged: ({ w }) => w.chats.get(GROUP).name === 'Weekend trip',
  },
  {
    name: 'a member adds members to a group it does not own',
    act: ({ run }) => run('bob', 'AddMembersToGroupChat', { chatId: GROUP, userIds: ['dana'] }),
    expect: REFUSED,
    unchanged: ({ w }) => !members(w, GROUP).includes('dana'),
  },
  {
    name: 'a member removes the owner from the group',
    act: ({ run }) => run('bob', 'DelMembersFromGroupChat', { chatId: GROUP, userIds: ['alice', 'carol'] }),
    expect: REFUSED,
    unchanged: ({ w }) => members(w, GROUP).join() === 'alice,bob,carol',
  },
  {
    name: 'a member sets the picture of a group it does not own',
    act: ({ run, upload }) => run('bob', 'SetChatAvatar', { chatId: GROUP, uploadId: upload('bob', GROUP) }),
    expect: REFUSED,
    unchanged: ({ w }) => w.chats.get(GROUP).icon === '/files/avatars/weekend-trip.png',
  },
  {
    name: 'a member deletes a group it does not own',
    act: ({ run }) => run('bob', 'DeleteGroupChat', { chatId: GROUP }),
    expect: REFUSED,
    unchanged: ({ w }) => !w.chats.get(GROUP).removed,
  },
  {
    name: 'a picture on a one-to-one chat',
    act: ({ run, upload }) => run('alice', 'SetChatAvatar', { chatId: DIRECT, uploadId: upload('alice', DIRECT) }),
    expect: REFUSED,
    unchanged: ({ w }) => w.chats.get(DIRECT).icon === null,
  },
  {
    name: 'a picture on a read-only channel, by its owner too',
    act: ({ run, upload }) => run('frank', 'SetChatAvatar', { chatId: CHANNEL, uploadId: upload('frank', CHANNEL) }),
    expect: REFUSED,
    unchanged: ({ w }) => w.chats.get(CHANNEL).icon === '/files/avatars/pelorin-news.png',
  },
  {
    name: "another chat's attachment published as the account's avatar",
    act: ({ run, upload }) => run('alice', 'SetAccountAvatar', { uploadId: upload('alice', DIRECT) }),
    expect: NOT_FOUND,
    unchanged: ({ w }) => w.users.get('alice').avatar === '/files/avatars/alice.png' && !filesOf(w).publicIds,
  },
  {
    name: "somebody else's upload published as the account's avatar",
    act: ({ run, upload }) => run('alice', 'SetAccountAvatar', { uploadId: upload('bob') }),
    expect: NOT_FOUND,
    unchanged: ({ w }) => w.users.get('alice').avatar === '/files/avatars/alice.png' && !filesOf(w).publicIds,
  },
  {
    name: "another chat's attachment set as a group's picture",
    act: ({ run, upload }) => run('alice', 'SetChatAvatar', { chatId: GROUP, uploadId: upload('alice', DIRECT) }),
    expect: NOT_FOUND,
    unchanged: ({ w }) => w.chats.get(GROUP).icon === '/files/avatars/weekend-trip.png' && !filesOf(w).publicIds,
  },
  {
    name: 'a message to a deleted group',
    before: ({ run }) => assert.equal(run('alice', 'DeleteGroupChat', { chatId: GROUP }).result, 0),
    act: ({ run }) => run('carol', 'SendChatMessage', { chatId: GROUP, text: 'Anyone?', uid: 'u-1' }),
    expect: NOT_FOUND,
    unchanged: ({ w }) => ['alice', 'bob', 'carol'].every((u) => !w.chatsOf(w.users.get(u)).some((c) => c.id === GROUP)),
  },
  {
    name: 'a rename of a deleted group by its owner',
    before: ({ run }) => assert.equal(run('alice', 'DeleteGroupChat', { chatId: GROUP }).result, 0),
    act: ({ run }) => run('alice', 'RenameGroupChat', { chatId: GROUP, name: 'Back again' }),
    expect: NOT_FOUND,
    unchanged: ({ w }) => w.chats.get(GROUP).name === 'Weekend trip' && w.chatsOf(w.users.get('alice')).every((c) => c.id !== GROUP),
  },
  {
    name: 'a message to the one who blocked the sender',
    before: ({ run }) => assert.equal(run('alice', 'BlockUser', { userId: 'bob' }).result, 0),
    act: ({ run }) => run('bob', 'SendChatMessage', { chatId: DIRECT, text: 'Hello?', uid: 'u-2' }),
    expect: REFUSED,
    unchanged: ({ w }) => w.chats.get(DIRECT).log.every((m) => m.text !== 'Hello?'),
  },
  {
    name: 'a call to the one who blocked the caller',
    before: ({ run }) => assert.equal(run('alice', 'BlockUser', { userId: 'bob' }).result, 0),
    act: ({ run }) => run('bob', 'CreateRoomAndInviteOne', { userId: 'alice' }),
    expect: REFUSED,
    unchanged: ({ w }) => w.rooms.size === 0 && w.history.get('alice').length === 0,
  },
  {
    name: 'a group call of only people who blocked the caller',
    before: ({ run }) => assert.equal(run('alice', 'BlockUser', { userId: 'bob' }).result, 0),
    act: ({ run }) => run('bob', 'CreateRoomAndInviteMany', { userIds: ['alice'] }),
    expect: REFUSED,
    unchanged: ({ w }) => w.rooms.size === 0,
  },
  {
    name: 'an invitation into a room of the one who blocked the caller',
    before: ({ run }) => assert.equal(run('alice', 'BlockUser', { userId: 'bob' }).result, 0),
    act: async ({ run }) => run('bob', 'InviteOne', { roomId: (await run('bob', 'CreateRoom')).extra.match(/<roomId>(.*)<\/roomId>/)[1], userId: 'alice' }),
    expect: REFUSED,
    unchanged: ({ w }) => w.history.get('alice').length === 0,
  },
];

for (const row of rows) {
  test(`refused: ${row.name}`, async () => {
    const t = world();
    if (row.before) row.before(t);
    assert.equal((await row.act(t)).result, row.expect);
    assert.ok(row.unchanged(t), 'the refused call changed nothing');
  });
}

test('what the owner and the others may still do', async () => {
  const { w, run, upload } = world();
  // The owner changes the group; removing itself leaves the owner in.
  assert.equal(run('alice', 'AddMembersToGroupChat', { chatId: GROUP, userIds: ['dana'] }).result, 0);
  assert.equal(run('alice', 'DelMembersFromGroupChat', { chatId: GROUP, userIds: ['alice', 'carol'] }).result, 0);
  assert.deepEqual(members(w, GROUP), ['alice', 'bob', 'dana']);
  assert.equal(run('alice', 'RenameGroupChat', { chatId: GROUP, name: 'Readers' }).result, 0);
  const picture = upload('alice', GROUP);
  assert.match(run('alice', 'SetChatAvatar', { chatId: GROUP, uploadId: picture }).extra, new RegExp(`/files/public/${picture}<`));
  assert.equal(run('alice', 'SetAccountAvatar', { uploadId: upload('alice') }).result, 0);
  // A member leaves; a blocked user still writes in a group they share.
  assert.equal(run('dana', 'LeaveGroupChat', { chatId: GROUP }).result, 0);
  assert.equal(run('alice', 'BlockUser', { userId: 'bob' }).result, 0);
  assert.equal(run('bob', 'SendChatMessage', { chatId: GROUP, text: 'Still here', uid: 'u-3' }).result, 0);
  // A group call skips who blocked the caller and invites the others.
  assert.equal((await run('bob', 'CreateRoomAndInviteMany', { userIds: ['alice', 'carol'] })).result, 0);
  assert.deepEqual([...[...w.rooms.values()][0].invites.keys()], ['carol']);
  // After the unblock messages and calls pass again.
  assert.equal(run('alice', 'UnblockUser', { userId: 'bob' }).result, 0);
  assert.equal(run('bob', 'SendChatMessage', { chatId: DIRECT, text: 'Friends?', uid: 'u-4' }).result, 0);
  assert.equal((await run('bob', 'CreateRoomAndInviteOne', { userId: 'alice' })).result, 0);
  // A deleted group is reported deleted to its members and lists for nobody.
  assert.equal(run('alice', 'DeleteGroupChat', { chatId: GROUP }).result, 0);
  const updates = run('bob', 'GetChatUpdatesAfterDate', { date: new Date(0) }).extra;
  assert.match(updates, new RegExp(`<Id>${GROUP}</Id>.*?<DeletedAt>`));
  assert.equal(run('alice', 'GetChatItem', { chatId: GROUP }).result, 20);
});
