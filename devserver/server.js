'use strict';
// The local API host: `node devserver/server.js --port PORT [--host H] [--tls-dir DIR] [--state-file FILE]`.
// Port 0 picks a free port. Prints "listening on PORT" once ready and stops
// cleanly on SIGTERM or SIGINT. TLS uses the test CA's server certificate from
// --tls-dir, else $PELORIN_TEST_CA_DIR, else build/test-ca of the checkout
// (scripts/make_test_ca.sh writes it). With --state-file the worlds and the
// socket token key are kept across a restart (lib/state_file.js).

const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { createApp } = require('./lib/app');
const { attachRealtime } = require('./lib/realtime');
const { attachSignalR } = require('./lib/signalr');
const { loadState, saveState } = require('./lib/state_file');
const services = require('./services');
const { attachInspection } = require('./services/vc_app_inspect');

function parseArgs(argv) {
  const opts = { port: 0, host: '127.0.0.1', tlsDir: process.env.PELORIN_TEST_CA_DIR || '', stateFile: '' };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    const next = () => {
      if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
      i += 1;
      return argv[i];
    };
    if (arg === '--port') opts.port = Number(next());
    else if (arg === '--host') opts.host = next();
    else if (arg === '--tls-dir') opts.tlsDir = next();
    else if (arg === '--state-file') opts.stateFile = next();
    else throw new Error(`unknown argument ${arg}`);
  }
  if (!Number.isInteger(opts.port) || opts.port < 0 || opts.port > 65535) throw new Error('bad --port');
  if (!opts.tlsDir) opts.tlsDir = path.join(__dirname, '..', 'build', 'test-ca');
  return opts;
}

function start(opts) {
  const key = path.join(opts.tlsDir, 'server.key');
  const cert = path.join(opts.tlsDir, 'server.pem');
  if (!fs.existsSync(key) || !fs.existsSync(cert)) {
    throw new Error(`no server certificate in ${opts.tlsDir}; run scripts/make_test_ca.sh`);
  }
  const app = createApp(services);
  attachInspection(app);
  if (opts.stateFile) loadState(opts.stateFile, app.store);
  let hub = null;
  const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
    if (!hub.handleHttp(req, res)) app(req, res);
  });
  const io = attachRealtime(server, app);
  hub = attachSignalR(server, app);
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  server.listen(opts.port, opts.host, () => {
    process.stdout.write(`listening on ${server.address().port}\n`);
  });
  const stop = () => {
    if (opts.stateFile) saveState(opts.stateFile, app.store);
    io.close();
    hub.close();
    server.close(() => process.exit(0));
    for (const s of sockets) s.destroy();
    setTimeout(() => process.exit(0), 2000).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  return server;
}

if (require.main === module) {
  try {
    start(parseArgs(process.argv.slice(2)));
  } catch (err) {
    process.stderr.write(`devserver: ${err.message}\n`);
    process.exit(2);
  }
}

module.exports = { start, parseArgs };
