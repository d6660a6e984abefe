'use strict';
// The long chats of the demo world, for work on the chat screen: alice's
// one-to-one chat with Dana (3,000 messages over 90 days, the newest 40 of
// Dana's unread, with replies, edits, deletions, pins, stars, reactions,
// system notices and files), the group "Lighthouse crew" of six and the
// read-only channel "Pelorin News", "Formatting", one form of message text
// per message, and "Files", one message of each file kind (a picture, a
// video, a voice note, a PDF, an encrypted container) and a shared contact,
// whose files download from the demo files.
//
// Everything is drawn from a generator with a fixed seed, so every world
// holds the same chats; only the instants move with the world's clock (the
// newest message is a few minutes before the world was made). Nothing here
// goes through the SOAP operations: the messages are placed with their past
// times, the world's clock is moved past the newest of them, and no event is
// published.

const fs = require('node:fs');
const path = require('node:path');
const { fileMeta, replyMeta, systemMeta } = require('./vc_app_meta');
const { DEMO_DIR: DEMO_FILES_DIR } = require('./file_store');

const MINUTE = 60 * 1000;
const DAY = 24 * 60 * MINUTE;

const EXTRA_USERS = [
  // Dana's account has a face password.
  { id: 'dana', internalId: 1004, name: 'Dana Dunn', login: 'fx-dana', secret: 'dana-shared-secret', avatar: '/files/avatars/dana.png', password: 'dana-face-1' },
  // Erin's face password is not set: signed in, the app offers to set one.
  { id: 'erin', internalId: 1005, name: 'Erin Eriksen', login: 'fx-erin', secret: 'erin-shared-secret', avatar: '/files/avatars/erin.png', facePasswordNotSet: true },
  // Frank has no picture: his avatar shows his initials. He tests the face
  // sign-in ("face-auth-tester"): his dry runs send the photo for real.
  { id: 'frank', internalId: 1006, name: 'Frank Fischer', login: 'fx-frank', secret: 'frank-shared-secret', roles: ['face-auth-tester'] },
  // Greta's id has the 22 characters of a mention token: the demo chat mentions her.
  { id: 'greta-gardner-pelorin1', internalId: 1007, name: 'Greta Gardner', login: 'fx-greta', secret: 'greta-shared-secret', avatar: '/files/avatars/greta.png' },
];

// What the seed makes, for tests and the README.
const SEEDED = {
  direct: { title: 'Dana Dunn', with: 'dana', messages: 3000, days: 90, unread: 40, unreadReactions: 2 },
  group: { title: 'Lighthouse crew', members: ['carol', 'alice', 'bob', 'dana', 'erin', 'frank'], messages: 240, days: 30, unread: 12 },
  channel: { title: 'Pelorin News', owner: 'frank', messages: 60, days: 90, unread: 3 },
  formatting: { title: 'Formatting', members: ['bob', 'alice', 'carol'] },
  files: { title: 'Files', members: ['bob', 'alice', 'carol'] },
};

// The demo chat of file messages: sender, caption, file (by name in FILES or
// the container below) or a contact (internal user id).
const CONTAINER = { filename: 'holiday-plans.hvf', content_type: 'application/octet-stream', filesize: 49152 };
const FILE_KINDS = [
  ['bob', '', { file: 'IMG_2041.jpg' }],
  ['carol', 'From the pier', { file: 'harbour.mp4' }],
  ['bob', '', { file: 'voice-message.m4a' }],
  ['alice', '', { file: 'offer-v3.pdf' }],
  ['carol', '', { file: CONTAINER.filename }],
  ['bob', '', { contact: 1004, name: 'Dana Dunn' }],
];

// The demo chat of message text: one form of the message markdown per message.
// The list is shared with the app's message-text gallery, which draws the same
// messages offline.
const FORMATTING = require('./formatting_chat.json');

// mulberry32: a small generator whose sequence depends on the seed alone.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    next,
    chance: (p) => next() < p,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
  };
}

const OPENERS = ['Morning!', 'Hey', 'So', 'Quick one:', 'Ok,', 'Right,', 'By the way,', 'Honestly,', 'Good news:', 'Hmm,'];
const BODIES = [
  'did you see the new timetable for the ferry?',
  'the draft is in the shared folder, have a look when you can',
  'I moved our call to Thursday at 10',
  'the **deadline** is Friday, not Monday',
  'can you send me the photos from Saturday?',
  'I found a great place for lunch near the station',
  'the build is green again 🎉',
  'let me check and come back to you',
  'we need two more chairs for the workshop',
  'my train is 15 minutes late',
  'the invoice went out this morning',
  'here is the link: https://pelorin.example/notes/42',
  'that works for me 👍',
  'I will be offline until Tuesday',
  'who has the key to the storage room?',
  'the numbers look better than last month',
  'please review the _second_ section again',
  'the printer on floor 3 is broken, again',
  'I booked the room for the whole afternoon',
  'thanks, that was really helpful!',
  'the client liked the new logo',
  'don’t forget the umbrella, it will rain 🌧️',
  'I pushed the fix, can you try it?',
  'let’s keep it short tomorrow',
];
const CLOSERS = ['', '', '', ' 🙂', ' 😅', '!', '?', ' Thanks.', ' See you.', ' 🙏'];
const LONG = [
  'Long story short: the supplier changed the packaging, so the boxes no longer fit the shelves in the back room. ' +
    'I talked to them and they can send the old size for the next two orders, after that we either buy new shelves or ' +
    'repack everything on arrival. Repacking costs us about half a day a week, new shelves about two weeks of budget. ' +
    'I would go for the shelves, but I wanted to hear what you think first.',
  'Notes from today:\n- the kick-off moves to the 14th\n- Erin takes over the budget sheet\n- we drop the second venue\n' +
    '- the next review is in two weeks\nAnything I missed?',
  'I read the whole thread again and I think we mixed up two questions: who decides and who does the work. ' +
    'If we split them, most of the disagreement goes away. Happy to write that down properly if it helps.',
];
const REACTIONS = [['👍', 'thumbs up'], ['❤️', 'heart'], ['😂', 'joy'], ['🎉', 'tada'], ['😮', 'open mouth'], ['🙏', 'pray']];
const FILES = [
  { filename: 'IMG_2041.jpg', content_type: 'image/jpeg', filesize: 2483101, width: 4032, height: 3024 },
  { filename: 'screenshot.png', content_type: 'image/png', filesize: 384220, width: 1920, height: 1080 },
  { filename: 'offer-v3.pdf', content_type: 'application/pdf', filesize: 918337 },
  { filename: 'budget.xlsx', content_type: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', filesize: 51220 },
  { filename: 'voice-message.m4a', content_type: 'audio/mp4', filesize: 120544, duration_ms: 14200 },
  { filename: 'harbour.mp4', content_type: 'video/mp4', filesize: 15222016, width: 1280, height: 720, duration_ms: 8000 },
];
// The sizes of the files scripts/make_demo_files.sh made (the file store
// serves them for these attachments), else the listed ones.
for (const f of FILES) {
  try {
    f.filesize = fs.statSync(path.join(DEMO_FILES_DIR, f.filename)).size;
  } catch {
    // not made: the listed size stays and a download answers 404
  }
}
for (const f of [CONTAINER]) {
  try {
    f.filesize = fs.statSync(path.join(DEMO_FILES_DIR, f.filename)).size;
  } catch {
    // not made: the listed size stays
  }
}
const FILE_CAPTIONS = ['', '', 'Here you go', 'As promised', 'Latest version'];
const NEWS = [
  'Release 4.2 is out: faster start-up and a new dark theme.',
  'Maintenance tonight from 01:00 to 02:00 UTC. Calls may drop for a minute.',
  'Tip: press Ctrl+F in a chat to search its messages.',
  'We fixed the problem with notifications on some laptops. Thanks for your reports!',
  'New: reactions now show who reacted when you hover them.',
  'Our office is closed on Monday for the holiday.',
];

// n instants from `from` to about `to`, oldest first, at random gaps of at
// least a second (so no two messages share an instant).
function instants(rng, n, from, to) {
  const gaps = [];
  let total = 0;
  for (let i = 0; i < n; i += 1) {
    const g = -Math.log(1 - rng.next() * 0.999);
    gaps.push(g);
    total += g;
  }
  const out = [];
  let t = 0;
  let last = from - 1000;
  for (const g of gaps) {
    t += g;
    last = Math.max(last + 1000, from + Math.floor(((to - from) * t) / total));
    out.push(new Date(last));
  }
  return out;
}

function textOf(rng, i) {
  if (i % 97 === 13) return LONG[i % LONG.length];
  const body = rng.pick(BODIES);
  return rng.chance(0.35) ? `${rng.pick(OPENERS)} ${body}${rng.pick(CLOSERS)}` : body[0].toUpperCase() + body.slice(1) + rng.pick(CLOSERS);
}

class Seeder {
  constructor(world) {
    this.w = world;
    this.files = 0;
    this.newest = 0;
  }

  user(id) {
    return this.w.users.get(id);
  }

  // Places a message with its past instant; every other member has read it.
  put(chat, senderId, fields, at) {
    const m = this.w.placeMessage(chat, senderId, fields, at);
    [...m.states.keys()].forEach((u, k) => {
      m.states.set(u, 'Read');
      m.stateTimes.set(u, new Date(at.getTime() + (k + 1) * MINUTE));
    });
    chat.changes.push({ at, messageId: m.id });
    this.newest = Math.max(this.newest, at.getTime());
    return m;
  }

  file(rng, picked) {
    this.files += 1;
    const f = picked || rng.pick(FILES);
    const items = f.duration_ms ? [{ name: 'duration_ms', value: f.duration_ms }] : [];
    if (!this.w.demoFiles) this.w.demoFiles = new Map();
    this.w.demoFiles.set(900000 + this.files, { fileName: f.filename, contentType: f.content_type });
    return fileMeta({ uploadId: 900000 + this.files, contentType: f.content_type, filename: f.filename, filesize: f.filesize, width: f.width, height: f.height, items });
  }

  react(rng, m, members, at) {
    const who = members.filter((u) => u !== m.userId || rng.chance(0.2));
    const count = Math.min(who.length, rng.chance(0.7) ? 1 : rng.int(2, 3));
    for (let k = 0; k < count; k += 1) {
      const userId = who[(k + rng.int(0, who.length - 1)) % who.length];
      if (m.reactions.some((r) => r.userId === userId)) continue;
      const [symbol, name] = rng.pick(REACTIONS);
      const created = new Date(Math.min(m.created.getTime() + rng.int(1, 90) * MINUTE, at));
      m.reactions.push({ id: this.w.id('rx-'), messageId: m.id, symbol, name, userId, created, updated: created, readBy: new Set(members) });
    }
  }

  edit(rng, m, limit) {
    m.text = `${m.text} (edited)`;
    m.status = 'Updated';
    m.updated = new Date(Math.min(m.created.getTime() + rng.int(1, 30) * MINUTE, limit));
  }

  pin(chat, m, by, at) {
    m.pinned = 'all';
    const actor = this.user(by);
    const text = (m.text || '').slice(0, 60);
    return this.put(chat, by, { type: 'System', text: '', meta: systemMeta('message_pinned', { user_id: actor.internalId, name: actor.name, message_id: m.id, text }) }, at);
  }

  // The messages still unread by `reader`: the newest `count` of the others'
  // that are not deleted.
  leaveUnread(chat, reader, count) {
    let left = count;
    for (let i = chat.log.length - 1; i >= 0 && left > 0; i -= 1) {
      const m = chat.log[i];
      if (m.userId === reader || m.status === 'Deleted' || m.type === 'System') continue;
      m.states.set(reader, i % 3 === 0 ? 'Delivered' : 'Created');
      left -= 1;
    }
  }

  // The newest `count` own messages of `sender` reached their recipients
  // unevenly: the first two members read them, the next two got them, the
  // rest not yet (the views of a message show each).
  spreadRecipientStates(chat, sender, count) {
    let left = count;
    for (let i = chat.log.length - 1; i >= 0 && left > 0; i -= 1) {
      const m = chat.log[i];
      if (m.userId !== sender || m.status === 'Deleted' || m.type === 'System') continue;
      [...m.states.keys()].forEach((u, k) => {
        if (k < 2) return;
        if (k < 4) {
          m.states.set(u, 'Delivered');
        } else {
          m.states.set(u, 'Created');
          m.stateTimes.set(u, m.created);
        }
      });
      left -= 1;
    }
  }

  finish(chat) {
    const last = chat.log[chat.log.length - 1];
    chat.updated = last ? last.updated : chat.updated;
  }

  // For finding messages far back (the draws of the generator stay as they
  // were): the oldest message alone holds the word "marigold", and one of the
  // newest replies to a message 2,000 further back.
  farFinds(placed, count) {
    const plain = (m) => m && m.type !== 'File' && m.type !== 'System' && m.status !== 'Deleted';
    let first = 0;
    while (first < count && !plain(placed.get(first))) first += 1;
    if (first < count) placed.get(first).text = 'Found the old harbour map, marigold ink on the back';
    let at = count - 15;
    while (at > count - 40 && !plain(placed.get(at))) at -= 1;
    let target = at - 2000;
    while (target > 0 && !plain(placed.get(target))) target -= 1;
    const reply = placed.get(at);
    if (!plain(reply) || !placed.get(target)) return;
    reply.type = 'Reply';
    reply.meta = replyMeta(placed.get(target));
    reply.replyTo = placed.get(target).id;
  }

  // Alice and Dana: runs of messages from one side, the tail (the unread
  // block) all Dana's.
  direct(now) {
    const spec = SEEDED.direct;
    const rng = generator(0x5eed0001);
    const chat = this.w.chatBetween('alice', spec.with);
    const end = now - 3 * MINUTE;
    const times = instants(rng, spec.messages, end - spec.days * DAY, end);
    const tailFrom = spec.messages - spec.unread - 6;
    const pins = new Set([400, 1700, 2800]);
    const calls = new Set([150, 900, 1450, 2100, 2650]);
    let sender = 'dana';
    const recent = [];
    const placed = new Map();  // loop index -> message
    for (let i = 0; i < spec.messages; i += 1) {
      const at = times[i];
      if (calls.has(i)) {
        const caller = i % 2 ? 'alice' : 'dana';
        const data = { user_id: this.user(caller).internalId, name: this.user(caller).name, media: i % 3 ? 'audio' : 'video' };
        if (i === 1450) data.reason = 'busy';
        this.put(chat, caller, { type: 'System', text: '', meta: systemMeta('missed_call', data) }, at);
        continue;
      }
      if (pins.has(i) && recent.length) {
        this.pin(chat, recent[recent.length - 1], i % 2 ? 'alice' : 'dana', at);
        continue;
      }
      if (i >= tailFrom) sender = 'dana';
      else if (rng.chance(0.42)) sender = sender === 'alice' ? 'dana' : 'alice';
      let m;
      if (rng.chance(0.03)) {
        m = this.put(chat, sender, { type: 'File', text: rng.pick(FILE_CAPTIONS), meta: this.file(rng) }, at);
      } else if (recent.length > 3 && rng.chance(0.06)) {
        const target = recent[recent.length - 1 - rng.int(1, Math.min(recent.length - 1, 25))];
        m = this.put(chat, sender, { type: 'Reply', text: textOf(rng, i), meta: replyMeta(target), replyTo: target.id }, at);
      } else {
        m = this.put(chat, sender, { text: textOf(rng, i) }, at);
      }
      if (m.type !== 'File' && rng.chance(0.03)) this.edit(rng, m, end);
      else if (rng.chance(0.015)) m.status = 'Deleted';
      if (m.status !== 'Deleted' && rng.chance(0.08)) this.react(rng, m, ['alice', 'dana'], end);
      if (m.status !== 'Deleted' && i % 250 === 7) m.starredBy.add('alice');
      recent.push(m);
      placed.set(i, m);
      if (recent.length > 40) recent.shift();
    }
    this.farFinds(placed, spec.messages);
    // The newest two reactions of Dana's on alice's messages are unread.
    let unread = spec.unreadReactions;
    for (let i = chat.log.length - 1; i >= 0 && unread > 0; i -= 1) {
      const m = chat.log[i];
      if (m.userId !== 'alice' || m.status === 'Deleted') continue;
      const [symbol, name] = REACTIONS[unread % REACTIONS.length];
      const created = new Date(Math.min(m.created.getTime() + 2 * MINUTE, end));
      m.reactions = m.reactions.filter((r) => r.userId !== 'dana');
      m.reactions.push({ id: this.w.id('rx-'), messageId: m.id, symbol, name, userId: 'dana', created, updated: created, readBy: new Set(['dana']) });
      unread -= 1;
    }
    this.leaveUnread(chat, 'alice', spec.unread);
    this.finish(chat);
    return chat;
  }

  group(now) {
    const spec = SEEDED.group;
    const rng = generator(0x5eed0002);
    const chat = this.w.createChat('PrivateGroup', spec.members[0], spec.members, spec.title);
    chat.icon = '/files/avatars/lighthouse-crew.png';
    const end = now - 40 * MINUTE;
    const start = end - spec.days * DAY;
    spec.members.slice(1).forEach((id, k) => {
      const u = this.user(id);
      this.put(chat, id, { type: 'System', text: '', meta: systemMeta('joined_chat', { user_id: u.internalId, name: u.name }) }, new Date(start + k * MINUTE));
    });
    const times = instants(rng, spec.messages, start + 10 * MINUTE, end);
    let previous = null;
    for (let i = 0; i < spec.messages; i += 1) {
      if (i === 61) {
        this.pin(chat, previous, 'carol', times[i]);
        continue;
      }
      const sender = i >= spec.messages - spec.unread ? rng.pick(spec.members.filter((u) => u !== 'alice')) : rng.pick(spec.members);
      previous = rng.chance(0.04)
        ? this.put(chat, sender, { type: 'File', text: rng.pick(FILE_CAPTIONS), meta: this.file(rng) }, times[i])
        : this.put(chat, sender, { text: textOf(rng, i) }, times[i]);
      if (rng.chance(0.15)) this.react(rng, previous, spec.members, end);
    }
    this.leaveUnread(chat, 'alice', spec.unread);
    this.spreadRecipientStates(chat, 'alice', 6);
    this.finish(chat);
    return chat;
  }

  channel(now) {
    const spec = SEEDED.channel;
    const rng = generator(0x5eed0003);
    const members = [spec.owner, 'alice', 'bob', 'carol', 'dana', 'erin'];
    const chat = this.w.createChat('PublicChannel', spec.owner, members, spec.title);
    chat.readonly = true;
    chat.icon = '/files/avatars/pelorin-news.png';
    const end = now - 5 * 60 * MINUTE;
    const times = instants(rng, spec.messages, end - spec.days * DAY, end);
    for (let i = 0; i < spec.messages; i += 1) {
      const m =
        i % 15 === 4
          ? this.put(chat, spec.owner, { type: 'File', text: NEWS[i % NEWS.length], meta: this.file(rng) }, times[i])
          : this.put(chat, spec.owner, { text: `${NEWS[i % NEWS.length]}${i % 4 === 1 ? '\n\nMore at https://pelorin.example/news' : ''}` }, times[i]);
      if (i === 20) m.pinned = 'all';
      if (rng.chance(0.5)) this.react(rng, m, members, end);
    }
    this.leaveUnread(chat, 'alice', spec.unread);
    this.finish(chat);
    return chat;
  }

  formatting(now) {
    const spec = SEEDED.formatting;
    const chat = this.w.createChat('PrivateGroup', spec.members[0], spec.members, spec.title);
    const start = now - 6 * 60 * MINUTE - FORMATTING.length * MINUTE;
    FORMATTING.forEach(([sender, text], i) => this.put(chat, sender, { text }, new Date(start + i * MINUTE)));
    this.finish(chat);
    return chat;
  }

  fileKinds(now) {
    const spec = SEEDED.files;
    const chat = this.w.createChat('PrivateGroup', spec.members[0], spec.members, spec.title);
    const start = now - 4 * 60 * MINUTE - FILE_KINDS.length * MINUTE;
    FILE_KINDS.forEach(([sender, text, what], i) => {
      const at = new Date(start + i * MINUTE);
      if (what.contact) {
        const meta = JSON.stringify({ type: 'contact', data: { user_id: what.contact, user_name: what.name } });
        this.put(chat, sender, { type: 'Contact', text, meta }, at);
      } else {
        const f = [...FILES, CONTAINER].find((x) => x.filename === what.file);
        this.put(chat, sender, { type: 'File', text, meta: this.file(null, f) }, at);
      }
    });
    this.finish(chat);
    return chat;
  }
}

// Adds the extra accounts and the four chats to a freshly seeded world.
function seedChatScreenWorld(world) {
  for (const u of EXTRA_USERS) world.addAccount(u);
  const now = world.now().getTime();
  const seeder = new Seeder(world);
  const chats = { direct: seeder.direct(now), group: seeder.group(now), channel: seeder.channel(now), formatting: seeder.formatting(now), files: seeder.fileKinds(now) };
  world.lastTick = Math.max(world.lastTick || 0, seeder.newest);
  return chats;
}

module.exports = { seedChatScreenWorld, SEEDED, EXTRA_USERS };
