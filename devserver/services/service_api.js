'use strict';
// /ServiceApi.asmx: the signed sign-in calls of the payment system's service
// endpoint. Each carries caller (a known application id, else 8) and
// sign = upper-case hex SHA-1 of its parts and "{" + SSO signing secret + "}"
// joined with ";" (else 107); the session ids in them are sign-in sessions.
//
// QR sign-in: a task's url "pelorin://login-request/<key>" is read by another
// signed-in device, which confirms it with UseQrCode of /VcAppApi.asmx and
// is shown the code to type here. A wrong code answers 260 and keeps the
// task; the third wrong code ends it (19). A right code gives a sign-in
// token as userId. Reviewer codes sign a demo account in the same way.
//
// Face password: works on the account the sign-in session has learnt from an
// earlier step (else 4); 5 attempts, then 10 minutes locked for checks and
// resets alike. A wrong password answers 271, a locked account 272, both with attemptsLeft and
// retryAfterSec; a new password that breaks the rules 275; an account
// without a face password 276.
//
// Face control (face_control.js), in a sign-in session or a signed-in
// account's session (the owner's face check): a task with its upload URI, the data list
// that attaches the uploaded photo to every action, the task check, and
// SSO_GetUserId, signed over the recipe a rule's `signOver` names (else
// token;sessionId; the others answer 107).

const { defineService, param } = require('../lib/service');
const { PAYMENT_API } = require('../lib/namespaces');
const { el } = require('./vc_app_xml');
const { CODES, REVIEWER_CODES, signInFor, ssoAppSign, facePasswordMeetsRules } = require('./sign_in_store');
const face = require('./face_control');

const caller = param.string('caller');
const sign = param.string('sign');
const sessionId = param.string('sessionId');

// An operation whose sign covers signParts(args, rule); handle(args, state, ctx).
function signed(params, signParts, handle) {
  return {
    params: [caller, sign, ...params],
    handle(a, ctx) {
      if (!ctx.settings.appIds.has(a.caller)) return { result: CODES.appIdDoesNotExist };
      if (a.sign !== ssoAppSign(signParts(a, ctx.rule), ctx.settings.ssoSecret)) return { result: CODES.badServiceApiSignature };
      return handle(a, signInFor(ctx), ctx);
    },
  };
}

// handle(args, state, session, ctx) for a live sign-in session.
function onSession(handle) {
  return (a, state, ctx) => {
    const { session, code } = state.session(a.sessionId);
    return session ? handle(a, state, session, ctx) : { result: code };
  };
}

// handle(args, state, session, ctx) for the face-control operations: a live
// sign-in session, or the session of a signed-in account (the owner's face
// check of a password recovery), whose face is its own account's.
function onFaceSession(handle) {
  return (a, state, ctx) => {
    const { session, code } = state.session(a.sessionId);
    if (session) return handle(a, state, session, ctx);
    const owner = state.world.userOfSession(a.sessionId);
    if (!owner) return { result: code };
    return handle(a, state, { id: a.sessionId, account: owner.login, owner: true }, ctx);
  };
}

function qrTask(state, session, kind) {
  const task = state.createTask(session, kind);
  return {
    result: CODES.ok,
    extra:
      el('requestId', task.requestId) + el('url', `pelorin://login-request/${task.key}`) +
      el('hint', 'Open Pelorin on a signed-in device and scan the code.') + el('fieldName', 'code') + el('fieldLength', 6),
  };
}

const limitsXml = (state, f) => el('attemptsLeft', f.attempts) + el('retryAfterSec', state.retryAfterSec(f));

// A face-password step on the session's account: handle(user, limits).
function onFaceAccount(handle) {
  return onSession((a, state, session) => {
    const user = session.account && state.world.userByLogin(session.account);
    if (!user) return { result: CODES.sessionNotInitialized };
    return handle(a, state, session, user, state.faceLimits(user.login));
  });
}

function faceSignedIn(state, session, user, f) {
  state.faceReset(f);
  const token = state.issueToken(session, 'signin', user.login);
  return { result: CODES.ok, extra: el('token', token) + el('fxid', user.login) + limitsXml(state, f) };
}

const taskId = param.string('taskId');
const actionDataList = param.list('list', 'FaceControlTaskActionData', [param.int('ActionId'), param.textList('Files', 'string')]);

const service = defineService({
  path: '/ServiceApi.asmx',
  namespace: PAYMENT_API,
  operations: {
    SSO_RequestQrVerificationCode: signed([sessionId], (a) => [a.sessionId], onSession((a, state, session) => qrTask(state, session, 'qr'))),
    SSO_RequestQrVerificationCodeEx: signed(
      [sessionId, param.string('providerId'), param.string('target')],
      (a) => [a.sessionId, a.providerId, a.target],
      onSession((a, state, session) => {
        if (a.providerId !== 'hv-qr' || a.target !== 'pelorin') return { result: CODES.wrongArgument };
        return qrTask(state, session, 'hv');
      }),
    ),
    SSO_CheckQrVerificationCode: signed([param.int('requestId'), param.string('code')], (a) => [String(a.requestId), a.code], (a, state) => {
      const task = state.tasks.get(a.requestId);
      if (!task) return { result: CODES.objectNotFound };
      if (task.code === null || a.code.trim() !== task.code) {
        task.attempts -= 1;
        if (task.attempts > 0) return { result: CODES.qrCodeWrong };
        state.endTask(task);
        return { result: CODES.wrongActivationCodeLimit };
      }
      state.endTask(task);
      const { session, code } = state.session(task.session);
      if (!session) return { result: code };
      return { result: CODES.ok, extra: el('userId', state.issueToken(session, 'signin', task.confirmedBy)) };
    }),
    SSO_CheckQrAuthCode: signed(
      [sessionId, param.string('code')],
      (a) => [a.sessionId, a.code],
      onSession((a, state, session) => {
        const login = REVIEWER_CODES[a.code.trim()];
        if (!login) return { result: CODES.qrCodeWrong };
        return { result: CODES.ok, extra: el('userId', state.issueToken(session, 'signin', login)) };
      }),
    ),
    SSO_FacePasswordCheck: signed(
      [sessionId, param.string('password')],
      (a) => [a.sessionId],
      onFaceAccount((a, state, session, user, f) => {
        if (f.lockedUntil) return { result: CODES.facePasswordNoAttempts, extra: limitsXml(state, f) };
        if (user.password === null) return { result: CODES.facePasswordRefused };
        if (a.password !== user.password) {
          state.faceWrong(f);
          return { result: CODES.facePasswordWrong, extra: limitsXml(state, f) };
        }
        return faceSignedIn(state, session, user, f);
      }),
    ),
    SSO_FacePasswordReset: signed(
      [sessionId, param.string('newPassword')],
      (a) => [a.sessionId],
      onFaceAccount((a, state, session, user, f) => {
        // A reset signs in too, so the lock holds for it as for a check.
        if (f.lockedUntil) return { result: CODES.facePasswordNoAttempts, extra: limitsXml(state, f) };
        if (!facePasswordMeetsRules(a.newPassword)) return { result: CODES.facePasswordRules };
        user.password = a.newPassword;
        return faceSignedIn(state, session, user, f);
      }),
    ),
    SSO_CreateFaceControlTask: signed(
      [sessionId],
      (a) => [a.sessionId],
      onFaceSession((a, state, session, ctx) => face.createTask(state, session, ctx)),
    ),
    SSO_SendFaceControlDataList: signed(
      [sessionId, taskId, actionDataList],
      (a) => [a.sessionId, a.taskId],
      onFaceSession((a, state, session, ctx) => face.sendDataList(a, state, session, ctx.rule)),
    ),
    SSO_CheckFaceControlTask: signed(
      [sessionId, taskId],
      (a) => [a.sessionId, a.taskId],
      onFaceSession((a, state, session) => face.checkTask(a, state, session)),
    ),
    SSO_GetUserId: signed([param.string('token'), sessionId], face.recipeParts, (a, state) => face.userIdOf(a, state)),
  },
});
service.scriptFields = face.scriptFields;

module.exports = service;
