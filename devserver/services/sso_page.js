'use strict';
// The web sign-in page (GET), as the sign-in URL of the client names it:
//   /sso/signin?session=S&app=pelorin&provider=pelorin-id[&lang=L][&account=LOGIN][&signup=1]
// It signs in the demo account named by "account" (fx-alice when absent) and
// answers 302 to the "pelorin" callback "pelorin://sso?action=signin&token=T";
// with signup=1 it is a sign-up ("action=signup") for a new account. The
// token is issued for session S, once. Failures redirect to
// "pelorin://sso?action=error&message=...".
//
// A script rule for the operation "SsoSignInPage" changes the next visits:
//   page: true      a page with a "Continue" link to the callback instead of
//                   the redirect (a step a test can see and click);
//   error: CODE     the callback is an error "action=error&code=CODE" whose
//                   message and query carry the session id and a sign-in
//                   token, as a provider that echoes its link would;
//   account: LOGIN  signs in that demo account (the program's page has no
//                   "account" of its own).
// Each visit is in the calls list (operation "SsoSignInPage", with its callback).

const { signInFor } = require('./sign_in_store');
const { escapeXml } = require('../lib/xml');

const SIGN_IN_PAGE = '/sso/signin';
const WEB_PROVIDER = 'pelorin-id';
const DEFAULT_ACCOUNT = 'fx-alice';
const SCRIPT_FIELDS = ['page', 'error', 'account'];

// Spaces are "%20", not the form encoding's "+" (a link's query, read as such).
const callbackUrl = (query) =>
  `pelorin://sso?${Object.entries(query).map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&')}`;
const failed = (message) => callbackUrl({ action: 'error', message });

function callbackFor(query, state, rule, ctx) {
  const { session } = state.session(query.get('session') || '');
  if (!session) return failed('The sign-in session is unknown or has expired.');
  if (query.get('provider') !== WEB_PROVIDER) return failed('This provider does not sign in on the web.');
  if (query.get('signup') === '1') return callbackUrl({ action: 'signup', token: state.issueToken(session, 'signup') });
  const login = rule && typeof rule.account === 'string' ? rule.account : query.get('account') || DEFAULT_ACCOUNT;
  const user = state.world.userByLogin(login);
  if (!user) return failed('No such account.');
  const token = state.issueToken(session, 'signin', user.login);
  if (rule && rule.error) {
    const link = `${ctx.base}${SIGN_IN_PAGE}?session=${session.id}&token=${token}`;
    return callbackUrl({ action: 'error', code: String(rule.error), message: `This sign-in link has expired: ${link}`, token });
  }
  return callbackUrl({ action: 'signin', token });
}

// The visible step: the account and a link that ends the sign-in.
const continuePage = (url) => `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pelorin ID</title>
<style>
body { font-family: sans-serif; background: #f2f4f7; margin: 0; display: flex; align-items: center; justify-content: center; height: 100vh; }
main { background: #fff; border-radius: 12px; padding: 32px 48px; text-align: center; box-shadow: 0 2px 12px #0002; }
a { display: block; margin-top: 24px; padding: 16px 64px; background: #2f6fdf; color: #fff; border-radius: 8px; text-decoration: none; font-size: 20px; }
</style></head>
<body><main><h1>Pelorin ID</h1><p>Sign in to Pelorin Chat</p><a id="continue" href="${escapeXml(url)}">Continue</a></main></body></html>
`;

function handle(query, ctx) {
  if (query.get('app') !== 'pelorin') return { status: 400, body: 'unknown app' };
  const rule = ctx.take('SsoSignInPage');
  const url = callbackFor(query, signInFor(ctx), rule, ctx);
  ctx.record({ path: SIGN_IN_PAGE, operation: 'SsoSignInPage', callback: url });
  if (rule && rule.page) return { status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: continuePage(url) };
  return { status: 302, headers: { Location: url } };
}

module.exports = { SIGN_IN_PAGE, WEB_PROVIDER, scriptFields: SCRIPT_FIELDS, pages: [{ path: SIGN_IN_PAGE, handle }] };
