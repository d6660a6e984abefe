'use strict';
// The product site's call-report endpoint: POST /api/peerconnectionstats with
// a JSON body. Each report is kept per scope as it came (the body's text and
// the headers the client sets). Control for tests:
//   GET  /__control/peerconnectionstats?scope=S   the scope's reports, oldest first
//   POST /__control/peerconnectionstats?scope=S   with {"clear": true} empties the list

const PATH = '/api/peerconnectionstats';
const MAX_BODY = 1024 * 1024;
// At most this many reports per scope; the oldest go first.
const MAX_KEPT = 1000;
const HEADERS = ['user-agent', 'x-pelorin-deviceid', 'content-type'];

const kept = new WeakMap(); // store -> Map(scope -> reports)

function reportsOf(store, scope) {
  if (!kept.has(store)) kept.set(store, new Map());
  const byScope = kept.get(store);
  if (!byScope.has(scope)) byScope.set(scope, []);
  return byScope.get(scope);
}

function answer(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

function handle(req, res, ctx, rest) {
  if (rest !== '') return answer(res, 404, { error: `no page at ${PATH}${rest}` });
  if (req.method !== 'POST') return answer(res, 405, { error: 'POST only' });
  if (!(req.headers['content-type'] || '').toLowerCase().startsWith('application/json')) {
    return answer(res, 415, { error: 'expected application/json' });
  }
  const chunks = [];
  let size = 0;
  req.on('data', (c) => {
    size += c.length;
    if (size <= MAX_BODY) chunks.push(c);
  });
  req.on('end', () => {
    if (size > MAX_BODY) return answer(res, 413, { error: 'report too large' });
    const body = Buffer.concat(chunks).toString('utf8');
    try {
      JSON.parse(body);
    } catch (err) {
      return answer(res, 400, { error: `not JSON: ${err.message}` });
    }
    const headers = {};
    for (const name of HEADERS) if (req.headers[name] !== undefined) headers[name] = req.headers[name];
    const list = reportsOf(ctx.store, ctx.scope);
    list.push({ headers, body });
    if (list.length > MAX_KEPT) list.shift();
    return answer(res, 200, { ok: true });
  });
  return undefined;
}

module.exports = {
  routes: [{ prefix: PATH, handle }],
  controls: [
    {
      name: 'peerconnectionstats',
      handle: (req, url, body, { store, scope }) => {
        const list = reportsOf(store, scope);
        if (req.method === 'POST' && body.clear) list.length = 0;
        return { reports: list };
      },
    },
  ],
};
