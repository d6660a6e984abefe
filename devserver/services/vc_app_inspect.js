'use strict';
// Test controls that read a scope's world:
//  "chat-messages": every stored message of one chat, oldest first, with its
//    client uid, so that a test can count what the server holds for each send
//    (GET /__control/chat-messages?scope=S&chat=ID);
//  "chat-list": one user's chats as GetChatList gives them, newest activity
//    first, with their names as that user sees them and the instant of their
//    last message (epoch milliseconds, null without one) and their picture's
//    path (null without one) and how many messages that user has not read
//    there, so that a program test can tell which row of the home list a chat
//    is in, what its avatar shows and what the server counts unread
//    (GET /__control/chat-list?scope=S&user=ID);
//  "account-tester": makes one account a tester or not, so that its settings
//    show the debug section and the log row
//    (POST /__control/account-tester?scope=S with {"user": ID, "tester": true});
//  "qr-login-reject": the other device declines a QR sign-in request: the
//    waiting task (the newest one, or {"requestId": N}) gets
//    "host-app-did-reject-request" over the application hub and ends
//    (POST /__control/qr-login-reject?scope=S);
//  "wallet-send": one account sends another money (vc_app_wallet_ops.js);
//  "call-room": destroys a room's gateway room (vc_app_rooms_ops.js).

const { worldFor } = require('./vc_app_store');
const { chatTitle, chatPicture } = require('./vc_app_chat_ops');
const { attachWalletControls } = require('./vc_app_wallet_ops');
const { attachRoomControls } = require('./vc_app_rooms_ops');

const worldOf = (app, url) => worldFor({ store: app.store, scope: url.searchParams.get('scope') || 'default' });

function attachInspection(app) {
  attachWalletControls(app, worldOf);
  attachRoomControls(app, worldOf);
  app.addControl('chat-messages', (req, url) => {
    const chat = worldOf(app, url).chats.get(url.searchParams.get('chat') || '');
    if (!chat) throw new Error('no such chat');
    return chat.log.map((m) => ({ id: m.id, uid: m.uid || null, type: m.type, text: m.text, status: m.status }));
  });
  app.addControl('account-tester', (req, url, body) => {
    if (req.method !== 'POST') throw new Error('POST only');
    const user = worldOf(app, url).users.get(String(body.user || ''));
    if (!user) throw new Error('no such user');
    user.isTester = body.tester !== false;
    return { user: user.id, tester: user.isTester };
  });
  app.addControl('qr-login-reject', (req, url, body) => {
    if (req.method !== 'POST') throw new Error('POST only');
    const signIn = worldOf(app, url).signIn;
    const waiting = signIn ? [...signIn.tasks.values()] : [];
    const task = body.requestId === undefined ? waiting[waiting.length - 1] : signIn.tasks.get(Number(body.requestId));
    if (!task) throw new Error('no such sign-in request');
    const endpoint = `sso-qr-${task.session}-${task.requestId}`;
    signIn.endTask(task);
    worldOf(app, url).publish('qr-login-push', { endpoint, message: { what: 'host-app-did-reject-request' } });
    return { requestId: task.requestId, endpoint };
  });
  app.addControl('chat-list', (req, url) => {
    const w = worldOf(app, url);
    const user = w.users.get(url.searchParams.get('user') || '');
    if (!user) throw new Error('no such user');
    return w.chatsOf(user).map((c) => {
      const last = w.lastMessage(c, user);
      return {
        id: c.id, title: chatTitle(w, c, user), type: c.type, lastMessageAt: last ? last.created.getTime() : null,
        picture: chatPicture(w, c, user), unread: w.unreadCount(c, user),
      };
    });
  });
}

module.exports = { attachInspection };
