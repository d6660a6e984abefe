'use strict';
// The web sign-in page (GET), as the sign-in URL of the client names it:
//   /sso/signin?session=S&app=pelorin&provider=pelorin-id[&lang=L][&account=LOGIN][&signup=1]
// It signs in the demo account named by "account" (fx-alice when absent) and
// answers 302 to the "pelorin" callback "pelorin://sso?action=signin&token=T";
// with signup=1 it is a sign-up ("action=signup") for a new account. The
// token is issued for session S, once. Failures redirect to
// "pelorin://sso?action=error&message=...".

const { signInFor } = require('./sign_in_store');

const SIGN_IN_PAGE = '/sso/signin';
const WEB_PROVIDER = 'pelorin-id';
const DEFAULT_ACCOUNT = 'fx-alice';

const callback = (query) => ({ status: 302, headers: { Location: `pelorin://sso?${new URLSearchParams(query)}` } });
const failed = (message) => callback({ action: 'error', message });

function handle(query, ctx) {
  if (query.get('app') !== 'pelorin') return { status: 400, body: 'unknown app' };
  const state = signInFor(ctx);
  const { session } = state.session(query.get('session') || '');
  if (!session) return failed('The sign-in session is unknown or has expired.');
  if (query.get('provider') !== WEB_PROVIDER) return failed('This provider does not sign in on the web.');
  if (query.get('signup') === '1') return callback({ action: 'signup', token: state.issueToken(session, 'signup') });
  const user = state.world.userByLogin(query.get('account') || DEFAULT_ACCOUNT);
  if (!user) return failed('No such account.');
  return callback({ action: 'signin', token: state.issueToken(session, 'signin', user.login) });
}

module.exports = { SIGN_IN_PAGE, WEB_PROVIDER, pages: [{ path: SIGN_IN_PAGE, handle }] };
