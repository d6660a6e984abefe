'use strict';
// Chat and message operations of /VcAppApi.asmx. Each handler gets the
// signed-in user and the scope's world, and returns { result, extra }.

const { el, iso, bool, wrap, list, strings, nameValues, wire } = require('./vc_app_xml');
const { fileMeta, replyMeta } = require('./vc_app_meta');
const files = require('./file_store');

const NOT_FOUND = 20;
const ok = (extra = '') => ({ result: 0, extra });
const notFound = () => ({ result: NOT_FOUND });
const PAGE = 30;
const STATES = ['Undefined', 'Created', 'Delivered', 'Read'];

function reactionXml(r) {
  return wrap(
    'ChatMessageReaction',
    el('Id', r.id) + el('MessageId', r.messageId) + el('Symbol', r.symbol) + el('Name', r.name) +
      el('UserId', r.userId) + el('Created', iso(r.created)) + el('Updated', iso(r.updated)),
  );
}

function messageInner(w, m, viewer, depth = 0) {
  const forwarded = m.forwardedId && depth < 8 ? w.messages.get(m.forwardedId) : null;
  const deleted = m.status === 'Deleted';
  return (
    el('Id', m.id) + el('Type', m.type) + el('Text', deleted ? '' : m.text) + el('Meta', deleted ? null : m.meta) +
    el('UserId', m.userId) + el('State', w.stateFor(m, viewer)) + el('Status', m.status) +
    el('Created', iso(m.created)) + el('Updated', iso(m.updated)) +
    (forwarded ? wrap('ForwardedMessage', messageInner(w, forwarded, viewer, depth + 1)) : '') +
    list('Reactions', m.reactions, reactionXml) + el('Starred', bool(m.starredBy.has(viewer.id)))
  );
}

const messageXml = (w, m, viewer, name = 'ChatMessage') => wrap(name, messageInner(w, m, viewer));
const messageList = (w, items, viewer) => list('list', items, (m) => messageXml(w, m, viewer));

// The other person of a direct chat; null for other chats.
const otherMember = (w, chat, viewer) => (chat.type === 'P2P' ? w.users.get(chat.members.find((u) => u !== viewer.id)) : null);

// The chat's name as the viewer sees it: a direct chat by the other person's name, the own chat by the viewer's.
function chatTitle(w, chat, viewer) {
  const other = otherMember(w, chat, viewer);
  return chat.name || (other && other.name) || (chat.type === 'Personal' ? viewer.name : null);
}

// The chat's picture as the viewer sees it: a group's own, a direct chat's the other person's; null without one.
function chatPicture(w, chat, viewer) {
  const other = otherMember(w, chat, viewer);
  return chat.icon || (other && other.avatar) || null;
}

function chatInner(w, chat, viewer) {
  const last = w.lastMessage(chat, viewer);
  const cleared = chat.clearedAt.get(viewer.id);
  const unreadReactions = myUnreadReactions(w, chat, viewer).length;
  return (
    el('Id', chat.id) + el('Creator', chat.creator) + el('Type', chat.type) +
    el('Name', chatTitle(w, chat, viewer)) +
    el('Icon', w.publicUrl(chatPicture(w, chat, viewer))) + el('Readonly', bool(chat.readonly)) +
    list('Users', chat.members, (id) => {
      const u = w.users.get(id);
      return wrap('ChatUser', el('Id', id) + el('Online', bool(u && w.isOnline(u))));
    }) +
    (last ? messageXml(w, last, viewer, 'LastMessage') : '') +
    el('UnreadCount', w.unreadCount(chat, viewer)) + el('UnreadReactionCount', unreadReactions) +
    (cleared ? el('ClearedAt', iso(cleared)) : '<ClearedAt xsi:nil="true"/>')
  );
}

const chatXml = (w, chat, viewer, name = 'ChatInfo') => wrap(name, chatInner(w, chat, viewer));

function myUnreadReactions(w, chat, viewer) {
  return w
    .visibleMessages(chat, viewer)
    .filter((m) => m.userId === viewer.id)
    .flatMap((m) => m.reactions.filter((r) => r.userId !== viewer.id && !r.readBy.has(viewer.id)));
}

const S = (...params) => [wire.string('sessionId'), ...params];
const chatId = wire.string('chatId');
const messageId = wire.string('messageId');

// Runs fn(chat) for a chat the user belongs to, else "not found".
const inChat = (w, user, id, fn) => {
  const chat = w.chatFor(user, id);
  return chat ? fn(chat) : notFound();
};
const onMessage = (w, user, id, fn) => {
  const m = w.messageFor(user, id);
  return m ? fn(m, w.chats.get(m.chatId)) : notFound();
};

const REFUSED = 1;
const isGroup = (chat) => chat.type.endsWith('Group');
// The owner of a group is its creator; only the owner changes it.
const ownsGroup = (chat, user) => isGroup(chat) && chat.creator === user.id;

function send(w, user, args, fields) {
  return inChat(w, user, args.chatId, (chat) => {
    if (chat.readonly) return { result: REFUSED };
    // The other person of a direct chat who blocked the sender takes no messages from them.
    const other = otherMember(w, chat, user);
    if (other && w.hasBlocked(other.id, user.id)) return { result: REFUSED };
    const before = w.messages.size;
    const m = w.addMessage(chat, user.id, { ...fields, uid: args.uid });
    if (w.messages.size > before) w.publish('chat-message-action', w.messageEvent(m), { chatId: chat.id });
    return ok(messageXml(w, m, user, 'message'));
  });
}

function uploadMeta(info) {
  const items = (info.Meta || []).filter((i) => i.Name).map((i) => ({ name: i.Name, value: i.Value || '', tag: i.Tag }));
  return fileMeta({ uploadId: info.Id, contentType: info.Type, filename: info.Name, filesize: info.Size, url: info.Url, items });
}

function deleteMessages(w, user, chat, ids) {
  for (const id of ids) {
    const m = w.messages.get(id);
    if (!m || m.chatId !== chat.id) continue;
    if (m.userId !== user.id && !['PrivateGroup', 'PublicGroup'].includes(chat.type)) continue;
    if (m.userId !== user.id && chat.creator !== user.id) continue;
    m.status = 'Deleted';
    w.changeMessage(m);
    w.publish('messagedeleted', { chat_id: chat.id, message_id: m.id }, { chatId: chat.id });
  }
  return ok();
}

// A change of the chat itself goes to the rooms of the users concerned (they
// may not have joined the chat's room yet, for example a chat new to them).
function chatUpdated(w, chat, users, command = 'chat-updated') {
  w.publish(command, { command, chat_id: chat.id }, { users });
}

function reactionsChanged(w, m, action) {
  const reactions = m.reactions.map((r) => ({ id: r.id, symbol: r.symbol, name: r.name, user_id: r.userId, created_at: r.created.toISOString() }));
  w.publish('chat-message-action', { action, chat_id: m.chatId, chatmessage_id: m.id, reactions }, { chatId: m.chatId });
}

function page(w, user, chat, filter, newest) {
  let items = w.visibleMessages(chat, user).filter(filter);
  items = newest ? items.slice(-PAGE) : items.slice(0, PAGE);
  return ok(messageList(w, items, user));
}

function groupChange(w, user, args, change) {
  return inChat(w, user, args.chatId, (chat) => {
    if (!ownsGroup(chat, user)) return { result: REFUSED };
    const before = [...chat.members];
    change(chat);
    w.touch(chat);
    chatUpdated(w, chat, [...new Set([...before, ...chat.members])]);
    return ok(chatXml(w, chat, user, 'chat'));
  });
}

const uploadInfoFields = [
  wire.long('Id'),
  wire.string('Url', { optional: true }),
  wire.string('Name', { optional: true }),
  wire.string('Type', { optional: true }),
  wire.long('Size'),
  wire.nameValues('Meta', { optional: true }),
];
const locationFields = [wire.real('Longitude'), wire.real('Latitude'), wire.real('Accuracy'), wire.string('Name', { optional: true })];
const optionalText = wire.string('text', { optional: true });

const operations = {
  GetChatList: { params: S(), handle: (a, w, u) => ok(list('list', w.chatsOf(u), (c) => chatXml(w, c, u))) },
  GetChatItem: { params: S(chatId), handle: (a, w, u) => inChat(w, u, a.chatId, (c) => ok(chatXml(w, c, u, 'info'))) },
  GetChatUpdatesAfterDate: {
    params: S(wire.date('date'), wire.fixed('limit', '100')),
    handle(a, w, u) {
      const since = a.date;
      const changed = [...w.chats.values()]
        .filter((c) => c.members.includes(u.id) && c.changes.some((ch) => ch.at > since))
        .sort((x, y) => x.updated - y.updated);
      const pageOf = changed.slice(0, 100);
      const item = (c) => {
        const ids = [...new Set(c.changes.filter((ch) => ch.at > since && ch.messageId).map((ch) => ch.messageId))];
        const cleared = c.clearedAt.get(u.id);
        const deleted = c.deletedAt.get(u.id);
        return wrap(
          'UpdatedChat',
          el('Id', c.id) + strings('MessageIds', ids) +
            (cleared ? el('ClearedAt', iso(cleared)) : '<ClearedAt xsi:nil="true"/>') +
            (deleted ? el('DeletedAt', iso(deleted)) : '<DeletedAt xsi:nil="true"/>'),
        );
      };
      return ok(
        wrap(
          'response',
          el('Limit', 100) + el('Since', iso(since)) + list('Chats', pageOf, item) + el('HasMore', bool(changed.length > 100)),
        ),
      );
    },
  },
  GetOrAddChat: {
    params: S(wire.string('userId')),
    handle(a, w, u) {
      const other = w.findUser(a.userId);
      if (!other) return notFound();
      const chat = other.id === u.id ? w.chatsOf(u).find((c) => c.type === 'Personal') : w.chatBetween(u.id, other.id);
      chat.deletedAt.delete(u.id);
      return ok(chatXml(w, chat, u, 'chat'));
    },
  },
  DeleteChat: {
    params: S(chatId),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => {
        c.deletedAt.set(u.id, w.tick());
        c.clearedAt.set(u.id, c.deletedAt.get(u.id));
        w.touch(c);
        chatUpdated(w, c, [u.id], 'chat-deleted');
        return ok();
      }),
  },
  DeleteChats: {
    params: S(wire.strings('chatIds')),
    handle(a, w, u) {
      for (const id of a.chatIds) operations.DeleteChat.handle({ chatId: id }, w, u);
      return ok();
    },
  },
  DeleteGroupChat: {
    params: S(chatId),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => {
        if (!ownsGroup(c, u)) return { result: REFUSED };
        // Gone for all members for good: no message or change brings it back.
        c.removed = true;
        for (const m of c.members) c.deletedAt.set(m, w.tick());
        w.touch(c);
        chatUpdated(w, c, c.members, 'chat-deleted');
        return ok();
      }),
  },
  LeaveGroupChat: {
    params: S(chatId),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => {
        if (!isGroup(c)) return { result: REFUSED };
        c.members = c.members.filter((m) => m !== u.id);
        w.touch(c);
        chatUpdated(w, c, c.members);
        chatUpdated(w, c, [u.id], 'chat-deleted');
        return ok();
      }),
  },
  ClearChat: {
    params: S(chatId),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => {
        c.clearedAt.set(u.id, w.tick());
        w.touch(c);
        w.publish('chat-cleared', { command: 'chat-cleared', chat_id: c.id, cleared_at: c.clearedAt.get(u.id).toISOString() }, { users: [u.id] });
        return ok();
      }),
  },
  CreateGroupChatWithMembers: {
    params: S(wire.string('name'), wire.fixed('isPrivate', 'true'), wire.strings('userIds')),
    handle(a, w, u) {
      const members = a.userIds.map((id) => w.findUser(id));
      if (members.some((m) => !m)) return notFound();
      const chat = w.createChat('PrivateGroup', u.id, [u.id, ...members.map((m) => m.id)], a.name);
      chatUpdated(w, chat, chat.members);
      return ok(chatXml(w, chat, u, 'chat'));
    },
  },
  AddMembersToGroupChat: {
    params: S(chatId, wire.strings('userIds')),
    handle: (a, w, u) =>
      groupChange(w, u, a, (c) => {
        for (const id of a.userIds) if (w.users.has(id) && !c.members.includes(id)) c.members.push(id);
      }),
  },
  DelMembersFromGroupChat: {
    params: S(chatId, wire.strings('userIds')),
    // The owner stays: an owner leaves by deleting the group.
    handle: (a, w, u) => groupChange(w, u, a, (c) => (c.members = c.members.filter((m) => m === c.creator || !a.userIds.includes(m)))),
  },
  RenameGroupChat: {
    params: S(chatId, wire.string('name')),
    handle: (a, w, u) => groupChange(w, u, a, (c) => (c.name = a.name)),
  },
  SetChatAvatar: {
    params: S(chatId, wire.long('uploadId')),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => {
        // A group's own picture, set by its owner, from an upload of the owner's for this chat.
        if (!ownsGroup(c, u) || c.readonly) return { result: REFUSED };
        if (!files.mayPublish(w, u, a.uploadId, c.id)) return notFound();
        c.icon = files.publicFile(w, a.uploadId);
        w.touch(c);
        chatUpdated(w, c, c.members, 'chat-cover-updated');
        return ok(el('url', w.publicUrl(c.icon)));
      }),
  },

  SendChatMessage: {
    params: S(chatId, wire.string('text'), wire.string('uid')),
    handle: (a, w, u) => send(w, u, a, { text: a.text }),
  },
  ReplyChatMessage: {
    params: S(chatId, messageId, wire.string('text'), wire.string('uid')),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) => send(w, u, a, { text: a.text, type: 'Reply', replyTo: m.id, meta: replyMeta(m) })),
  },
  ForwardChatMessage: {
    params: S(chatId, messageId, wire.string('targetChatId'), optionalText, wire.string('uid')),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) =>
        m.chatId !== a.chatId ? notFound() : send(w, u, { ...a, chatId: a.targetChatId }, { text: a.text, forwardedId: m.id }),
      ),
  },
  SendChatFile: {
    params: S(chatId, optionalText, wire.record('uploadInfo', uploadInfoFields), wire.string('uid')),
    handle: (a, w, u) => send(w, u, a, { text: a.text, type: 'File', meta: uploadMeta(a.uploadInfo) }),
  },
  SendChatLocationInfo: {
    params: S(chatId, optionalText, wire.record('locationInfo', locationFields), wire.string('uid')),
    handle: (a, w, u) => send(w, u, a, { text: a.text, type: 'Location', meta: JSON.stringify(a.locationInfo) }),
  },
  SendChatContact: {
    params: S(chatId, optionalText, wire.string('userId'), wire.string('uid')),
    handle(a, w, u) {
      const contact = w.findUser(a.userId);
      if (!contact) return notFound();
      // The shared user's internal id and name, as the seeded contact cards carry them.
      const meta = JSON.stringify({ type: 'contact', data: { user_id: contact.internalId, user_name: contact.name } });
      return send(w, u, a, { text: a.text, type: 'Contact', meta });
    },
  },
  UpdateChatMessage: {
    params: S(chatId, messageId, wire.string('text')),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) => {
        if (m.userId !== u.id || m.chatId !== a.chatId || m.status === 'Deleted') return { result: 1 };
        m.text = a.text;
        m.status = 'Updated';
        w.changeMessage(m);
        w.publish('messageupdated', { chat_id: m.chatId, message_id: m.id }, { chatId: m.chatId });
        return ok(messageXml(w, m, u, 'message'));
      }),
  },
  DeleteChatMessage: {
    params: S(chatId, messageId),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => deleteMessages(w, u, c, [a.messageId])),
  },
  DeleteChatMessages: {
    params: S(chatId, wire.strings('messageIds')),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => deleteMessages(w, u, c, a.messageIds)),
  },
  SetChatMessagesState: {
    params: S(wire.strings('messageIds'), wire.choice('state', STATES)),
    handle(a, w, u) {
      for (const id of a.messageIds) {
        const m = w.messageFor(u, id);
        if (!m) continue;
        const was = m.states.get(u.id);
        w.setState(m, u, a.state);
        if (m.states.get(u.id) !== was) {
          const action = m.states.get(u.id) === 'Read' ? 'read' : 'delivered';
          w.publish('chat-message-action', { action, chat_id: m.chatId, message_id: m.id, action_user_id: u.internalId }, { chatId: m.chatId });
        }
      }
      return ok();
    },
  },
  GetChatMessagesInfo: {
    params: S(chatId, wire.strings('messageIds')),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => {
        const items = a.messageIds.map((id) => w.messages.get(id)).filter((m) => m && m.chatId === c.id);
        return ok(list('list', items, (m) => wrap('ChatMessageInfo', el('Id', m.id) + el('State', w.stateFor(m, u)) + el('Status', m.status))));
      }),
  },
  GetChatMessageRecipientStates: {
    params: S(messageId),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) =>
        ok(list('list', [...m.states], ([id, state]) => wrap('ChatMessageRecipientState', el('UserId', id) + el('State', state) + el('Created', iso(m.stateTimes.get(id) || m.created))))),
      ),
  },
  GetChatUnreadMessages: {
    params: S(chatId),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => page(w, u, c, (m) => m.userId !== u.id && m.status !== 'Deleted' && m.states.get(u.id) !== 'Read', false)),
  },
  GetChatUnreadReactions: {
    params: S(chatId),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => ok(list('list', myUnreadReactions(w, c, u), reactionXml))),
  },
  SetChatMessageReaction: {
    params: S(chatId, messageId, wire.string('symbol'), wire.string('name')),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) => {
        const at = w.tick();
        const mine = m.reactions.find((r) => r.userId === u.id);
        if (mine) Object.assign(mine, { symbol: a.symbol, name: a.name, updated: at, readBy: new Set() });
        else m.reactions.push({ id: w.id('rx-'), messageId: m.id, symbol: a.symbol, name: a.name, userId: u.id, created: at, updated: at, readBy: new Set() });
        w.changeMessage(m);
        reactionsChanged(w, m, mine ? 'reaction-updated' : 'reaction-created');
        return ok(messageXml(w, m, u, 'message'));
      }),
  },
  DeleteChatMessageReaction: {
    params: S(chatId, messageId),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) => {
        m.reactions = m.reactions.filter((r) => r.userId !== u.id);
        w.changeMessage(m);
        reactionsChanged(w, m, 'reaction-deleted');
        return ok(messageXml(w, m, u, 'message'));
      }),
  },
  MarkReactionAsRead: {
    params: S(chatId, wire.string('reactionId')),
    handle: (a, w, u) => operations.MarkReactionsAsRead.handle({ chatId: a.chatId, reactionIds: [a.reactionId] }, w, u),
  },
  MarkReactionsAsRead: {
    params: S(chatId, wire.strings('reactionIds')),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) => {
        for (const r of myUnreadReactions(w, c, u)) if (a.reactionIds.includes(r.id)) r.readBy.add(u.id);
        return ok();
      }),
  },
  PinChatMessage: {
    params: S(messageId, wire.bool('forAll')),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) => {
        if (a.forAll) m.pinned = 'all';
        else (m.pinned instanceof Set ? m.pinned : (m.pinned = new Set())).add(u.id);
        w.changeMessage(m);
        w.publish('systemnotifications', { command: 'message-pinned', chat_id: m.chatId, message_id: m.id }, a.forAll ? { chatId: m.chatId } : { users: [u.id] });
        return ok();
      }),
  },
  UnpinChatMessage: {
    params: S(messageId),
    handle: (a, w, u) =>
      onMessage(w, u, a.messageId, (m) => {
        if (m.pinned instanceof Set) m.pinned.delete(u.id);
        else m.pinned = null;
        w.changeMessage(m);
        w.publish('systemnotifications', { command: 'message-unpinned', chat_id: m.chatId, message_id: m.id }, { chatId: m.chatId });
        return ok();
      }),
  },
  GetPinnedChatMessages: {
    params: S(chatId),
    handle: (a, w, u) =>
      inChat(w, u, a.chatId, (c) =>
        ok(messageList(w, w.visibleMessages(c, u).filter((m) => m.pinned === 'all' || (m.pinned instanceof Set && m.pinned.has(u.id))), u)),
      ),
  },
  StarChatMessage: {
    params: S(messageId),
    handle: (a, w, u) => onMessage(w, u, a.messageId, (m) => (m.starredBy.add(u.id), ok())),
  },
  UnstarChatMessage: {
    params: S(messageId),
    handle: (a, w, u) => onMessage(w, u, a.messageId, (m) => (m.starredBy.delete(u.id), ok())),
  },
  GetStarredChatMessages: {
    params: S(chatId),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => ok(messageList(w, w.visibleMessages(c, u).filter((m) => m.starredBy.has(u.id)), u))),
  },
  GetChatMessages: {
    params: S(chatId, wire.strings('messageIds')),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => ok(messageList(w, w.visibleMessages(c, u).filter((m) => a.messageIds.includes(m.id)), u))),
  },
  GetLastChatMessages: {
    params: S(chatId, wire.fixed('limit', '30')),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => page(w, u, c, () => true, true)),
  },
  GetChatMessagesAfterDate: {
    params: S(chatId, wire.date('date'), wire.fixed('limit', '30')),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => page(w, u, c, (m) => m.created > a.date, false)),
  },
  GetChatMessagesBeforeDate: {
    params: S(chatId, wire.date('date'), wire.fixed('limit', '30')),
    handle: (a, w, u) => inChat(w, u, a.chatId, (c) => page(w, u, c, (m) => m.created < a.date, true)),
  },
  GetChatMessage: {
    params: S(chatId, messageId),
    handle: (a, w, u) => onMessage(w, u, a.messageId, (m) => (m.chatId === a.chatId ? ok(messageXml(w, m, u, 'message')) : notFound())),
  },
  CreateUploadTicket: {
    params: S(wire.string('fileName'), wire.string('contentType'), wire.long('byteSize'), wire.string('chatId', { optional: true })),
    handle(a, w, u, ctx) {
      if (a.chatId !== undefined && !w.chatFor(u, a.chatId)) return notFound();
      return ok(files.uploadTicket(w, u, a, ctx, (ctx.rule && ctx.rule.ticket) || {}));
    },
  },
  CreateDownloadTicket: {
    params: S(wire.long('uploadId')),
    handle: (a, w, u, ctx) => ok(files.downloadTicket(w, u, a, ctx)),
  },
};

module.exports = { operations, chatXml, chatTitle, chatPicture, messageXml, ok, notFound, S };
