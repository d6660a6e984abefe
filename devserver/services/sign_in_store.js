'use strict';
// The sign-in side of a scope's world: sign-in sessions opened with
// NewSessionWithOptions, the one-time SSO tokens that a sign-in step (the web
// page, a QR or reviewer code, a passkey, the face password) issues for such a
// session, QR sign-in tasks, and the checks every signed request goes through.
// A sign-in session learns its account from the first step that names one;
// the face password works on that account.

const crypto = require('node:crypto');
const { worldFor, md5 } = require('./vc_app_store');

// Result codes of the sign-in services.
const CODES = {
  ok: 0,
  sessionNotFound: 2,
  sessionExpired: 3,
  sessionNotInitialized: 4, // the sign-in session has no account yet
  appIdDoesNotExist: 8,
  wrongActivationCodeLimit: 19, // a QR task's last wrong code ends it
  objectNotFound: 20,
  wrongArgument: 61,
  invalidAuthHashOrTicket: 62, // an SSO token that is unknown, used, expired or wrongly hashed
  invalidSignature: 66, // a passkey response that does not verify
  badServiceApiSignature: 107, // the sign of a service-endpoint call
  qrCodeWrong: 260, // wrong QR or reviewer code; the task stays
  passkeyChallengeExpired: 265,
  passkeyNotLinked: 267,
  passkeyAlreadyExists: 268,
  facePasswordRequired: 270, // a recognised face whose account signs in with its face password
  facePasswordWrong: 271,
  facePasswordNoAttempts: 272,
  facePasswordRules: 275,
  facePasswordRefused: 276,
};

const SESSION_LIFETIME_MS = 30 * 60 * 1000;
const TOKEN_LIFETIME_MS = 5 * 60 * 1000;
const QR_CODE_ATTEMPTS = 3;
const FACE_PASSWORD_ATTEMPTS = 5;
const FACE_PASSWORD_LOCK_MS = 10 * 60 * 1000;

// Reviewer codes of the demo accounts (a sign-in without the face check).
const REVIEWER_CODES = { 'REVIEW-ALICE': 'fx-alice', 'REVIEW-BOB': 'fx-bob', 'REVIEW-CAROL': 'fx-carol' };

// The request signature of the service-endpoint calls: upper-case hex SHA-1 of
// the parts and "{" + secret + "}" joined with ";".
function ssoAppSign(parts, secret) {
  return crypto.createHash('sha1').update([...parts, `{${secret}}`].join(';'), 'utf8').digest('hex').toUpperCase();
}

// The hash CheckSsoToken carries: MD5 of lower(token + ":" + secret + ":" + session).
const ssoTokenHash = (secret, session, token) => md5(`${token}:${secret}:${session}`.toLowerCase());

const randomHex = (bytes) => crypto.randomBytes(bytes).toString('hex');

// The same rules the face-password form applies: 6 to 64 UTF-16 units, not
// digits only, at least two distinct code points.
function facePasswordMeetsRules(password) {
  if (password.length < 6 || password.length > 64) return false;
  if (/^\d+$/.test(password)) return false;
  return new Set([...password]).size >= 2;
}

class SignInState {
  constructor(world, now = () => Date.now()) {
    this.world = world;
    this.now = now;
    this.sessions = new Map(); // id -> { appId, deviceId, account, expires, challenge }
    this.tokens = new Map(); // token -> { session, kind: 'signin' | 'signup', login, expires }
    this.tasks = new Map(); // requestId -> { session, key, code, confirmedBy, attempts, kind }
    this.tasksByKey = new Map();
    this.nextRequestId = 4101;
    this.facePassword = new Map(); // login -> { attempts, lockedUntil }
  }

  openSession(appId, deviceId) {
    const id = crypto.randomUUID();
    this.sessions.set(id, { id, appId, deviceId, account: null, expires: this.now() + SESSION_LIFETIME_MS, challenge: null });
    return id;
  }

  // The sign-in session, or the result code that refuses it.
  session(id) {
    const s = this.sessions.get(id);
    if (!s) return { code: CODES.sessionNotFound };
    if (this.now() > s.expires) return { code: CODES.sessionExpired };
    return { session: s };
  }

  // A one-time token for the session; a sign-in token also binds the account.
  issueToken(session, kind, login = null) {
    const token = randomHex(16);
    this.tokens.set(token, { session: session.id, kind, login, expires: this.now() + TOKEN_LIFETIME_MS });
    if (login) session.account = login;
    return token;
  }

  // Takes a token of that kind issued for the session; null when there is none.
  takeToken(sessionId, token, kind) {
    const t = this.tokens.get(token);
    if (!t || t.session !== sessionId || t.kind !== kind || this.now() > t.expires) return null;
    this.tokens.delete(token);
    return t;
  }

  createTask(session, kind) {
    const requestId = this.nextRequestId;
    this.nextRequestId += 1;
    const key = randomHex(12);
    const task = { requestId, session: session.id, key, kind, code: null, confirmedBy: null, attempts: QR_CODE_ATTEMPTS };
    this.tasks.set(requestId, task);
    this.tasksByKey.set(key, task);
    return task;
  }

  // Another signed-in device read the task's QR code: it is confirmed for
  // that account, and the code to type on this device is made.
  confirmTask(key, login) {
    const task = this.tasksByKey.get(key);
    if (!task) return null;
    task.confirmedBy = login;
    task.code = String(crypto.randomInt(0, 1000000)).padStart(6, '0');
    return task;
  }

  endTask(task) {
    this.tasks.delete(task.requestId);
    this.tasksByKey.delete(task.key);
  }

  faceLimits(login) {
    let f = this.facePassword.get(login);
    if (!f) {
      f = { attempts: FACE_PASSWORD_ATTEMPTS, lockedUntil: 0 };
      this.facePassword.set(login, f);
    }
    if (f.lockedUntil && this.now() >= f.lockedUntil) {
      f.attempts = FACE_PASSWORD_ATTEMPTS;
      f.lockedUntil = 0;
    }
    return f;
  }

  retryAfterSec(f) {
    return f.lockedUntil ? Math.max(1, Math.ceil((f.lockedUntil - this.now()) / 1000)) : 0;
  }

  // One wrong face password: the attempts go down; the last one locks.
  faceWrong(f) {
    f.attempts = Math.max(0, f.attempts - 1);
    if (f.attempts === 0) f.lockedUntil = this.now() + FACE_PASSWORD_LOCK_MS;
  }

  faceReset(f) {
    f.attempts = FACE_PASSWORD_ATTEMPTS;
    f.lockedUntil = 0;
  }
}

function signInFor(ctx) {
  const world = worldFor(ctx);
  if (!world.signIn) world.signIn = new SignInState(world);
  return world.signIn;
}

module.exports = {
  CODES,
  REVIEWER_CODES,
  FACE_PASSWORD_ATTEMPTS,
  SignInState,
  signInFor,
  ssoAppSign,
  ssoTokenHash,
  facePasswordMeetsRules,
  randomHex,
};
