'use strict';
// The request handler of the devserver: SOAP endpoints by path, web pages
// (GET routes of the services, such as the sign-in page), the control
// endpoints for tests under /__control/, and scopes as a path prefix
// "/__scope/<name>" that keeps scripted behaviour apart per test program.

const { readRequest, faultEnvelope, responseEnvelope, SoapFault } = require('./soap');
const { Scripts } = require('./scripts');
const { Store } = require('./store');
const { loadSettings } = require('./app_settings');

// SOAP requests are small (the longest is a message part of 10,000
// characters); a larger body is answered 413 without being parsed. Control
// requests carry scripted replies and may be larger.
const MAX_SOAP_BODY = 256 * 1024;
const MAX_CONTROL_BODY = 16 * 1024 * 1024;
const SCOPE_RE = /^\/__scope\/([A-Za-z0-9_.-]{1,64})(\/.*)$/;
const DEFAULT_SCOPE = 'default';

class BodyTooLarge extends Error {}

// The body as text; past the limit the rest is read and dropped (so that the
// client can read the answer) and BodyTooLarge is raised.
function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= limit) chunks.push(c);
    });
    req.on('end', () => (size > limit ? reject(new BodyTooLarge()) : resolve(Buffer.concat(chunks).toString('utf8'))));
    req.on('error', reject);
  });
}

function send(res, status, contentType, body) {
  res.writeHead(status, { 'Content-Type': contentType, 'Content-Length': Buffer.byteLength(body) });
  res.end(body);
}

const sendXml = (res, status, body) => send(res, status, 'text/xml; charset=utf-8', body);
const sendJson = (res, status, value) => send(res, status, 'application/json', JSON.stringify(value));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// services: SOAP services (defineService) and page modules ({ pages: [{ path, handle(query, ctx) }] },
// each handler giving { status, headers, body }).
function createApp(services, settings = loadSettings()) {
  const store = new Store();
  const scripts = new Scripts(services.flatMap((s) => s.scriptFields || []));
  const byPath = new Map(services.filter((s) => s.path).map((s) => [s.path.toLowerCase(), s]));
  const pages = new Map(services.flatMap((s) => s.pages || []).map((p) => [p.path.toLowerCase(), p]));
  // Routes that take the request as it streams ({ prefix, handle(req, res, ctx, rest of the path) }).
  const routes = services.flatMap((s) => s.routes || []);
  // Control actions of other parts of the server (the realtime server):
  // name -> (req, url, body) giving the JSON answer.
  const controls = new Map();
  // Control actions of services ({ name, handle(req, url, body, { store, scope }) }).
  for (const c of services.flatMap((s) => s.controls || [])) {
    controls.set(c.name, (req, url, body) =>
      c.handle(req, url, body, { store, scope: url.searchParams.get('scope') || DEFAULT_SCOPE }),
    );
  }

  async function control(req, res, action, url) {
    const scope = url.searchParams.get('scope') || DEFAULT_SCOPE;
    if (req.method === 'GET' && action === 'calls') return sendJson(res, 200, scripts.calls(scope));
    if (controls.has(action)) {
      try {
        const body = req.method === 'POST' ? JSON.parse((await readBody(req, MAX_CONTROL_BODY)) || '{}') : {};
        return sendJson(res, 200, await controls.get(action)(req, url, body));
      } catch (err) {
        return sendJson(res, 400, { error: err.message });
      }
    }
    if (req.method !== 'POST') return sendJson(res, 405, { error: 'method not allowed' });
    const text = await readBody(req, MAX_CONTROL_BODY);
    let payload;
    try {
      payload = text ? JSON.parse(text) : {};
      if (action === 'script') {
        for (const rule of Array.isArray(payload) ? payload : [payload]) scripts.add(scope, rule);
        return sendJson(res, 200, { ok: true });
      }
    } catch (err) {
      return sendJson(res, 400, { error: err.message });
    }
    if (action === 'reset') {
      scripts.reset(scope);
      if (payload.store) store.reset();
      return sendJson(res, 200, { ok: true });
    }
    return sendJson(res, 404, { error: `unknown control ${action}` });
  }

  async function scripted(req, res, rule, service, operation) {
    if (rule.delayMs) await sleep(Number(rule.delayMs));
    if (rule.drop) {
      // The request's socket: the response is not always attached to one yet.
      req.socket.destroy();
      return;
    }
    const status = rule.status === undefined ? 200 : Number(rule.status);
    if (rule.reply !== undefined) return sendXml(res, status, String(rule.reply));
    if (rule.result !== undefined) {
      return sendXml(res, status, responseEnvelope(operation, service.namespace, rule.result, rule.extra || ''));
    }
    return status === 200 ? null : sendXml(res, status, '');
  }

  // What a service needs to know about the request besides its body: the
  // in-memory state, the scope, the settings, and the address the client
  // reached (for links back to this server, such as the sign-in page).
  function contextOf(req, scope, scoped) {
    const base = `https://${req.headers.host || 'localhost'}${scoped ? `/__scope/${scope}` : ''}`;
    return {
      store,
      scope,
      settings,
      base,
      hostHeader: req.headers.host || 'localhost',
      record: (call) => scripts.record(scope, call),
      take: (operation) => scripts.take(scope, operation),
    };
  }

  async function page(req, res, route, url, ctx) {
    if (req.method !== 'GET') return send(res, 405, 'text/plain', 'pages take GET only');
    const { status, headers = {}, body = '' } = await route.handle(url.searchParams, ctx);
    res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Length': Buffer.byteLength(body), ...headers });
    return res.end(body);
  }

  async function soap(req, res, service, ctx) {
    const { scope } = ctx;
    if (req.method !== 'POST') return send(res, 405, 'text/plain', 'SOAP endpoints take POST only');
    const type = (req.headers['content-type'] || '').toLowerCase();
    if (!type.startsWith('text/xml')) return send(res, 415, 'text/plain', 'expected text/xml');
    const text = await readBody(req, MAX_SOAP_BODY);
    let opElement;
    try {
      opElement = readRequest(text);
    } catch (err) {
      if (err instanceof SoapFault) return sendXml(res, 500, faultEnvelope(err));
      throw err;
    }
    const operation = opElement.local;
    scripts.record(scope, {
      path: service.path,
      operation,
      body: text,
      userAgent: req.headers['user-agent'] || '',
      contentType: req.headers['content-type'] || '',
      soapAction: req.headers.soapaction,
    });
    // An operation of the service is validated before a rule answers it, so
    // a malformed request is a fault even while scripted. Operations the
    // service does not have (names made up by transport tests) can only be
    // answered by a rule.
    let args;
    const known = service.hasOperation(operation);
    try {
      if (known) args = service.validate(opElement);
      const rule = scripts.take(scope, operation);
      if (rule && (await scripted(req, res, rule, service, operation)) !== null) return undefined;
      ctx.rule = rule; // a rule that only shapes the answer (a ticket's shape)
      if (!known) service.validate(opElement);
      const { result, extra } = await service.run(operation, args, ctx);
      if (rule && rule.dropAfterRun) {
        // The operation took effect; its reply is lost on the way back.
        req.socket.destroy();
        return undefined;
      }
      return sendXml(res, 200, responseEnvelope(operation, service.namespace, result, extra || ''));
    } catch (err) {
      if (err instanceof SoapFault) return sendXml(res, 500, faultEnvelope(err));
      throw err;
    }
  }

  async function handle(req, res) {
    const url = new URL(req.url, 'https://localhost');
    let path = url.pathname;
    let scope = DEFAULT_SCOPE;
    const m = SCOPE_RE.exec(path);
    if (m) {
      scope = m[1];
      path = m[2];
    }
    if (path.startsWith('/__control/')) {
      return control(req, res, path.slice('/__control/'.length), url);
    }
    const ctx = contextOf(req, scope, !!m);
    const raw = routes.find((r) => path.startsWith(r.prefix));
    if (raw) return raw.handle(req, res, ctx, path.slice(raw.prefix.length));
    const route = pages.get(path.toLowerCase());
    if (route) return page(req, res, route, url, ctx);
    const service = byPath.get(path.toLowerCase());
    if (!service) return send(res, 404, 'text/plain', `no service at ${path}`);
    return soap(req, res, service, ctx);
  }

  const app = (req, res) => {
    handle(req, res).catch((err) => {
      if (err instanceof BodyTooLarge && !res.headersSent) return send(res, 413, 'text/plain', 'request too large');
      if (!res.headersSent) send(res, 500, 'text/plain', `devserver error: ${err.message}`);
      else res.destroy();
    });
  };
  app.store = store;
  app.settings = settings;
  app.addControl = (name, fn) => controls.set(name, fn);
  return app;
}

module.exports = { createApp };
