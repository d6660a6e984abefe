'use strict';
// Sends texts as one of the demo accounts into one of its chats, through the
// messenger service as a client does (AuthenticateAppWithOptions, GetChatList,
// SendChatMessage), for the program tests that need another account's
// messages to arrive while the program runs.
//
//   node send_as.js --port P --ca CA_FILE --login fx-bob --chat "Alice Archer" [--scope S] [--new-group bob,carol] [--typing] [--photo FILE] TEXT...
//
// With --new-group the sender first creates a private group of that name with
// those members (user ids), owned by the sender.
// With --scope the messages go into that test scope's world instead of the default one.
// With --typing the sender first shows as typing in the chat (a "user-action"
// relayed as from one of the sender's sockets); no TEXT then is fine.
// With --use-qr-code URI the sender confirms that QR sign-in request as a
// signed-in device does (UseQrCode) and prints "confirmed"; no --chat then.
// With --photo FILE the sender uploads the picture (an upload ticket, the
// file store's upload) and sends it into the chat as a file message.
// The chat is named as the sender sees it (a direct chat by the other
// person's name). Prints the chat id and one line per message sent; exits
// with 1 when the sign-in, the chat or a send fails.

const crypto = require('node:crypto');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { request, soapEnvelope, control } = require('./test_client');
const { MESSENGER } = require('../lib/namespaces');
const { loadSettings } = require('../lib/app_settings');
const { escapeXml } = require('../lib/xml');
const { md5, SEED_USERS } = require('../services/vc_app_store');
const { EXTRA_USERS } = require('../services/vc_app_seed');

function parseArgs(argv) {
  const out = { texts: [] };
  for (let i = 0; i < argv.length; i += 1) {
    const name = argv[i].startsWith('--') ? argv[i].slice(2) : null;
    if (name === 'typing') {
      out.typing = true;
    } else if (name && ['port', 'ca', 'login', 'chat', 'scope', 'new-group', 'photo', 'use-qr-code'].includes(name)) {
      out[name] = argv[i + 1];
      i += 1;
    } else {
      out.texts.push(argv[i]);
    }
  }
  for (const required of ['port', 'ca', 'login', ...(out['use-qr-code'] ? [] : ['chat'])]) {
    if (!out[required]) throw new Error(`--${required} is missing`);
  }
  return out;
}

const fields = (f) => Object.entries(f).map(([k, v]) => `<${k}>${escapeXml(String(v))}</${k}>`).join('');
const resultOf = (operation, body) => {
  const m = new RegExp(`<${operation}Result>(-?\\d+)<`).exec(body);
  return m ? Number(m[1]) : null;
};

// One multipart POST of the file to the ticket's URL with its headers; gives the parsed JSON answer.
function postFile(server, url, headers, field, name, type, bytes) {
  const boundary = `----send-as-${crypto.randomUUID()}`;
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${field}"; filename="${name}"\r\n` +
      `Content-Type: ${type}\r\n\r\n`),
    bytes,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    const req = https.request(
      { host: u.hostname, port: u.port, path: u.pathname, method: 'POST', ca: server.ca,
        headers: { ...headers, 'Content-Type': `multipart/form-data; boundary=${boundary}` } },
      (res) => {
        let data = '';
        res.on('data', (d) => { data += d; });
        res.on('end', () => (res.statusCode === 200 ? resolve(JSON.parse(data)) : reject(new Error(`upload answered ${res.statusCode}`))));
      },
    );
    req.on('error', reject);
    req.end(body);
  });
}

async function sendPhoto(server, call, session, chatId, file) {
  const bytes = fs.readFileSync(file);
  const name = path.basename(file);
  const type = name.toLowerCase().endsWith('.png') ? 'image/png' : 'image/jpeg';
  const ticket = await call('CreateUploadTicket',
    fields({ sessionId: session, fileName: name, contentType: type, byteSize: bytes.length, chatId }));
  const url = /<Url>([^<]*)<\/Url>/.exec(ticket)?.[1];
  if (!url) throw new Error('CreateUploadTicket gave no ticket');
  const field = /<FieldName>([^<]*)<\/FieldName>/.exec(ticket)?.[1] || 'file';
  const headersXml = /<Headers>([\s\S]*?)<\/Headers>/.exec(ticket)?.[1] || '';
  const headers = Object.fromEntries([...headersXml.matchAll(/<Name>([^<]*)<\/Name>\s*<Value>([^<]*)<\/Value>/g)]
    .map((m) => [m[1], m[2]]));
  const answer = await postFile(server, url.replace(/&amp;/g, '&'), headers, field, name, type, bytes);
  // The default response mapping names the keys uploadId and url.
  const id = answer.uploadId ?? answer.upload_id;
  const info = fields({ Id: id, Url: answer.url, Name: name, Type: type, Size: bytes.length });
  const reply = await call('SendChatFile',
    fields({ sessionId: session, chatId }) + `<uploadInfo>${info}</uploadInfo>` + fields({ uid: crypto.randomUUID() }));
  const result = resultOf('SendChatFile', reply);
  if (result !== 0) throw new Error(`SendChatFile answered ${result}`);
  return id;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const server = { port: Number(args.port), ca: fs.readFileSync(args.ca) };
  const call = async (operation, inner) => {
    const prefix = args.scope ? `/__scope/${encodeURIComponent(args.scope)}` : '';
    const res = await request(server, { path: `${prefix}/VcAppApi.asmx`, body: soapEnvelope(operation, inner, MESSENGER) });
    return res.body;
  };
  const user = [...SEED_USERS, ...EXTRA_USERS].find((u) => u.login === args.login);
  if (!user) throw new Error(`no demo account ${args.login}`);
  const session = crypto.randomUUID();
  const options = fields({ Locale: 1033, Version: 1, Reason: 'SignIn', DeviceId: 'send-as', Tag: '', Meta: '' });
  const auth = await call(
    'AuthenticateAppWithOptions',
    fields({
      appId: [...loadSettings().appIds][0],
      appSessionId: session,
      login: user.login,
      authHash: md5(`${user.login}:${user.secret}:${session}`.toLowerCase()),
    }) + `<options>${options}</options>`,
  );
  if (resultOf('AuthenticateAppWithOptions', auth) !== 0) throw new Error(`sign-in of ${user.login} refused`);

  if (args['use-qr-code']) {
    const used = await call('UseQrCode', fields({ sessionId: session, uri: args['use-qr-code'] }));
    if (resultOf('UseQrCode', used) !== 0) throw new Error('UseQrCode refused');
    console.log('confirmed');
    return;
  }

  if (args['new-group']) {
    const ids = args['new-group'].split(',').map((id) => `<string>${escapeXml(id)}</string>`).join('');
    const made = await call('CreateGroupChatWithMembers',
      fields({ sessionId: session, name: args.chat, isPrivate: 'true' }) + `<userIds>${ids}</userIds>`);
    if (resultOf('CreateGroupChatWithMembers', made) !== 0) throw new Error('CreateGroupChatWithMembers refused');
  }

  const list = await call('GetChatList', fields({ sessionId: session }));
  const chat = [...list.matchAll(/<ChatInfo>([\s\S]*?)<\/ChatInfo>/g)]
    .map((m) => ({ id: /<Id>([^<]*)<\/Id>/.exec(m[1])?.[1], name: /<Name>([^<]*)<\/Name>/.exec(m[1])?.[1] }))
    .find((c) => c.name === escapeXml(args.chat));
  if (!chat) throw new Error(`${user.login} has no chat named ${args.chat}`);
  console.log(`chat ${chat.id}`);

  if (args.typing) {
    const typed = await control(server, 'realtime', { action: 'type', user: user.id, chat: chat.id }, args.scope || 'default');
    if (typed.status !== 200) throw new Error(`typing refused: ${JSON.stringify(typed.json)}`);
    console.log('typing');
  }

  if (args.photo) {
    const id = await sendPhoto(server, call, session, chat.id, args.photo);
    console.log(`photo ${id}`);
  }

  for (const text of args.texts) {
    const reply = await call('SendChatMessage', fields({ sessionId: session, chatId: chat.id, text, uid: crypto.randomUUID() }));
    const result = resultOf('SendChatMessage', reply);
    if (result !== 0) throw new Error(`SendChatMessage answered ${result}`);
    console.log(`sent ${JSON.stringify(text)}`);
  }
}

main().catch((error) => {
  console.error(`send_as: ${error.message}`);
  process.exit(1);
});
