'use strict';
// Call rooms, invites and the call history of /VcAppApi.asmx. A room keeps
// its members and the state of every invite into it; each call and each
// invite leaves an entry in the history of the users it concerns.

const { el, iso, bool, wrap, list, wire } = require('./vc_app_xml');
const { ok, notFound, S } = require('./vc_app_chat_ops');

const REFUSED = 1;
const BAD_ARGUMENT = 61;
const HISTORY_PAGE = 20;
const LINK_BASE = 'https://pelorin.example';
const LINK_RE_BASE = LINK_BASE.replace(/\./g, '\\.');

const roomOf = (w, id) => w.rooms.get(id) || null;

function createRoom(w, creator, media) {
  const room = { id: w.id(''), creator: creator.id, media: media || 'video', members: new Set([creator.id]), invites: new Map(), created: w.tick() };
  w.rooms.set(room.id, room);
  return room;
}

const connectOptionsXml = (room, user, name = 'options') =>
  wrap(
    name,
    wrap('WssServer', el('Url', `wss://rtc.pelorin.example/rooms/${room.id}`) + el('Token', `${room.id}:${user.id}`)) +
      list('IceServers', [{ url: 'stun:stun.pelorin.example:3478' }, { url: 'turn:turn.pelorin.example:3478', user: user.id, credential: 'relay' }], (s) =>
        wrap('IceServer', el('Url', s.url) + el('UserName', s.user) + el('Credential', s.credential)),
      ) +
      el('CallTimeout', 60),
  );

const memberXml = (w, name, u) => wrap(name, el('Id', u.id) + el('Name', u.name) + el('Avatar', w.publicUrl(u.avatar)));

// A call entry in the history of both sides.
function recordCall(w, room, from, to) {
  const at = w.tick();
  const call = (incoming, other) => ({ kind: 'Call', roomId: room.id, media: room.media, incoming, other: other.id, created: at });
  w.record(from.id, call(false, to));
  w.record(to.id, call(true, from));
}

// An invite already pending is not sent (nor recorded) again.
function invite(w, room, from, to) {
  if (room.members.has(to.id) || room.invites.get(to.id) === 'Pending') return;
  room.invites.set(to.id, 'Pending');
  recordCall(w, room, from, to);
}

// A room admits its creator, its members and whoever has an invite into it
// that is pending or was accepted; to anyone else it does not exist.
function mayJoin(room, user) {
  const state = room.invites.get(user.id);
  return room.creator === user.id || room.members.has(user.id) || state === 'Pending' || state === 'Accepted';
}

function historyXml(w, h) {
  if (h.kind === 'Call') {
    const other = w.users.get(h.other);
    const call =
      el('RoomId', h.roomId) + el('Media', h.media) + el('Incoming', bool(h.incoming)) + el('Created', iso(h.created)) +
      el('Updated', iso(h.date)) + memberXml(w, 'Contact', other) + list('Members', [other], (u) => memberXml(w, 'CallMember', u));
    return wrap(
      'HistoryRecord',
      el('Kind', 'Call') + el('Text', other.name) + el('Hint', h.incoming ? 'Incoming call' : 'Outgoing call') +
        el('Date', iso(h.date)) + wrap('Call', call),
    );
  }
  const inv =
    el('Id', h.id) + el('RoomId', h.roomId) + el('Address', h.address) + el('Name', h.name) + el('Transport', h.transport) +
    el('State', h.state) + el('Created', iso(h.date)) + el('Updated', iso(h.date));
  return wrap('HistoryRecord', el('Kind', 'Invite') + el('Text', h.name) + el('Hint', h.address) + el('Date', iso(h.date)) + wrap('Invite', inv));
}

// Newest first.
function historyPage(w, user, before) {
  const items = w.history
    .get(user.id)
    .filter((h) => !before || h.date < before)
    .sort((x, y) => y.date - x.date)
    .slice(0, HISTORY_PAGE);
  return ok(list('list', items, (h) => historyXml(w, h)));
}

const roomId = wire.string('roomId');
const media = wire.string('media', { optional: true });

// Runs fn(room) for an existing room, else "not found".
const inRoom = (w, id, fn) => {
  const room = roomOf(w, id);
  return room ? fn(room) : notFound();
};

// An answer of the invitee to an invite into the room.
const answer = (state) => ({
  params: S(roomId),
  handle: (a, w, u) =>
    inRoom(w, a.roomId, (room) => {
      if (room.invites.get(u.id) !== 'Pending') return { result: REFUSED };
      room.invites.set(u.id, state);
      return ok();
    }),
});

const TRANSPORTS = { sms: 'Sms', email: 'Email', application: 'Application' };

const operations = {
  CreateRoom: { params: S(), handle: (a, w, u) => ok(el('roomId', createRoom(w, u, null).id)) },
  CreateRoomAndInviteOne: {
    params: S(wire.string('userId'), media),
    handle(a, w, u) {
      const other = w.findUser(a.userId);
      if (!other || other.id === u.id) return notFound();
      if (w.hasBlocked(other.id, u.id)) return { result: REFUSED };
      const room = createRoom(w, u, a.media);
      invite(w, room, u, other);
      return ok(el('roomId', room.id) + connectOptionsXml(room, u));
    },
  },
  CreateRoomAndInviteMany: {
    params: S(wire.strings('userIds'), media),
    handle(a, w, u) {
      const found = a.userIds.map((id) => w.findUser(id));
      if (found.length === 0 || found.some((o) => !o || o.id === u.id)) return notFound();
      // Each invitee once; nobody who blocked the caller.
      const others = [...new Map(found.map((o) => [o.id, o])).values()].filter((o) => !w.hasBlocked(o.id, u.id));
      if (others.length === 0) return { result: REFUSED };
      const room = createRoom(w, u, a.media);
      for (const o of others) invite(w, room, u, o);
      return ok(el('roomId', room.id) + connectOptionsXml(room, u));
    },
  },
  JoinRoom: {
    params: S(roomId),
    handle: (a, w, u) =>
      inRoom(w, a.roomId, (room) => {
        if (!mayJoin(room, u)) return notFound();
        room.members.add(u.id);
        return ok(connectOptionsXml(room, u));
      }),
  },
  ExitRoom: {
    params: S(roomId),
    handle: (a, w, u) => inRoom(w, a.roomId, (room) => (room.members.delete(u.id) ? ok() : { result: REFUSED })),
  },
  InviteOne: {
    params: S(roomId, wire.string('userId')),
    handle: (a, w, u) =>
      inRoom(w, a.roomId, (room) => {
        const other = w.findUser(a.userId);
        if (!other) return notFound();
        if (!room.members.has(u.id) || w.hasBlocked(other.id, u.id)) return { result: REFUSED };
        invite(w, room, u, other);
        return ok();
      }),
  },
  AcceptInvite: {
    params: S(roomId),
    handle: (a, w, u) =>
      inRoom(w, a.roomId, (room) => {
        if (room.invites.get(u.id) !== 'Pending') return { result: REFUSED };
        room.invites.set(u.id, 'Accepted');
        room.members.add(u.id);
        return ok(connectOptionsXml(room, u));
      }),
  },
  DeclineInvite: answer('Declined'),
  BusyInvite: answer('Busy'),
  RejectInvite: answer('Rejected'),
  CancelInvite: {
    params: S(roomId),
    handle: (a, w, u) =>
      inRoom(w, a.roomId, (room) => {
        if (room.creator !== u.id) return { result: REFUSED };
        for (const [id, state] of room.invites) if (state === 'Pending') room.invites.set(id, 'Cancelled');
        return ok();
      }),
  },
  GetLinkToRoom: {
    params: S(roomId),
    handle: (a, w, u) =>
      inRoom(w, a.roomId, (room) => {
        if (!room.members.has(u.id)) return notFound();
        const link = `${LINK_BASE}/room/${room.id}`;
        return ok(el('link', link) + el('subj', 'Join my call') + el('body', `${u.name} invites you to a call: ${link}`));
      }),
  },
  GetLinkToRoomWithInvite: {
    params: S(wire.string('roomId', { optional: true }), wire.choice('transport', Object.keys(TRANSPORTS)), wire.string('address'), wire.string('name')),
    handle(a, w, u) {
      // A room's invitation link lets its holder in: only a member of the room gets one.
      if (a.roomId !== undefined && !(roomOf(w, a.roomId) && roomOf(w, a.roomId).members.has(u.id))) return notFound();
      if (a.transport !== 'application' && a.address.trim() === '') return { result: BAD_ARGUMENT };
      const id = w.id('inv-');
      w.record(u.id, { kind: 'Invite', id, roomId: a.roomId || null, address: a.address || null, name: a.name, transport: TRANSPORTS[a.transport], state: 'Pending' });
      const link = a.roomId ? `${LINK_BASE}/room/${a.roomId}?invite=${id}` : `${LINK_BASE}/invite/${id}`;
      return ok(el('link', link) + el('subj', `${u.name} invites you to Pelorin`) + el('body', `Hi ${a.name}, join me on Pelorin: ${link}`));
    },
  },

  GetHistoryFirstPage: { params: S(wire.fixed('count', String(HISTORY_PAGE))), handle: (a, w, u) => historyPage(w, u, null) },
  GetHistoryNextPage: {
    params: S(wire.date('dateFrom'), wire.fixed('count', String(HISTORY_PAGE))),
    handle: (a, w, u) => historyPage(w, u, a.dateFrom),
  },
  DeleteCall: {
    params: S(wire.string('roomId', { optional: true })),
    handle(a, w, u) {
      if (a.roomId !== undefined) w.history.set(u.id, w.history.get(u.id).filter((h) => !(h.kind === 'Call' && h.roomId === a.roomId)));
      return ok();
    },
  },
  DeleteInvite: {
    params: S(wire.string('inviteId', { optional: true })),
    handle(a, w, u) {
      if (a.inviteId !== undefined) w.history.set(u.id, w.history.get(u.id).filter((h) => !(h.kind === 'Invite' && h.id === a.inviteId)));
      return ok();
    },
  },
  DeleteHistory: {
    params: S(),
    handle(a, w, u) {
      w.history.set(u.id, []);
      return ok();
    },
  },
};

module.exports = { operations, roomOf, mayJoin, connectOptionsXml, LINK_BASE, LINK_RE_BASE };
