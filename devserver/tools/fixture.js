'use strict';
// Starts and stops a devserver for a ctest fixture.
//   node tools/fixture.js start --state-dir DIR [--tls-dir DIR]
//   node tools/fixture.js stop --state-dir DIR
// start runs the server in the background on a free port and writes the port
// to DIR/port once it listens (the tests read that file); stop sends SIGTERM
// and waits for the server to end.

const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function args(argv) {
  const out = { command: argv[0] };
  for (let i = 1; i < argv.length; i += 2) out[argv[i].replace(/^--/, '')] = argv[i + 1];
  if (!out['state-dir']) throw new Error('--state-dir is required');
  return out;
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function stop(dir) {
  const pidFile = path.join(dir, 'pid');
  if (!fs.existsSync(pidFile)) return;
  const pid = Number(fs.readFileSync(pidFile, 'utf8'));
  if (pid > 0 && alive(pid)) {
    process.kill(pid, 'SIGTERM');
    for (let i = 0; i < 100 && alive(pid); i += 1) await sleep(50);
    if (alive(pid)) process.kill(pid, 'SIGKILL');
  }
  fs.rmSync(pidFile, { force: true });
  fs.rmSync(path.join(dir, 'port'), { force: true });
}

async function start(dir, tlsDir) {
  await stop(dir);
  fs.mkdirSync(dir, { recursive: true });
  const logFile = path.join(dir, 'devserver.log');
  const log = fs.openSync(logFile, 'w');
  const serverArgs = [path.join(__dirname, '..', 'server.js'), '--port', '0'];
  if (tlsDir) serverArgs.push('--tls-dir', tlsDir);
  const child = spawn(process.execPath, serverArgs, { detached: true, stdio: ['ignore', log, log] });
  fs.writeFileSync(path.join(dir, 'pid'), String(child.pid));
  child.unref();
  let exited = false;
  child.on('exit', () => {
    exited = true;
  });
  for (let i = 0; i < 200 && !exited; i += 1) {
    const m = /listening on (\d+)/.exec(fs.readFileSync(logFile, 'utf8'));
    if (m) {
      fs.writeFileSync(path.join(dir, 'port'), m[1]);
      process.stdout.write(`devserver listening on ${m[1]} (pid ${child.pid})\n`);
      process.exit(0);
    }
    await sleep(50);
  }
  process.stderr.write(`devserver did not start:\n${fs.readFileSync(logFile, 'utf8')}\n`);
  await stop(dir);
  process.exit(1);
}

async function main() {
  const a = args(process.argv.slice(2));
  if (a.command === 'start') await start(a['state-dir'], a['tls-dir']);
  else if (a.command === 'stop') await stop(a['state-dir']);
  else throw new Error(`unknown command ${a.command}`);
}

main().catch((err) => {
  process.stderr.write(`fixture: ${err.message}\n`);
  process.exit(1);
});
