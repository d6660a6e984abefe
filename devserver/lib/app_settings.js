'use strict';
// The application identifiers and the SSO signing secret that the clients
// sign with, and the call gateway of the rooms, read the way the client reads
// its own: an environment variable wins, then the JSON file at
// PELORIN_SETTINGS_FILE, then devserver/settings.json.
// A client started with PELORIN_SETTINGS_FILE=devserver/settings.json (the
// ctest fixture does so) therefore signs with the values checked here.

const fs = require('node:fs');
const path = require('node:path');
const { gatewayFromSettings } = require('../services/call_gateway');

const DEFAULT_FILE = path.join(__dirname, '..', 'settings.json');

const SETTINGS = {
  appIdWindows: 'PELORIN_APP_ID_WINDOWS',
  appIdShared: 'PELORIN_APP_ID_SHARED',
  ssoSigningSecret: 'PELORIN_SSO_SECRET',
};
// The call gateway and TURN server of the rooms (services/call_gateway.js);
// none of them set: the rooms have no gateway.
const OPTIONAL = {
  callsGatewayUrl: 'PELORIN_CALLS_JANUS_URL',
  callsGatewayAdminUrl: 'PELORIN_CALLS_JANUS_ADMIN_URL',
  callsGatewayAdminSecret: 'PELORIN_CALLS_JANUS_ADMIN_SECRET',
  callsTurnUrl: 'PELORIN_CALLS_TURN_URL',
};

function readJson(file) {
  try {
    const value = JSON.parse(fs.readFileSync(file, 'utf8'));
    return value && typeof value === 'object' ? value : {};
  } catch {
    return {};
  }
}

function loadSettings(env = process.env) {
  const chosen = env.PELORIN_SETTINGS_FILE ? readJson(env.PELORIN_SETTINGS_FILE) : {};
  const fallback = readJson(DEFAULT_FILE);
  const out = {};
  for (const [key, variable] of Object.entries(SETTINGS)) {
    const value = env[variable] || chosen[key] || fallback[key];
    if (typeof value !== 'string' || value === '') throw new Error(`no value for the setting ${key}`);
    out[key] = value;
  }
  const calls = {};
  for (const [key, variable] of Object.entries(OPTIONAL)) {
    const value = env[variable] || chosen[key] || fallback[key];
    if (typeof value === 'string' && value !== '') calls[key] = value;
  }
  return {
    ssoSecret: out.ssoSigningSecret,
    appIds: new Set([out.appIdWindows, out.appIdShared]),
    callGateway: gatewayFromSettings(calls),
  };
}

module.exports = { loadSettings };
