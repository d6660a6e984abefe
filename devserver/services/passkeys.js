'use strict';
// The server side of the passkey ceremonies: challenges, and the checks of
// the platform's WebAuthn JSON (the PublicKeyCredential JSON form, with the
// registration's "publicKey" and "authenticatorData"). Only ES256 keys are
// accepted; attestation is not asked for. Every response is checked: type,
// challenge and origin of the client data (the server's own origin, whatever
// the client declared), the relying-party hash (the server's relying party for
// a registration, the one the passkey was registered for in an assertion), the
// user-presence flag of the authenticator data, and an assertion's signature
// and sign counter.

const crypto = require('node:crypto');
const { CODES } = require('./sign_in_store');

const CHALLENGE_LIFETIME_MS = 2 * 60 * 1000;
const ORIGIN_RE = /^https:\/\/([a-z0-9-]+(\.[a-z0-9-]+)*)(:\d{1,5})?$/i;
const FLAG_USER_PRESENT = 0x01;
// The product web site: its origin is the only one passkeys are made and used
// for, and its domain is their relying party.
const SERVER_ORIGIN = 'https://pelorin.example';

class PasskeyRefused extends Error {
  constructor(code, why) {
    super(why);
    this.code = code;
  }
}

const b64url = (buf) => Buffer.from(buf).toString('base64url');
const sha256 = (buf) => crypto.createHash('sha256').update(buf).digest();

function fromB64url(text, what) {
  if (typeof text !== 'string' || !/^[A-Za-z0-9_-]*$/.test(text)) throw new PasskeyRefused(CODES.wrongArgument, `${what} is not base64url`);
  return Buffer.from(text, 'base64url');
}

// The relying-party id of an origin ("https://host[:port]"), null when it is no such origin.
function rpIdOf(origin) {
  const m = ORIGIN_RE.exec(origin.trim());
  return m ? m[1].toLowerCase() : null;
}

function newChallenge(origin, extra = {}) {
  return { value: b64url(crypto.randomBytes(32)), origin, rpId: rpIdOf(origin), expires: Date.now() + CHALLENGE_LIFETIME_MS, ...extra };
}

function requestOptions(challenge) {
  return JSON.stringify({ challenge: challenge.value, rpId: challenge.rpId, timeout: 60000, userVerification: 'preferred', allowCredentials: [] });
}

function creationOptions(challenge, user) {
  return JSON.stringify({
    challenge: challenge.value,
    rp: { id: challenge.rpId, name: 'Pelorin' },
    user: { id: b64url(Buffer.from(user.id, 'utf8')), name: user.login, displayName: user.name },
    pubKeyCredParams: [{ type: 'public-key', alg: -7 }],
    timeout: 60000,
    attestation: 'none',
    authenticatorSelection: { residentKey: 'required', userVerification: 'preferred' },
  });
}

function parseCredential(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    throw new PasskeyRefused(CODES.wrongArgument, 'the response is not JSON');
  }
  if (!value || typeof value !== 'object' || value.type !== 'public-key' || typeof value.id !== 'string' || !value.response) {
    throw new PasskeyRefused(CODES.wrongArgument, 'the response is not a public-key credential');
  }
  fromB64url(value.id, 'id');
  return value;
}

// Checks the client data and authenticator data against the challenge, the
// server's origin and the relying party rpId; gives the raw client data and
// authenticator data.
function checkCeremony(response, challenge, type, rpId) {
  if (!challenge || Date.now() > challenge.expires) throw new PasskeyRefused(CODES.passkeyChallengeExpired, 'no open challenge');
  const clientDataRaw = fromB64url(response.clientDataJSON, 'clientDataJSON');
  const authData = fromB64url(response.authenticatorData, 'authenticatorData');
  let clientData;
  try {
    clientData = JSON.parse(clientDataRaw.toString('utf8'));
  } catch {
    throw new PasskeyRefused(CODES.wrongArgument, 'clientDataJSON is not JSON');
  }
  if (clientData.type !== type) throw new PasskeyRefused(CODES.invalidSignature, `client data type is not ${type}`);
  if (clientData.challenge !== challenge.value) throw new PasskeyRefused(CODES.invalidSignature, 'another challenge');
  if (clientData.origin !== challenge.origin || clientData.origin !== SERVER_ORIGIN) {
    throw new PasskeyRefused(CODES.invalidSignature, 'another origin');
  }
  if (authData.length < 37) throw new PasskeyRefused(CODES.wrongArgument, 'authenticator data too short');
  if (typeof rpId !== 'string' || !authData.subarray(0, 32).equals(sha256(Buffer.from(rpId, 'utf8')))) {
    throw new PasskeyRefused(CODES.invalidSignature, 'another relying party');
  }
  if (!(authData[32] & FLAG_USER_PRESENT)) throw new PasskeyRefused(CODES.invalidSignature, 'user not present');
  return { clientDataRaw, authData };
}

// A registration: gives the passkey to keep. A credential id that
// isTaken(id) names is refused: one account could otherwise shadow another's
// passkey.
function verifyRegistration(text, challenge, isTaken = () => false) {
  const credential = parseCredential(text);
  checkCeremony(credential.response, challenge, 'webauthn.create', rpIdOf(SERVER_ORIGIN));
  if (isTaken(credential.id)) throw new PasskeyRefused(CODES.passkeyAlreadyExists, 'the credential id is registered already');
  if (credential.response.publicKeyAlgorithm !== -7) throw new PasskeyRefused(CODES.wrongArgument, 'only ES256 keys');
  let key;
  try {
    key = crypto.createPublicKey({ key: fromB64url(credential.response.publicKey, 'publicKey'), format: 'der', type: 'spki' });
  } catch (err) {
    if (err instanceof PasskeyRefused) throw err;
    throw new PasskeyRefused(CODES.wrongArgument, 'publicKey is not an SPKI key');
  }
  if (key.asymmetricKeyType !== 'ec' || key.asymmetricKeyDetails.namedCurve !== 'prime256v1') {
    throw new PasskeyRefused(CODES.wrongArgument, 'publicKey is not a P-256 key');
  }
  return { credentialId: credential.id, publicKey: key, signCount: 0, created: new Date(), rpId: rpIdOf(SERVER_ORIGIN) };
}

// An assertion by one of the passkeys (found by credential id); gives that passkey.
function verifyAssertion(text, challenge, findPasskey) {
  const credential = parseCredential(text);
  const passkey = findPasskey(credential.id);
  if (!passkey) throw new PasskeyRefused(CODES.passkeyNotLinked, 'unknown credential');
  const { clientDataRaw, authData } = checkCeremony(credential.response, challenge, 'webauthn.get', passkey.rpId);
  const signature = fromB64url(credential.response.signature, 'signature');
  const signed = Buffer.concat([authData, sha256(clientDataRaw)]);
  if (!crypto.verify('sha256', signed, passkey.publicKey, signature)) throw new PasskeyRefused(CODES.invalidSignature, 'bad signature');
  const count = authData.readUInt32BE(33);
  if ((count !== 0 || passkey.signCount !== 0) && count <= passkey.signCount) {
    throw new PasskeyRefused(CODES.invalidSignature, 'sign counter did not grow');
  }
  passkey.signCount = count;
  return passkey;
}

// Whether a ceremony may begin for the origin the client declares.
const isServerOrigin = (origin) => rpIdOf(origin) !== null && origin.trim() === SERVER_ORIGIN;

module.exports = { SERVER_ORIGIN, PasskeyRefused, rpIdOf, isServerOrigin, newChallenge, requestOptions, creationOptions, verifyRegistration, verifyAssertion };
