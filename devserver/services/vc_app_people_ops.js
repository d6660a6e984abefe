'use strict';
// Account, contacts, blocking, user look-ups, the push subscription and
// product links of /VcAppApi.asmx.

const { el, iso, bool, wrap, list, nameValues, wire } = require('./vc_app_xml');
const { ok, notFound, S } = require('./vc_app_chat_ops');
const { roomOf, mayJoin, connectOptionsXml, LINK_RE_BASE } = require('./vc_app_rooms_ops');
const { endpointFor, issueToken } = require('../lib/realtime');
const { publicFile, mayPublish } = require('./file_store');
const { CODES } = require('./sign_in_store');

const REFUSED = 61; // a value the operation does not accept
const WRONG_PASSWORD = 73;
const PASSWORD_ATTEMPTS = 5;
const ADDRESS_META = 'hv.address';

function setMeta(user, name, value) {
  user.meta = user.meta.filter((m) => m.name !== name);
  user.meta.push({ name, value });
}

// The payment system's identifier of an account.
const fxidOf = (user) => `FX${user.internalId}`;
// A user by public identifier or login, or by FXID as the wallet looks up payees.
const findPayee = (w, search) => w.findUser(search) || [...w.users.values()].find((u) => fxidOf(u) === search.trim().toUpperCase()) || null;

const hasInContacts = (w, owner, id) => w.contacts.get(owner.id).has(id);

// An account's own state (whether it set a password or its name) is its own;
// others see the rest of its meta (its companion address among it).
const OWN_META = new Set(['pwd_assigned', 'name_assigned']);
const metaFor = (user, viewer) => (user.id === viewer.id ? user.meta : user.meta.filter((m) => !OWN_META.has(m.name)));

// The account's one roles list: "tester" for a tester, then its own roles; none when empty.
function rolesXml(user) {
  const roles = [...(user.isTester ? ['tester'] : []), ...(user.roles || []).filter((r) => r !== 'tester')];
  return roles.length ? `<roles>${roles.map((r) => el('string', r)).join('')}</roles>` : '';
}

function userXml(w, user, viewer, name = 'info') {
  return wrap(
    name,
    el('Id', user.id) + el('Name', user.name) + el('Avatar', w.publicUrl(user.avatar)) + el('HasApp', bool(user.hasApp)) +
      el('HasMeInContacts', bool(hasInContacts(w, user, viewer.id))) + el('IsTester', bool(user.isTester)) +
      nameValues('Meta', metaFor(user, viewer)),
  );
}

function contactXml(w, owner, entry, name = 'info') {
  const user = w.users.get(entry.id);
  return wrap(
    name,
    el('Id', entry.id) + el('Name', entry.name) + el('Created', iso(entry.created)) + el('Updated', iso(entry.updated)) +
      el('IsFavorite', bool(entry.isFavorite)) + el('Avatar', w.publicUrl(user.avatar)) + el('HasApp', bool(user.hasApp)) +
      el('HasMeInContacts', bool(hasInContacts(w, user, owner.id))) + el('Position', entry.position) + nameValues('Meta', []),
  );
}

const resultMessage = (title, text, name = 'message') => wrap(name, el('Title', title) + el('Text', text) + el('Modal', 'false'));

const userId = wire.string('userId');
const passwordReply = (w, u, left) => ok(userXml(w, u, u) + el('attemptsLeft', left) + el('retryAfterSec', left > 0 ? 0 : 60));

// Runs fn(entry) for a contact of the user, else "not found".
const onContact = (w, u, id, fn) => {
  const entry = w.contacts.get(u.id).get(id);
  return entry ? fn(entry) : notFound();
};
const changeContact = (w, u, id, change) =>
  onContact(w, u, id, (entry) => {
    change(entry);
    entry.updated = w.tick();
    return ok(contactXml(w, u, entry));
  });
const favourites = (w, u) => [...w.contacts.get(u.id).values()].filter((c) => c.isFavorite);

// A user reference as product links carry it: base64url of "user:<internal id>".
function decodeUser(w, encoded) {
  const m = /^user:(\d+)$/.exec(Buffer.from(encoded, 'base64url').toString('utf8'));
  return m ? w.userByInternalId(Number(m[1])) : null;
}

// An invitation link of a room lets its holder in once: its pending
// invitation (recorded by the member who made the link) is used up.
function takeInvitation(w, room, inviteId) {
  if (!inviteId) return false;
  for (const records of w.history.values()) {
    const invite = records.find((h) => h.kind === 'Invite' && h.id === inviteId);
    if (!invite) continue;
    if (invite.roomId !== room.id || invite.state !== 'Pending') return false;
    invite.state = 'Accepted';
    return true;
  }
  return false;
}

async function linkAction(w, u, link, ctx) {
  const room = new RegExp(`^${LINK_RE_BASE}/room/([\\w-]+)(?:\\?invite=([\\w-]+))?$`).exec(link);
  if (room) {
    const r = roomOf(w, room[1]);
    if (!r) return notFound();
    if (!mayJoin(r, u) && !takeInvitation(w, r, room[2])) return notFound();
    r.members.add(u.id);
    return ok(wrap('action', el('Kind', 'JoinRoom') + el('RoomId', r.id) + (await connectOptionsXml(ctx, r, u, 'Options'))));
  }
  const user = new RegExp(`^${LINK_RE_BASE}/u/([\\w-]+)$`).exec(link);
  if (user) {
    const other = decodeUser(w, user[1]);
    if (!other) return notFound();
    return ok(wrap('action', el('Kind', 'ShowUser') + el('UserId', other.id)));
  }
  return ok(wrap('action', el('Kind', 'ShowMessage') + resultMessage('Unknown link', 'This link is not supported.', 'Message')));
}

const operations = {
  AssignSessionLocale: {
    params: S(wire.long('lcid')),
    handle(a, w, u) {
      u.locale = Number(a.lcid);
      return ok();
    },
  },
  GetAccountInfo: {
    params: S(),
    handle: (a, w, u) => ok(userXml(w, u, u) + el('internalId', u.internalId) + rolesXml(u)),
  },
  SetAccountMeta: {
    params: S(wire.fixed('name', ADDRESS_META), wire.string('value')),
    handle(a, w, u) {
      setMeta(u, ADDRESS_META, a.value);
      return ok(userXml(w, u, u));
    },
  },
  SetAccountName: {
    params: S(wire.string('name')),
    handle(a, w, u) {
      if (a.name.trim() === '') return { result: REFUSED };
      u.name = a.name.trim();
      setMeta(u, 'name_assigned', 'true');
      return ok(userXml(w, u, u));
    },
  },
  SetAccountAvatar: {
    params: S(wire.long('uploadId')),
    handle(a, w, u) {
      // Only an upload of the account's own that belongs to no chat.
      if (!mayPublish(w, u, a.uploadId, null)) return notFound();
      u.avatar = publicFile(w, a.uploadId);
      return ok(el('url', w.publicUrl(u.avatar)));
    },
  },
  DeleteAccountAvatar: {
    params: S(),
    handle(a, w, u) {
      u.avatar = null;
      return ok();
    },
  },
  SetAccountPassword: {
    params: S(wire.string('oldPassword', { optional: true }), wire.string('newPassword')),
    handle(a, w, u) {
      if (a.newPassword === '') return { result: REFUSED };
      if (u.password !== null && a.oldPassword !== u.password) {
        u.passwordAttempts = (u.passwordAttempts ?? PASSWORD_ATTEMPTS) - 1;
        return { result: WRONG_PASSWORD };
      }
      u.password = a.newPassword;
      u.passwordAttempts = PASSWORD_ATTEMPTS;
      setMeta(u, 'pwd_assigned', 'true');
      return passwordReply(w, u, PASSWORD_ATTEMPTS);
    },
  },
  // A recovery: first without a task, then with the face verification's task,
  // then ResetAccountPassword with that task.
  CheckAccountPasswordReset: {
    params: S(wire.string('taskId', { optional: true })),
    handle(a, w, u) {
      if (a.taskId !== undefined) {
        if (a.taskId.trim() === '') return { result: REFUSED };
        u.resetTask = a.taskId;
      }
      return ok(el('attemptsLeft', PASSWORD_ATTEMPTS) + el('retryAfterSec', 0));
    },
  },
  ResetAccountPassword: {
    params: S(wire.string('taskId'), wire.string('newPassword')),
    handle(a, w, u) {
      if (!u.resetTask || u.resetTask !== a.taskId) return notFound();
      if (a.newPassword === '') return { result: REFUSED };
      u.resetTask = null;
      u.password = a.newPassword;
      setMeta(u, 'pwd_assigned', 'true');
      return passwordReply(w, u, PASSWORD_ATTEMPTS);
    },
  },

  GetContactList: {
    params: S(),
    handle: (a, w, u) => ok(list('list', [...w.contacts.get(u.id).values()], (c) => contactXml(w, u, c, 'ContactInfo'))),
  },
  GetContact: { params: S(userId), handle: (a, w, u) => onContact(w, u, a.userId, (c) => ok(contactXml(w, u, c))) },
  AddContact: {
    params: S(userId, wire.string('name')),
    handle(a, w, u) {
      const other = w.findUser(a.userId);
      if (!other || other.id === u.id) return notFound();
      const known = w.contacts.get(u.id).get(other.id);
      if (known) return changeContact(w, u, other.id, (c) => (c.name = a.name));
      return ok(contactXml(w, u, w.addContact(u.id, other.id, a.name)));
    },
  },
  DeleteContact: {
    params: S(userId),
    handle: (a, w, u) => onContact(w, u, a.userId, (c) => (w.contacts.get(u.id).delete(c.id), ok())),
  },
  RenameContact: { params: S(userId, wire.string('name')), handle: (a, w, u) => changeContact(w, u, a.userId, (c) => (c.name = a.name)) },
  StarContact: {
    params: S(userId),
    handle: (a, w, u) =>
      changeContact(w, u, a.userId, (c) => {
        if (c.isFavorite) return;
        c.position = favourites(w, u).length + 1;
        c.isFavorite = true;
      }),
  },
  UnstarContact: {
    params: S(userId),
    handle: (a, w, u) =>
      changeContact(w, u, a.userId, (c) => {
        c.isFavorite = false;
        c.position = 0;
      }),
  },
  ReorderStarredContacts: {
    params: S(wire.list('list', 'ContactPosition', [wire.string('Id'), wire.int('Value')])),
    handle(a, w, u) {
      const entries = a.list.map((p) => w.contacts.get(u.id).get(p.Id));
      if (entries.some((c) => !c || !c.isFavorite)) return notFound();
      a.list.forEach((p, i) => {
        entries[i].position = p.Value;
        entries[i].updated = w.tick();
      });
      return ok();
    },
  },
  BlockUser: {
    params: S(userId),
    handle(a, w, u) {
      const other = w.findUser(a.userId);
      if (!other || other.id === u.id) return notFound();
      w.blocked.get(u.id).add(other.id);
      return ok(resultMessage('Blocked', `${other.name} can no longer message or call you.`));
    },
  },
  UnblockUser: {
    params: S(userId),
    handle(a, w, u) {
      const other = w.findUser(a.userId);
      if (!other || !w.blocked.get(u.id).delete(other.id)) return notFound();
      return ok(resultMessage('Unblocked', `${other.name} can message and call you again.`));
    },
  },
  GetBlockedUserList: {
    params: S(),
    handle: (a, w, u) => ok(list('list', [...w.blocked.get(u.id)].map((id) => w.users.get(id)), (b) => userXml(w, b, u, 'UserInfo'))),
  },
  ReportUser: {
    params: S(userId, wire.string('email'), wire.string('report')),
    handle(a, w, u) {
      const other = w.findUser(a.userId);
      if (!other) return notFound();
      if (!/^[^@\s]+@[^@\s]+$/.test(a.email.trim()) || a.report.trim() === '') return { result: REFUSED };
      w.reports.push({ from: u.id, about: other.id, email: a.email.trim(), report: a.report, at: w.tick() });
      return ok(resultMessage('Thank you', 'We will look into your report.'));
    },
  },

  FindUser: {
    params: S(wire.string('search')),
    handle(a, w, u) {
      const found = findPayee(w, a.search);
      return found ? ok(userXml(w, found, u)) : notFound();
    },
  },
  FindUserById: {
    params: S(wire.long('userId')),
    handle(a, w, u) {
      const found = w.userByInternalId(Number(a.userId));
      return found ? ok(userXml(w, found, u)) : notFound();
    },
  },
  DecodeUserInfo: {
    params: S(wire.string('encoded')),
    handle(a, w) {
      const found = decodeUser(w, a.encoded.trim());
      if (!found) return notFound();
      return ok(wrap('info', el('Id', found.internalId) + el('Name', found.name) + el('Nick', found.login) + el('Icon', w.publicUrl(found.avatar))));
    },
  },
  GetUserIdByInternalId: {
    params: S(wire.long('internalId')),
    handle(a, w) {
      const found = w.userByInternalId(Number(a.internalId));
      return found ? ok(el('userId', found.id)) : notFound();
    },
  },
  GetLastActivityDate: {
    params: S(userId),
    handle(a, w) {
      const found = w.findUser(a.userId);
      return found ? ok(el('date', iso(found.lastActivity)) + el('isOnline', bool(w.isOnline(found)))) : notFound();
    },
  },
  SubscribeWithMeta: {
    params: S(
      wire.fixed('provider', 'Undefined'),
      wire.string('pushServiceUserId'),
      wire.fixed('tag', '5'),
      wire.int('locale'),
      wire.fixed('version', '3'),
      wire.nameValues('meta'),
    ),
    handle(a, w, u, ctx) {
      if (a.pushServiceUserId.trim() === '') return { result: REFUSED };
      u.subscriptions = { ...(u.subscriptions || {}), [a.pushServiceUserId]: { locale: a.locale, meta: a.meta } };
      // The hub knows its user by the same signed token as the socket.
      const hubToken = issueToken(ctx.scope, u, a.pushServiceUserId);
      const signalR = JSON.stringify({ Url: `${ctx.base}/signalr?access_token=${encodeURIComponent(hubToken)}` });
      const socketIo = JSON.stringify(endpointFor(ctx.hostHeader, ctx.scope, u, a.pushServiceUserId));
      return ok(nameValues('settings', [{ name: 'signal-r', value: signalR }, { name: 'socket-io', value: socketIo }]));
    },
  },
  Unsubscribe: {
    params: S(wire.fixed('provider', 'Undefined'), wire.string('pushServiceUserId')),
    handle(a, w, u) {
      if (!u.subscriptions || !(a.pushServiceUserId in u.subscriptions)) return notFound();
      delete u.subscriptions[a.pushServiceUserId];
      return ok();
    },
  },
  ProcessApplicationLink: { params: S(wire.string('link')), handle: (a, w, u, ctx) => linkAction(w, u, a.link.trim(), ctx) },
  // A sign-in request shown as a QR code on another device. The QR sign-in
  // task of that link (service_api.js) is confirmed for this account and the
  // message shows the code to type there.
  UseQrCode: {
    params: S(wire.string('uri')),
    handle(a, w, u) {
      const m = /^pelorin:\/\/login-request\/([\w-]+)$/.exec(a.uri.trim());
      if (!m) return { result: REFUSED };
      const task = w.signIn && w.signIn.confirmTask(m[1], u.login);
      // A code of no waiting request (an old or a made-up one) is wrong.
      if (!task) return { result: CODES.qrCodeWrong };
      // The waiting device gets the code over the application hub too.
      const endpoint = `sso-qr-${task.session}-${task.requestId}`;
      w.publish('qr-login-push', { endpoint, message: { what: 'host-app-did-send-pin', value: task.code } });
      return ok(resultMessage('Confirm the sign-in', `Enter the code ${task.code} on the other device.`));
    },
  },
};

module.exports = { operations, fxidOf, findPayee };
