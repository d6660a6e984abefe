'use strict';
// The socket.io server of the devserver (the real npm socket.io 4) on the same
// HTTPS server as the SOAP endpoints. SubscribeWithMeta hands out the host,
// port, path, namespace and a signed token; a socket sends "authenticate"
// with that token and gets "auth-done", then joins the rooms of its chats.
// The SOAP operations that change a world publish events (vc_app_store.js
// worldEvents), which go to the chat's room or to the rooms of the users
// concerned, so two clients see each other's changes.
//
// Control for tests: GET /__control/realtime?scope=S gives the live and
// authenticated sockets of the scope; POST /__control/realtime?scope=S with
// {"action": "kick" | "drop" | "emit" | "mute-auth" | "delay" | "ping" | "reset", ...}
// disconnects from the server side ("io server disconnect"), closes the
// transport (the client reconnects), sends "event" with "payload" to a user's
// sockets, keeps "auth-done" back for the next "count" authentications, delays
// the store's events by "ms", sets the ping interval and time-out of new
// connections ("intervalMs", "timeoutMs"; for the whole server), or forgets
// the scope's counters.

const crypto = require('node:crypto');
const { Server } = require('socket.io');
const { worldEvents, worldFor } = require('../services/vc_app_store');

const PATH = '/socket.io';
const NAMESPACE = '/chat';
// The key that signs the socket tokens; a restart with a state file keeps it
// (lib/state_file.js), so that tokens issued before the restart still work.
const tokenKey = { value: crypto.randomBytes(32) };

const b64 = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const sign = (text) => crypto.createHmac('sha256', tokenKey.value).update(text).digest('base64url');

// A token in three dot-separated parts whose middle names the user (the
// client reads "user_id" from it) and the scope of the world.
function issueToken(scope, user, device) {
  const head = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64({ user_id: user.id, sub: user.id, scope, device, iat: Date.now() })}`;
  return `${head}.${sign(head)}`;
}

function readToken(token) {
  if (typeof token !== 'string') return null;
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  const expected = sign(`${parts[0]}.${parts[1]}`);
  const given = Buffer.from(parts[2]);
  if (given.length !== Buffer.byteLength(expected) || !crypto.timingSafeEqual(given, Buffer.from(expected))) return null;
  try {
    const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
    return typeof claims.user_id === 'string' && typeof claims.scope === 'string' ? claims : null;
  } catch {
    return null;
  }
}

// The socket.io endpoint of a SubscribeWithMeta reply for a request that
// reached the server at `hostHeader` ("host:port" or "[v6]:port").
function endpointFor(hostHeader, scope, user, device) {
  const url = new URL(`https://${hostHeader || 'localhost'}`);
  const host = url.hostname.replace(/^\[(.*)\]$/, '$1');
  return { Host: host, Port: Number(url.port) || 443, Path: PATH, Namespace: NAMESPACE, Token: issueToken(scope, user, device) };
}

const room = {
  chat: (scope, chatId) => `${scope}\u0000chat\u0000${chatId}`,
  user: (scope, userId) => `${scope}\u0000user\u0000${userId}`,
};

function attachRealtime(server, app) {
  const io = new Server(server, {
    path: PATH,
    transports: ['websocket'],
    pingInterval: Number(process.env.PELORIN_SIO_PING_INTERVAL_MS) || 25000,
    pingTimeout: Number(process.env.PELORIN_SIO_PING_TIMEOUT_MS) || 20000,
    serveClient: false,
    maxHttpBufferSize: 1e6,
  });
  const nsp = io.of(NAMESPACE);
  const stats = new Map(); // scope -> counters and test switches
  const statsOf = (scope) => {
    if (!stats.has(scope)) stats.set(scope, { authenticates: 0, joins: [], leaves: [], typing: 0, typingEvents: [], acks: [], muteAuth: 0, delayMs: 0 });
    return stats.get(scope);
  };
  const socketsOf = (scope, userId) =>
    [...nsp.sockets.values()].filter((s) => s.data.scope === scope && (!userId || s.data.userId === userId));
  // Users who share a chat with the user (the user included).
  const peersOf = (world, userId) => {
    const out = new Set();
    for (const chat of world.chats.values()) if (chat.members.includes(userId)) for (const m of chat.members) out.add(m);
    return out;
  };
  const presence = (scope, world, userId, online) => {
    for (const peer of peersOf(world, userId)) {
      if (peer !== userId) nsp.to(room.user(scope, peer)).emit('user-presence', { userId, command: online ? 'online' : 'offline' });
    }
  };

  // A user's typing notice to the other members of the chat's room. The
  // typer goes out by numeric internal id, which the client's typing label
  // looks up; none of the typer's own sockets hears it (the token names the
  // user by public id, so the client cannot tell its own action by the id).
  const relayUserAction = (scope, world, userId, chatId, action) => {
    if (!scope || !world || !world.chats.has(chatId) || !action) return;
    if (action === 'typing') {
      statsOf(scope).typing += 1;
      statsOf(scope).typingEvents.push({ user: userId, chat: chatId, atMs: Date.now() });
    }
    const typer = world.users.get(userId);
    nsp.to(room.chat(scope, chatId)).except(room.user(scope, userId))
      .emit('user-action', { action, chat_id: chatId, user_id: typer ? typer.internalId : userId });
  };

  nsp.on('connection', (socket) => {
    socket.data.scope = null;
    socket.on('authenticate', (payload) => {
      const claims = readToken(payload && payload.token);
      const world = claims && worldFor({ store: app.store, scope: claims.scope });
      const user = world && world.users.get(claims.user_id);
      if (!user) {
        socket.emit('badauthentication', { reason: 'token' });
        return;
      }
      const s = statsOf(claims.scope);
      s.authenticates += 1;
      const first = socketsOf(claims.scope, user.id).length === 0;
      Object.assign(socket.data, { scope: claims.scope, userId: user.id, world });
      socket.join(room.user(claims.scope, user.id));
      socket.emit('authenticated', {});
      if (s.muteAuth > 0) s.muteAuth -= 1;
      else socket.emit('auth-done', {});
      if (first) presence(claims.scope, world, user.id, true);
    });
    socket.on('join', (payload) => {
      const { scope, world, userId } = socket.data;
      const chatId = payload && typeof payload.chat_id === 'string' ? payload.chat_id : '';
      const chat = world && world.chats.get(chatId);
      if (!chat || !chat.members.includes(userId)) {
        socket.emit('join-denied', { chat_id: chatId });
        return;
      }
      statsOf(scope).joins.push({ user: userId, chat: chatId, socket: socket.id });
      socket.join(room.chat(scope, chatId));
    });
    socket.on('leave', (payload) => {
      const { scope } = socket.data;
      const chatId = payload && typeof payload.chat_id === 'string' ? payload.chat_id : '';
      if (!scope || !chatId) return;
      statsOf(scope).leaves.push({ user: socket.data.userId, chat: chatId });
      socket.leave(room.chat(scope, chatId));
    });
    socket.on('user-action', (payload) => {
      const { scope, userId, world } = socket.data;
      const chatId = payload && typeof payload.chat_id === 'string' ? payload.chat_id : '';
      const action = payload && typeof payload.action === 'string' ? payload.action : '';
      relayUserAction(scope, world, userId, chatId, action);
    });
    // For the client's tests of acknowledgements: "echo" answers its ack with
    // the payload; "echo-back" sends "echo" to the socket with an ack of the
    // server's own, whose answer the counters keep.
    socket.on('echo', (payload, ack) => {
      if (typeof ack === 'function') ack(payload);
    });
    socket.on('echo-back', (payload) => {
      socket.emit('echo', payload, (answer) => {
        if (socket.data.scope) statsOf(socket.data.scope).acks.push(answer);
      });
    });
    socket.on('disconnect', () => {
      const { scope, userId, world } = socket.data;
      if (scope && userId && socketsOf(scope, userId).length === 0) presence(scope, world, userId, false);
    });
  });

  worldEvents(app.store).on('event', ({ scope, chatId, users, event, payload }) => {
    const deliver = () => {
      if (chatId) nsp.to(room.chat(scope, chatId)).emit(event, payload);
      for (const u of users || []) nsp.to(room.user(scope, u)).emit(event, payload);
    };
    const delay = statsOf(scope).delayMs;
    if (delay > 0) setTimeout(deliver, delay);
    else deliver();
  });

  // A token as SubscribeWithMeta would issue it, for tests of the socket alone.
  app.addControl('realtime-token', (req, url) => {
    const scope = url.searchParams.get('scope') || 'default';
    const user = worldFor({ store: app.store, scope }).users.get(url.searchParams.get('user') || '');
    if (!user) throw new Error('no such user');
    return { token: issueToken(scope, user, 'test-device'), path: PATH, namespace: NAMESPACE };
  });

  app.addControl('realtime', (req, url, body) => {
    const scope = url.searchParams.get('scope') || 'default';
    const s = statsOf(scope);
    if (req.method === 'GET') {
      const live = socketsOf(scope);
      return {
        live: live.length,
        users: live.map((x) => x.data.userId),
        unauthenticated: [...nsp.sockets.values()].filter((x) => !x.data.scope).length,
        authenticates: s.authenticates,
        joins: s.joins,
        leaves: s.leaves,
        typing: s.typing,
        typingEvents: s.typingEvents,
        acks: s.acks,
        pingInterval: io.engine.opts.pingInterval,
      };
    }
    const targets = socketsOf(scope, body.user);
    if (body.action === 'kick') targets.forEach((x) => x.disconnect(true));
    else if (body.action === 'drop') targets.forEach((x) => x.conn.close());
    else if (body.action === 'emit') targets.forEach((x) => x.emit(String(body.event), body.payload));
    else if (body.action === 'type') {
      // The user's "user-action" as if one of the user's sockets had sent it.
      const world = worldFor({ store: app.store, scope });
      if (!world.users.has(String(body.user || ''))) throw new Error('no such user');
      relayUserAction(scope, world, String(body.user), String(body.chat || ''), String(body.kind || 'typing'));
    }
    else if (body.action === 'mute-auth') s.muteAuth = Number(body.count) || 1;
    else if (body.action === 'delay') s.delayMs = Number(body.ms) || 0;
    else if (body.action === 'ping') {
      // The server's ping interval and time-out for connections made from now on.
      io.engine.opts.pingInterval = Number(body.intervalMs) || 25000;
      io.engine.opts.pingTimeout = Number(body.timeoutMs) || 20000;
    }
    else if (body.action === 'reset') stats.delete(scope);
    else throw new Error(`unknown realtime action ${body.action}`);
    return { ok: true, sockets: targets.length };
  });
  return io;
}

module.exports = { attachRealtime, issueToken, readToken, endpointFor, tokenKey, PATH, NAMESPACE };
