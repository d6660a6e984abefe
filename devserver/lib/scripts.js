'use strict';
// Scripted behaviour for tests: for the next N calls of an operation the
// devserver answers as told (a raw reply, a result code, a status, a delay or
// a dropped connection) instead of running the operation, or run it and then
// drop the connection before the reply (dropAfterRun). Scripts and the
// record of calls are kept per scope, so test programs running side by side
// against one devserver do not disturb each other. Each recorded call has a
// sequence number of its scope ("seq", from 1): the record keeps only the
// newest calls, so a test finds the calls after a point by it, not by index.

const MAX_CALLS_KEPT = 1000;

class Scripts {
  // extraFields: rule fields that other parts of the server read (the file store's faults).
  constructor(extraFields = []) {
    this._scopes = new Map();
    this._extraFields = extraFields;
  }

  _scope(name) {
    let s = this._scopes.get(name);
    if (!s) {
      s = { rules: [], calls: [], recorded: 0 };
      this._scopes.set(name, s);
    }
    return s;
  }

  // rule: { operation, times (default 1), delayMs, status, reply, result, extra, drop, dropAfterRun }
  add(scopeName, rule) {
    if (!rule || typeof rule.operation !== 'string' || rule.operation === '') {
      throw new Error('a script needs an operation');
    }
    const times = rule.times === undefined ? 1 : Number(rule.times);
    if (!Number.isInteger(times) || times < 1) throw new Error('times must be a positive integer');
    const known = ['operation', 'times', 'delayMs', 'status', 'reply', 'result', 'extra', 'drop', 'dropAfterRun', ...this._extraFields];
    for (const key of Object.keys(rule)) {
      if (!known.includes(key)) throw new Error(`unknown script field ${key}`);
    }
    this._scope(scopeName).rules.push({ ...rule, remaining: times });
  }

  // Takes the first rule for the operation that has calls left.
  take(scopeName, operation) {
    const s = this._scope(scopeName);
    const rule = s.rules.find((r) => r.operation === operation && r.remaining > 0);
    if (!rule) return null;
    rule.remaining -= 1;
    s.rules = s.rules.filter((r) => r.remaining > 0);
    return rule;
  }

  record(scopeName, call) {
    const s = this._scope(scopeName);
    s.recorded += 1;
    // The call itself is kept, not a copy: an operation fills some of its
    // fields after recording it (an upload's byte count once its body is read).
    call.seq = s.recorded;
    s.calls.push(call);
    if (s.calls.length > MAX_CALLS_KEPT) s.calls.shift();
  }

  calls(scopeName) {
    return this._scope(scopeName).calls;
  }

  reset(scopeName) {
    this._scopes.delete(scopeName);
  }
}

module.exports = { Scripts };
