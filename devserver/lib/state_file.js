'use strict';
// The state a restart keeps when the server is started with --state-file:
// the messenger's worlds (accounts, sessions, chats, messages) and the key of
// the socket tokens. It is read at start when the file exists and written at
// a clean stop (SIGTERM, SIGINT). Other state (sign-in pages, the file store,
// scripted replies, counters) starts afresh, as after any restart.

const fs = require('node:fs');
const v8 = require('node:v8');
const { exportWorlds, importWorlds } = require('../services/vc_app_store');
const { tokenKey } = require('./realtime');

function loadState(file, store) {
  if (!fs.existsSync(file)) return false;
  const state = v8.deserialize(fs.readFileSync(file));
  tokenKey.value = Buffer.from(state.tokenKey);
  importWorlds(store, state.worlds);
  return true;
}

function saveState(file, store) {
  const temp = `${file}.tmp`;
  fs.writeFileSync(temp, v8.serialize({ tokenKey: tokenKey.value, worlds: exportWorlds(store) }));
  fs.renameSync(temp, file);
}

module.exports = { loadState, saveState };
