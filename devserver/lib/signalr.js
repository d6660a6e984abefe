'use strict';
// The SignalR hub of the devserver on the same HTTPS server, written on npm
// `ws`: POST <hub>/negotiate (negotiate versions 0 and 1, WebSockets only),
// then the WebSocket at <hub>?id=<connection token> with the JSON hub
// protocol: the handshake, records ending in 0x1E, pings both ways (every
// 15 s from the server) and the client method "message", whose first argument
// is the push payload. The hub path is "/signalr" (also under
// "/__scope/NAME/"); the access token is the socket.io token that
// SubscribeWithMeta hands out, as "access_token" in the query or as a bearer
// header.
//
// Control for tests: GET /__control/signalr?scope=S gives the connections of
// the scope and counters; POST /__control/signalr?scope=S with
// {"action": "push", "user", "payload", "asText"} sends "message" to the
// user's connections (the payload as an object, or as JSON text);
// {"action": "drop"} ends the user's sockets without a close message;
// {"action": "close", "error", "allowReconnect"} sends a close message;
// {"action": "refuse", "count"} answers the next negotiations with 503;
// {"action": "stall", "count"} never answers the next negotiations;
// {"action": "silence", "on"} stops the server's pings; {"action": "reset"}.
//
// The payment system's application hub "/hub/apps" (same protocol) takes no
// access token: its connections name a push endpoint as "session-id" in the
// query. When a signed-in device confirms a QR sign-in request (UseQrCode),
// the request's endpoint "sso-qr-<session>-<requestId>" gets "message" with
// the JSON text {"what": "host-app-did-send-pin", "value": <code>}.
//
// A message sent in a chat is pushed as "pel-message" to the hub connections
// of the chat's other members (the sender's own devices get none); a message
// marked read is pushed as "pel-read" to the reader's connections; the call
// pushes of the rooms (services/vc_app_rooms_ops.js) go to the connections of
// the user each names.

const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');
const { readToken } = require('./realtime');
const { worldFor, worldEvents } = require('../services/vc_app_store');

const RS = '\u001e';
const HUB_RE = /^(?:\/__scope\/([A-Za-z0-9_.-]+))?\/(signalr|hub\/apps)(\/negotiate)?$/;
const PING_MS = 15000;
const HANDSHAKE_MS = 15000;
const MAX_RECORD = 1 << 20;

function attachSignalR(server, app) {
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_RECORD });
  const pending = new Map(); // connection token -> { scope, userId, connectionId }
  const live = new Set(); // { ws, scope, userId, endpoint, connectionId, pings }
  const stats = new Map();
  const statsOf = (scope) => {
    if (!stats.has(scope)) {
      stats.set(scope, { negotiations: 0, handshakes: 0, pingsReceived: 0, refuse: 0, stall: 0, silent: false, stalled: [] });
    }
    return stats.get(scope);
  };

  // The user of a request: the signed token of the query or the bearer header.
  function userOf(req, url, scope) {
    const header = req.headers.authorization || '';
    const token = url.searchParams.get('access_token') || (header.startsWith('Bearer ') ? header.slice(7) : '');
    const claims = readToken(token);
    if (!claims || claims.scope !== scope) return null;
    const world = worldFor({ store: app.store, scope });
    return world.users.has(claims.user_id) ? claims.user_id : null;
  }

  const reply = (res, status, body) => {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': typeof body === 'string' ? 'text/plain' : 'application/json', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  };

  function negotiate(req, res, url, scope, appsHub) {
    if (req.method !== 'POST') return reply(res, 405, 'negotiate takes POST');
    const s = statsOf(scope);
    s.negotiations += 1;
    if (s.stall > 0) {
      s.stall -= 1;
      s.stalled.push(res);
      return undefined;
    }
    if (s.refuse > 0) {
      s.refuse -= 1;
      return reply(res, 503, 'negotiation refused by the test');
    }
    const endpoint = appsHub ? url.searchParams.get('session-id') || '' : null;
    if (appsHub && !endpoint) return reply(res, 400, 'session-id is missing');
    const userId = appsHub ? null : userOf(req, url, scope);
    if (!appsHub && !userId) return reply(res, 401, 'unauthorized');
    const version = Number(url.searchParams.get('negotiateVersion')) >= 1 ? 1 : 0;
    const connectionId = crypto.randomBytes(16).toString('base64url');
    const connectionToken = version === 1 ? crypto.randomBytes(16).toString('base64url') : connectionId;
    pending.set(connectionToken, { scope, userId, endpoint, connectionId });
    setTimeout(() => pending.delete(connectionToken), 30000).unref();
    const body = {
      connectionId,
      negotiateVersion: version,
      availableTransports: [{ transport: 'WebSockets', transferFormats: ['Text', 'Binary'] }],
    };
    if (version === 1) body.connectionToken = connectionToken;
    return reply(res, 200, body);
  }

  // Handles the request when it is for the hub; false otherwise.
  function handleHttp(req, res) {
    const url = new URL(req.url, 'https://localhost');
    const m = HUB_RE.exec(url.pathname);
    if (!m) return false;
    const scope = m[1] || 'default';
    if (m[3]) negotiate(req, res, url, scope, m[2] === 'hub/apps');
    else reply(res, 400, 'the hub takes WebSocket connections only');
    return true;
  }

  function send(conn, message) {
    if (conn.ws.readyState === conn.ws.OPEN) conn.ws.send(JSON.stringify(message) + RS);
  }

  function onConnection(ws, conn) {
    conn.ws = ws;
    let buffer = '';
    let handshaken = false;
    const handshakeTimer = setTimeout(() => ws.terminate(), HANDSHAKE_MS);
    const pinger = setInterval(() => {
      if (handshaken && !statsOf(conn.scope).silent) send(conn, { type: 6 });
    }, PING_MS);
    ws.on('message', (data, isBinary) => {
      if (isBinary) return ws.close(1003, 'text frames only');
      buffer += data.toString('utf8');
      if (buffer.length > MAX_RECORD) return ws.close(1009, 'record too large');
      let end;
      while ((end = buffer.indexOf(RS)) >= 0) {
        const record = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        let message;
        try {
          message = JSON.parse(record);
        } catch {
          return ws.close(1002, 'not JSON');
        }
        if (!handshaken) {
          clearTimeout(handshakeTimer);
          if (message.protocol !== 'json' || message.version !== 1) {
            ws.send(JSON.stringify({ error: `Requested protocol '${message.protocol}' is not available.` }) + RS);
            return ws.close(1000);
          }
          handshaken = true;
          statsOf(conn.scope).handshakes += 1;
          live.add(conn);
          ws.send('{}' + RS);
        } else if (message.type === 6) {
          statsOf(conn.scope).pingsReceived += 1;
        } else if (message.type === 7) {
          return ws.close(1000);
        }
      }
      return undefined;
    });
    ws.on('close', () => {
      clearTimeout(handshakeTimer);
      clearInterval(pinger);
      live.delete(conn);
    });
  }

  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'https://localhost');
    const m = HUB_RE.exec(url.pathname);
    if (!m || m[3]) return; // socket.io's own paths, or not a hub
    const scope = m[1] || 'default';
    const token = url.searchParams.get('id') || '';
    const conn = pending.get(token);
    if (!conn || conn.scope !== scope) {
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    pending.delete(token);
    wss.handleUpgrade(req, socket, head, (ws) => onConnection(ws, { ...conn, ws: null }));
  });

  worldEvents(app.store).on('event', ({ scope, chatId, event, payload }) => {
    if (event === 'qr-login-push') {
      const message = { type: 1, target: 'message', arguments: [JSON.stringify(payload.message)] };
      [...live].filter((c) => c.scope === scope && c.endpoint === payload.endpoint).forEach((c) => send(c, message));
      return;
    }
    if (event === 'call-push') {
      liveOf(scope, payload.user).forEach((c) => send(c, { type: 1, target: 'message', arguments: [payload.push] }));
      return;
    }
    if (event !== 'chat-message-action' || !payload || !chatId) return;
    const world = worldFor({ store: app.store, scope });
    const chat = world.chats.get(chatId);
    if (!chat) return;
    if (payload.action === 'read') {
      // Read on one device: the reader's other devices clear their banners.
      const reader = world.userByInternalId(payload.action_user_id);
      if (!reader) return;
      const read = {
        type: 'pel-read',
        user: reader.id,
        payload: { Meta: [{ Name: 'chat-id', Value: chatId }, { Name: 'msg-ids', Value: JSON.stringify([String(payload.message_id)]) }] },
      };
      liveOf(scope, reader.id).forEach((c) => send(c, { type: 1, target: 'message', arguments: [read] }));
      return;
    }
    if (payload.action !== 'created') return;
    const sender = world.users.get(payload.user_id);
    const title = sender ? sender.name : '';
    const text = typeof payload.text === 'string' ? payload.text : '';
    for (const member of chat.members) {
      if (member === payload.user_id) continue;
      const push = {
        type: 'pel-message',
        user: member,
        Date: new Date().toISOString(),
        payload: {
          RefNo: chatId,
          Title: title,
          Text: text,
          Meta: [
            { Name: 'msg-id', Value: String(payload.message_id) },
            { Name: 'msg-state', Value: 'created' },
            { Name: 'title', Value: title },
            { Name: 'text', Value: text },
          ],
        },
      };
      liveOf(scope, member).forEach((c) => send(c, { type: 1, target: 'message', arguments: [push] }));
    }
  });

  const liveOf = (scope, userId) =>
    [...live].filter((c) => c.scope === scope && c.userId && (!userId || c.userId === userId));

  app.addControl('signalr', (req, url, body) => {
    const scope = url.searchParams.get('scope') || 'default';
    const s = statsOf(scope);
    if (req.method === 'GET') {
      const conns = liveOf(scope);
      return {
        live: conns.length,
        users: conns.map((c) => c.userId),
        negotiations: s.negotiations,
        handshakes: s.handshakes,
        pingsReceived: s.pingsReceived,
      };
    }
    const targets = liveOf(scope, body.user);
    if (body.action === 'push') {
      const payload = body.asText ? JSON.stringify(body.payload) : body.payload;
      targets.forEach((c) => send(c, { type: 1, target: 'message', arguments: [payload] }));
    } else if (body.action === 'drop') targets.forEach((c) => c.ws.terminate());
    else if (body.action === 'close') {
      targets.forEach((c) => {
        const message = { type: 7, allowReconnect: !!body.allowReconnect };
        if (body.error) message.error = String(body.error);
        send(c, message);
        c.ws.close(1000);
      });
    } else if (body.action === 'refuse') s.refuse = Number(body.count) || 1;
    else if (body.action === 'stall') s.stall = Number(body.count) || 1;
    else if (body.action === 'silence') s.silent = !!body.on;
    else if (body.action === 'reset') {
      s.stalled.forEach((res) => res.destroy());
      stats.delete(scope);
    } else throw new Error(`unknown signalr action ${body.action}`);
    return { ok: true, connections: targets.length };
  });

  return {
    handleHttp,
    close() {
      for (const c of live) c.ws.terminate();
      for (const s of stats.values()) s.stalled.forEach((res) => res.destroy());
      wss.close();
    },
  };
}

module.exports = { attachSignalR };
