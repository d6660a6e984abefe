'use strict';
// The messenger service's in-memory world: demo accounts with their
// activations and sessions, chats and messages with per-user read states,
// reactions, pins and stars, contacts, rooms and the call history. Each scope
// (see lib/app.js) gets a world of its own, seeded afresh, so test programs
// running side by side see only their own changes.

const crypto = require('node:crypto');
const { EventEmitter } = require('node:events');
const { seedChatScreenWorld } = require('./vc_app_seed');

const md5 = (text) => crypto.createHash('md5').update(text, 'utf8').digest('hex');

// Demo accounts; `login` and `secret` are the activation a client signs in with.
// `roles` are the account's roles beside "tester" (the wallet's "wallet").
// Avatars are paths of the file store's public pictures (see publicUrl).
const SEED_USERS = [
  { id: 'alice', internalId: 1001, name: 'Alice Archer', login: 'fx-alice', secret: 'alice-shared-secret', avatar: '/files/avatars/alice.png', roles: ['wallet'] },
  { id: 'bob', internalId: 1002, name: 'Bob Brewer', login: 'fx-bob', secret: 'bob-shared-secret', avatar: '/files/avatars/bob.png', roles: ['wallet'] },
  { id: 'carol', internalId: 1003, name: 'Carol Cole', login: 'fx-carol', secret: 'carol-shared-secret', avatar: '/files/avatars/carol.png' },
];

// The account's face-password state as GetAccountInfo reports it: "true" with
// a face password, "false" for an account whose face password is not set yet
// (the app offers to set one), none where the account has no face sign-in.
function passwordMeta(fields) {
  if (fields.password) return [{ name: 'pwd_assigned', value: 'true' }];
  if (fields.facePasswordNotSet) return [{ name: 'pwd_assigned', value: 'false' }];
  return [];
}

const STATE_RANK = { Undefined: 0, Created: 1, Delivered: 2, Read: 3 };

class VcAppWorld {
  constructor(now = () => new Date()) {
    this.now = now;
    this.nextId = 1;
    this.users = new Map();
    this.sessions = new Map(); // session id -> user id
    this.chats = new Map();
    this.messages = new Map();
    this.uids = new Map(); // sender + client uid -> message id (a repeated send is not a second message)
    this.contacts = new Map(); // owner -> Map(contact id -> entry)
    this.blocked = new Map(); // owner -> Set
    this.reports = [];
    this.rooms = new Map();
    this.history = new Map(); // user -> [records]
    this.publisher = null; // (event) => void, set by worldFor
    for (const u of SEED_USERS) this.addAccount(u);
    this.seedChats();
    // After the small seed, so that its ids (chat-1, chat-4, chat-7, ...) stay.
    seedChatScreenWorld(this);
  }

  addAccount(fields) {
    const user = {
      avatar: null,
      password: null, // the face password
      roles: [],
      ...fields,
      hasApp: true,
      isTester: false,
      meta: passwordMeta(fields),
      lastActivity: this.now(),
    };
    this.users.set(user.id, user);
    this.contacts.set(user.id, new Map());
    this.blocked.set(user.id, new Set());
    this.history.set(user.id, []);
    this.createChat('Personal', user.id, [user.id], null);
    return user;
  }

  // A new account of a sign-up, with an activation of its own.
  createLimitedAccount() {
    const n = this.nextId;
    return this.addAccount({
      id: this.id('user-'),
      internalId: 2000 + n,
      name: `New user ${n}`,
      login: `fx-user-${n}`,
      secret: crypto.randomUUID(),
    });
  }

  userByLogin(login) {
    return [...this.users.values()].find((u) => u.login === login) || null;
  }

  // A stored avatar or chat icon as the client sees it: a path of this
  // server's file store becomes an absolute URL on the address the client
  // reached (worldFor keeps the newest), anything else stays.
  publicUrl(value) {
    if (!value || !value.startsWith('/')) return value;
    return `${this.publicBase || 'https://localhost'}${value}`;
  }

  id(prefix) {
    const n = this.nextId;
    this.nextId += 1;
    return `${prefix}${n}`;
  }

  // A strictly increasing clock, so that every change has its own instant.
  tick() {
    const t = this.now().getTime();
    this.lastTick = Math.max(t, (this.lastTick || 0) + 1);
    return new Date(this.lastTick);
  }

  seedChats() {
    const p2p = this.chatBetween('alice', 'bob');
    this.addMessage(p2p, 'bob', { text: 'Hi Alice! Welcome to **Pelorin**.' });
    this.addMessage(p2p, 'alice', { text: 'Hello Bob 👋' });
    const group = this.createChat('PrivateGroup', 'alice', ['alice', 'bob', 'carol'], 'Weekend trip');
    group.icon = '/files/avatars/weekend-trip.png';
    this.addMessage(group, 'carol', { text: 'Who brings the tent?' });
    this.addContact('alice', 'bob', 'Bob');
    this.addContact('bob', 'alice', 'Alice');
  }

  // ---- accounts and sessions ----

  authenticate(appSessionId, login, authHash) {
    const user = this.userByLogin(login);
    if (!user) return null;
    const expected = md5(`${user.login}:${user.secret}:${appSessionId}`.toLowerCase());
    if (expected !== authHash) return null;
    this.sessions.set(appSessionId, user.id);
    return user;
  }

  userOfSession(sessionId) {
    const id = this.sessions.get(sessionId);
    const user = id && this.users.get(id);
    if (user) user.lastActivity = this.now();
    return user || null;
  }

  findUser(search) {
    const s = String(search).trim().toLowerCase();
    return [...this.users.values()].find((u) => u.id === s || u.login.toLowerCase() === s) || null;
  }

  userByInternalId(internalId) {
    return [...this.users.values()].find((u) => u.internalId === internalId) || null;
  }

  isOnline(user) {
    return [...this.sessions.values()].includes(user.id) && this.now() - user.lastActivity < 5 * 60 * 1000;
  }

  // ---- chats ----

  createChat(type, creator, members, name) {
    const chat = {
      id: this.id('chat-'),
      type,
      creator,
      name,
      icon: null,
      members: [...new Set(members)],
      readonly: type === 'Service',
      clearedAt: new Map(),
      deletedAt: new Map(),
      changes: [], // { at, messageId }
      log: [], // the chat's messages, oldest first (in the order they were added)
      updated: this.tick(),
    };
    this.chats.set(chat.id, chat);
    return chat;
  }

  chatBetween(a, b) {
    for (const chat of this.chats.values()) {
      if (chat.type === 'P2P' && chat.members.includes(a) && chat.members.includes(b)) return chat;
    }
    return this.createChat('P2P', a, [a, b], null);
  }

  touch(chat, messageId = null) {
    chat.updated = this.tick();
    chat.changes.push({ at: chat.updated, messageId });
  }

  // A chat the user belongs to; a group its owner deleted exists for nobody.
  chatFor(user, chatId) {
    const chat = this.chats.get(chatId);
    if (!chat || chat.removed || !chat.members.includes(user.id)) return null;
    return chat;
  }

  // Whether `owner` blocked `other`: `other` can neither message nor call them.
  hasBlocked(owner, other) {
    const set = this.blocked.get(owner);
    return !!set && set.has(other);
  }

  chatsOf(user) {
    return [...this.chats.values()]
      .filter((c) => c.members.includes(user.id) && !c.removed && !c.deletedAt.has(user.id))
      .sort((x, y) => this.lastActivityOf(y) - this.lastActivityOf(x));
  }

  lastActivityOf(chat) {
    const last = this.lastMessage(chat, null);
    return last ? last.created.getTime() : chat.updated.getTime();
  }

  visibleMessages(chat, user) {
    const cleared = user ? chat.clearedAt.get(user.id) : null;
    return cleared ? chat.log.filter((m) => m.created > cleared) : chat.log.slice();
  }

  lastMessage(chat, user) {
    const cleared = user ? chat.clearedAt.get(user.id) : null;
    for (let i = chat.log.length - 1; i >= 0; i -= 1) {
      const m = chat.log[i];
      if (cleared && m.created <= cleared) break;
      if (m.status !== 'Deleted') return m;
    }
    return null;
  }

  unreadCount(chat, user) {
    return this.visibleMessages(chat, user).filter(
      (m) => m.userId !== user.id && m.status !== 'Deleted' && m.states.get(user.id) !== 'Read',
    ).length;
  }

  // ---- messages ----

  addMessage(chat, senderId, fields) {
    if (fields.uid) {
      const known = this.uids.get(`${senderId}:${fields.uid}`);
      if (known) return this.messages.get(known);
    }
    const m = this.placeMessage(chat, senderId, fields, this.tick());
    if (fields.uid) m.uid = fields.uid;
    if (fields.uid) this.uids.set(`${senderId}:${fields.uid}`, m.id);
    for (const u of chat.members) chat.deletedAt.delete(u);
    this.touch(chat, m.id);
    return m;
  }

  // A new message of the chat sent at `at`, which must not be older than the
  // chat's newest message (the chat's log stays oldest first).
  placeMessage(chat, senderId, fields, at) {
    const m = {
      id: this.id('msg-'),
      chatId: chat.id,
      type: fields.type || 'Text',
      text: fields.text === undefined ? null : fields.text,
      meta: fields.meta === undefined ? null : fields.meta,
      userId: senderId,
      states: new Map(chat.members.filter((u) => u !== senderId).map((u) => [u, 'Created'])),
      stateTimes: new Map(), // user id -> when that recipient's state was reached
      status: 'Undefined',
      created: at,
      updated: at,
      forwardedId: fields.forwardedId || null,
      replyTo: fields.replyTo || null,
      reactions: [],
      starredBy: new Set(),
      pinned: null, // null, 'all' or a Set of users
    };
    this.messages.set(m.id, m);
    chat.log.push(m);
    return m;
  }

  messageFor(user, messageId) {
    const m = this.messages.get(messageId);
    if (!m) return null;
    return this.chatFor(user, m.chatId) ? m : null;
  }

  changeMessage(m) {
    m.updated = this.tick();
    this.touch(this.chats.get(m.chatId), m.id);
  }

  // The state as the viewer sees it: the sender sees the furthest recipient.
  stateFor(m, user) {
    if (m.userId !== user.id) return m.states.get(user.id) || 'Created';
    let best = 'Created';
    for (const s of m.states.values()) if (STATE_RANK[s] > STATE_RANK[best]) best = s;
    return best;
  }

  setState(m, user, state) {
    if (m.userId === user.id || !m.states.has(user.id)) return;
    if (STATE_RANK[state] <= STATE_RANK[m.states.get(user.id)]) return;
    m.states.set(user.id, state);
    this.changeMessage(m);
    m.stateTimes.set(user.id, m.updated);
  }

  // ---- contacts ----

  addContact(owner, contactId, name) {
    const at = this.tick();
    const entry = { id: contactId, name, created: at, updated: at, isFavorite: false, position: 0 };
    this.contacts.get(owner).set(contactId, entry);
    return entry;
  }

  // ---- realtime events ----

  // Sends a socket.io event to the room of a chat (its joined sockets) and
  // to the rooms of the given users.
  publish(event, payload, { chatId = null, users = [] } = {}) {
    if (this.publisher) this.publisher({ chatId, users, event, payload });
  }

  // The socket form of a message as the chat-message-action event carries it.
  messageEvent(m, action = 'created') {
    const sender = this.users.get(m.userId);
    return {
      action,
      chat_id: m.chatId,
      _id: m.id,
      message_id: m.id,
      user_id: m.userId,
      sender_internal_id: sender ? sender.internalId : null,
      type: m.type,
      text: m.text,
      meta: m.meta,
      sent_at: m.created.toISOString(),
      updated_at: m.updated.toISOString(),
      status: m.status,
      ...(m.uid ? { uid: m.uid } : {}),
    };
  }

  // ---- call history ----

  record(userId, entry) {
    this.history.get(userId).push({ ...entry, date: this.tick() });
  }
}

// One world per scope of a Store.
const worlds = new WeakMap();
// Per Store: the events its worlds publish ({ scope, chatId, users, event, payload }).
const buses = new WeakMap();

function worldEvents(store) {
  if (!buses.has(store)) buses.set(store, new EventEmitter());
  return buses.get(store);
}

function worldFor(ctx) {
  let byScope = worlds.get(ctx.store);
  if (!byScope) {
    byScope = new Map();
    worlds.set(ctx.store, byScope);
  }
  let world = byScope.get(ctx.scope);
  if (!world) world = adoptWorld(ctx.store, ctx.scope, new VcAppWorld());
  world.publicBase = ctx.base;
  return world;
}

function adoptWorld(store, scope, world) {
  if (!worlds.has(store)) worlds.set(store, new Map());
  const bus = worldEvents(store);
  world.publisher = (e) => bus.emit('event', { scope, ...e });
  worlds.get(store).set(scope, world);
  return world;
}

// The worlds of a Store as plain data (Maps, Sets, Dates), without their
// functions, and back (the state file of lib/state_file.js).
function exportWorlds(store) {
  const out = new Map();
  for (const [scope, world] of worlds.get(store) || []) {
    const { now, publisher, ...data } = world;
    out.set(scope, data);
  }
  return out;
}

function importWorlds(store, data) {
  for (const [scope, fields] of data) {
    adoptWorld(store, scope, Object.assign(Object.create(VcAppWorld.prototype), fields, { now: () => new Date() }));
  }
}

module.exports = { VcAppWorld, worldFor, worldEvents, exportWorlds, importWorlds, md5, SEED_USERS };
