'use strict';
// Test control "chat-messages": every stored message of one chat in a scope,
// oldest first, with its client uid, so that a test can count what the
// server holds for each send (GET /__control/chat-messages?scope=S&chat=ID).

const { worldFor } = require('./vc_app_store');

function attachInspection(app) {
  app.addControl('chat-messages', (req, url) => {
    const scope = url.searchParams.get('scope') || 'default';
    const chat = worldFor({ store: app.store, scope }).chats.get(url.searchParams.get('chat') || '');
    if (!chat) throw new Error('no such chat');
    return chat.log.map((m) => ({ id: m.id, uid: m.uid || null, type: m.type, text: m.text, status: m.status }));
  });
}

module.exports = { attachInspection };
