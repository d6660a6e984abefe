'use strict';
// Call rooms, invites and the call history of /VcAppApi.asmx. A room keeps
// its members and the state of every invite into it; each call and each
// invite leaves an entry in the history of the users it concerns. With a
// call gateway in the settings (call_gateway.js) each room is made there too,
// and its connect options name the gateway. The life of a call reaches the
// devices of the users it concerns as call pushes over the SignalR hub
// (lib/signalr.js): "pel_vci" to an invitee, "pel_vcj" to the room when an
// invitee accepts, "pel_vcr" and "pel_vcb" to the inviter when an invitee
// declines or is busy, "pel_vcc" to the invitees when the creator cancels,
// "pel_vce" to the rest of the room when a member leaves, and "pel_vca" to
// the acting user's own devices when they answer (with the acting session as
// "session-id"). The control "call-room" destroys a room's gateway room
// (POST /__control/call-room?scope=S with {"action": "destroy", "roomId"}).

const { el, iso, bool, wrap, list, wire } = require('./vc_app_xml');
const { ok, notFound, S } = require('./vc_app_chat_ops');

const REFUSED = 1;
const BAD_ARGUMENT = 61;
const HISTORY_PAGE = 20;
// Links the server hands out live on the client's invite host, so the client
// sends them back through ProcessApplicationLink.
const LINK_BASE = 'https://invite.pelorin.example';
const LINK_RE_BASE = LINK_BASE.replace(/\./g, '\\.');
const PLACEHOLDER_ICE = [{ url: 'stun:stun.pelorin.example:3478' }, { url: 'turn:turn.pelorin.example:3478', credential: 'relay' }];

const roomOf = (w, id) => w.rooms.get(id) || null;
const gatewayOf = (ctx) => ctx?.settings?.callGateway || null;

// A call push to one user's hub connections.
function callPush(w, type, to, room, { title = '', text = '', session = null, extra = {}, meta = [] } = {}) {
  const items = [{ Name: 'title', Value: title }, { Name: 'text', Value: text }, ...meta];
  if (session) items.push({ Name: 'session-id', Value: session });
  const payload = { RefNo: room.id, Title: title, Text: text, ...extra, Meta: items };
  w.publish('call-push', { user: to, push: { type, user: to, Date: w.now().toISOString(), payload } });
}

async function createRoom(w, ctx, creator, media) {
  const gateway = gatewayOf(ctx);
  const id = gateway ? String(gateway.nextRoomNumber()) : w.id('');
  const room = { id, creator: creator.id, media: media || 'video', members: new Set([creator.id]), invites: new Map(), created: w.tick(), tokens: new Map() };
  if (gateway) await gateway.createRoom(Number(room.id));
  w.rooms.set(room.id, room);
  return room;
}

// A member's gateway token, made at their first connect options.
async function memberToken(ctx, room, user) {
  const gateway = gatewayOf(ctx);
  if (!gateway) return `${room.id}:${user.id}`;
  if (!room.tokens) room.tokens = new Map();
  if (!room.tokens.has(user.id)) room.tokens.set(user.id, await gateway.newToken());
  return room.tokens.get(user.id);
}

async function connectOptionsXml(ctx, room, user, name = 'options') {
  const gateway = gatewayOf(ctx);
  const url = gateway ? gateway.url : `wss://rtc.pelorin.example/rooms/${room.id}`;
  const ice = gateway ? gateway.iceServers() : PLACEHOLDER_ICE.map((s) => (s.credential ? { ...s, user: user.id } : s));
  const token = await memberToken(ctx, room, user);
  return wrap(
    name,
    wrap('WssServer', el('Url', url) + el('Token', token)) +
      list('IceServers', ice, (s) => wrap('IceServer', el('Url', s.url) + el('UserName', s.user) + el('Credential', s.credential))) +
      el('CallTimeout', 60),
  );
}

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
  const audio = room.media === 'audio';
  const subtitle = audio ? 'Incoming audio call' : 'Incoming video call';
  callPush(w, 'pel_vci', to.id, room, {
    title: from.name,
    text: subtitle,
    extra: { RefId: Number(room.id), Sound: 'pel_vci.wav', Icon: w.publicUrl(from.avatar) || '', FxidFrom: from.id, FxidTo: to.id, Tag: 'pel_vci' },
    meta: [{ Name: 'subtitle', Value: subtitle }, { Name: 'media', Value: room.media }],
  });
}

// The members of a room and its pending invitees, but one user.
const concerned = (room, except) =>
  [...new Set([...room.members, ...[...room.invites].filter(([, state]) => state === 'Pending').map(([id]) => id)])].filter((id) => id !== except);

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

// An answer of the invitee to an invite into the room: the inviter hears of
// it ("pel_vcb" when busy, else "pel_vcr"), and so do the invitee's other devices.
const answer = (state) => ({
  params: S(roomId),
  handle: (a, w, u) =>
    inRoom(w, a.roomId, (room) => {
      if (room.invites.get(u.id) !== 'Pending') return { result: REFUSED };
      room.invites.set(u.id, state);
      const busy = state === 'Busy';
      const told = { title: u.name, text: busy ? 'Busy' : 'Declined call', session: a.sessionId };
      callPush(w, busy ? 'pel_vcb' : 'pel_vcr', room.creator, room, told);
      callPush(w, 'pel_vca', u.id, room, told);
      return ok();
    }),
});

const TRANSPORTS = { sms: 'Sms', email: 'Email', application: 'Application' };

const operations = {
  CreateRoom: {
    params: S(),
    async handle(a, w, u, ctx) {
      const room = await createRoom(w, ctx, u, null);
      return ok(el('roomId', room.id));
    },
  },
  CreateRoomAndInviteOne: {
    params: S(wire.string('userId'), media),
    async handle(a, w, u, ctx) {
      const other = w.findUser(a.userId);
      if (!other || other.id === u.id) return notFound();
      if (w.hasBlocked(other.id, u.id)) return { result: REFUSED };
      const room = await createRoom(w, ctx, u, a.media);
      invite(w, room, u, other);
      return ok(el('roomId', room.id) + (await connectOptionsXml(ctx, room, u)));
    },
  },
  CreateRoomAndInviteMany: {
    params: S(wire.strings('userIds'), media),
    async handle(a, w, u, ctx) {
      const found = a.userIds.map((id) => w.findUser(id));
      if (found.length === 0 || found.some((o) => !o || o.id === u.id)) return notFound();
      // Each invitee once; nobody who blocked the caller.
      const others = [...new Map(found.map((o) => [o.id, o])).values()].filter((o) => !w.hasBlocked(o.id, u.id));
      if (others.length === 0) return { result: REFUSED };
      const room = await createRoom(w, ctx, u, a.media);
      for (const o of others) invite(w, room, u, o);
      return ok(el('roomId', room.id) + (await connectOptionsXml(ctx, room, u)));
    },
  },
  JoinRoom: {
    params: S(roomId),
    handle: (a, w, u, ctx) =>
      inRoom(w, a.roomId, async (room) => {
        if (!mayJoin(room, u)) return notFound();
        room.members.add(u.id);
        return ok(await connectOptionsXml(ctx, room, u));
      }),
  },
  ExitRoom: {
    params: S(roomId),
    handle: (a, w, u) =>
      inRoom(w, a.roomId, (room) => {
        if (!room.members.delete(u.id)) return { result: REFUSED };
        for (const id of concerned(room, u.id)) callPush(w, 'pel_vce', id, room, { title: u.name, text: 'Left the call' });
        return ok();
      }),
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
    handle: (a, w, u, ctx) =>
      inRoom(w, a.roomId, async (room) => {
        if (room.invites.get(u.id) !== 'Pending') return { result: REFUSED };
        room.invites.set(u.id, 'Accepted');
        const options = await connectOptionsXml(ctx, room, u);
        for (const id of room.members) callPush(w, 'pel_vcj', id, room, { title: u.name, text: 'Joined the call' });
        room.members.add(u.id);
        callPush(w, 'pel_vca', u.id, room, { title: u.name, text: 'Answered', session: a.sessionId });
        return ok(options);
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
        for (const [id, state] of room.invites) {
          if (state !== 'Pending') continue;
          room.invites.set(id, 'Cancelled');
          callPush(w, 'pel_vcc', id, room, { title: u.name, text: 'Cancelled call' });
        }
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

// The test control of the rooms' gateway rooms.
function attachRoomControls(app, worldOf) {
  app.addControl('call-room', async (req, url, body) => {
    if (req.method !== 'POST' || body.action !== 'destroy') throw new Error('POST {"action": "destroy", "roomId"} only');
    const room = roomOf(worldOf(app, url), String(body.roomId || ''));
    if (!room) throw new Error('no such room');
    const gateway = gatewayOf(app);
    if (!gateway) throw new Error('no call gateway in the settings');
    await gateway.destroyRoom(Number(room.id));
    return { roomId: room.id, destroyed: true };
  });
}

module.exports = { operations, roomOf, mayJoin, connectOptionsXml, attachRoomControls, LINK_BASE, LINK_RE_BASE };
