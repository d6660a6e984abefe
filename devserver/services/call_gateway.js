'use strict';
// The call gateway behind the rooms, when the settings name one: each room is
// made in the gateway's video-room plug-in under its numeric id, each member
// gets a gateway token of their own (added through the admin API), and the
// connect options name the gateway, that token and the TURN server. Without a
// gateway the options carry placeholder addresses and nothing is made.
//
// Settings (environment first, then the settings file; see app_settings.js):
//   callsGatewayUrl          the gateway's WebSocket API (ws://host:8188)
//   callsGatewayAdminUrl     its admin API
//   callsGatewayAdminSecret  the admin secret
//   callsTurnUrl             turn://user:password@host:port?transport=udp

const crypto = require('node:crypto');
const WebSocket = require('ws');

const PLUGIN = 'janus.plugin.videoroom';
const REQUEST_MS = 10000;
const PUBLISHERS = 12;

// The TURN server of a turn:// address as the connect options give it.
function turnServer(address) {
  if (!address) return null;
  const url = new URL(address);
  const query = url.search || '';
  return {
    url: `turn:${url.hostname}:${url.port || 3478}${query}`,
    user: decodeURIComponent(url.username),
    credential: decodeURIComponent(url.password),
  };
}

// One socket for a conversation of requests; each reply is matched by its
// transaction, and the "ack" of an asynchronous request is skipped.
class GatewaySocket {
  constructor(url, protocol) {
    this.ws = new WebSocket(url, protocol);
    this.waiting = new Map();
    this.opened = new Promise((resolve, reject) => {
      this.ws.once('open', resolve);
      this.ws.once('error', reject);
    });
    this.ws.on('message', (data) => {
      let reply;
      try {
        reply = JSON.parse(String(data));
      } catch {
        return;
      }
      if (reply.janus === 'ack') return;
      const done = this.waiting.get(reply.transaction);
      if (!done) return;
      this.waiting.delete(reply.transaction);
      done(reply);
    });
    this.ws.on('close', () => {
      for (const done of this.waiting.values()) done({ janus: 'error', error: { reason: 'the gateway closed the socket' } });
      this.waiting.clear();
    });
  }

  async send(message) {
    await this.opened;
    const transaction = crypto.randomBytes(6).toString('hex');
    const reply = new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.waiting.delete(transaction);
        resolve({ janus: 'error', error: { reason: 'no answer from the gateway' } });
      }, REQUEST_MS);
      this.waiting.set(transaction, (r) => {
        clearTimeout(timer);
        resolve(r);
      });
    });
    this.ws.send(JSON.stringify({ ...message, transaction }));
    return reply;
  }

  close() {
    this.ws.close();
  }
}

const failure = (what, reply) => new Error(`${what}: ${(reply.error && reply.error.reason) || JSON.stringify(reply)}`);

class CallGateway {
  constructor({ url, adminUrl, adminSecret, turnUrl }) {
    this.url = url;
    this.adminUrl = adminUrl;
    this.adminSecret = adminSecret;
    this.turn = turnServer(turnUrl);
    this.ownToken = null;
    // Room numbers of this process: the gateway holds the rooms of every
    // scope, whose worlds would otherwise count their ids alike.
    this.lastRoomNumber = 100000 + crypto.randomInt(800000);
  }

  nextRoomNumber() {
    this.lastRoomNumber += 1;
    return this.lastRoomNumber;
  }

  iceServers() {
    return this.turn ? [this.turn] : [];
  }

  async admin(request) {
    const socket = new GatewaySocket(this.adminUrl, 'janus-admin-protocol');
    try {
      return await socket.send({ ...request, admin_secret: this.adminSecret });
    } finally {
      socket.close();
    }
  }

  // A new token that opens video-room sessions.
  async newToken() {
    const token = crypto.randomBytes(16).toString('hex');
    const reply = await this.admin({ janus: 'add_token', token, plugins: [PLUGIN] });
    if (reply.janus !== 'success') throw failure('add_token', reply);
    return token;
  }

  // One request of the video-room plug-in, on a session of the devserver's own.
  async roomRequest(body) {
    if (!this.ownToken) this.ownToken = await this.newToken();
    const token = this.ownToken;
    const socket = new GatewaySocket(this.url, 'janus-protocol');
    try {
      const session = await socket.send({ janus: 'create', token });
      if (session.janus !== 'success') throw failure('create', session);
      const session_id = session.data.id;
      const handle = await socket.send({ janus: 'attach', plugin: PLUGIN, session_id, token });
      if (handle.janus !== 'success') throw failure('attach', handle);
      const reply = await socket.send({ janus: 'message', session_id, handle_id: handle.data.id, token, body });
      await socket.send({ janus: 'destroy', session_id, token });
      const data = reply.plugindata && reply.plugindata.data;
      if (!data || data.error) throw failure(body.request, data || reply);
      return data;
    } finally {
      socket.close();
    }
  }

  async createRoom(number) {
    await this.roomRequest({ request: 'create', room: number, publishers: PUBLISHERS, permanent: false });
  }

  async destroyRoom(number) {
    await this.roomRequest({ request: 'destroy', room: number, permanent: false });
  }
}

function gatewayFromSettings(settings) {
  const { callsGatewayUrl: url, callsGatewayAdminUrl: adminUrl, callsGatewayAdminSecret: adminSecret } = settings;
  if (!url || !adminUrl || !adminSecret) return null;
  return new CallGateway({ url, adminUrl, adminSecret, turnUrl: settings.callsTurnUrl });
}

module.exports = { CallGateway, gatewayFromSettings, turnServer };
