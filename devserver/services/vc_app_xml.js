'use strict';
// Reply writers of the messenger service: its records as XML, and the
// request parameter kinds the operations validate (dates, reals, lists of
// texts, choices) on top of lib/service.js.

const { el, escapeXml } = require('../lib/xml');
const { param } = require('../lib/service');
const { SoapFault } = require('../lib/soap');

const iso = (d) => d.toISOString();
const bool = (v) => (v ? 'true' : 'false');

// <name>...</name> around already written inner XML; nothing for null.
function wrap(name, inner) {
  if (inner === null || inner === undefined) return '';
  return `<${name}>${inner}</${name}>`;
}

const list = (name, items, write) => (items === null ? '' : wrap(name, items.map(write).join('')));
const strings = (name, items) => list(name, items, (s) => el('string', s));
const nameValues = (name, items) =>
  list(name, items, (nv) => wrap('NameAndValue', el('Name', nv.name) + el('Value', nv.value) + el('Tag', nv.tag || 0)));

// ---- request parameters ----

const DATE_RE = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,7})?(Z|[+-]\d{2}:\d{2})?$/;
const REAL_RE = /^-?(\d+\.\d*|\.\d+|\d+)([eE][+-]?\d+)?$/;

function custom(type, parse) {
  return (name, options = {}) => ({ name, type, parse, optional: !!options.optional });
}

const wire = {
  ...param,
  date: custom('date', (text, name) => {
    if (!DATE_RE.test(text)) throw new SoapFault(`Element ${name} is not a date-time: "${text}"`);
    return new Date(/Z|[+-]\d{2}:\d{2}$/.test(text) ? text : `${text}Z`);
  }),
  real: custom('real', (text, name) => {
    if (!REAL_RE.test(text)) throw new SoapFault(`Element ${name} is not a number: "${text}"`);
    return Number(text);
  }),
  // A real kept as its text, for amounts that are read exactly.
  realText: custom('real', (text, name) => {
    if (!REAL_RE.test(text)) throw new SoapFault(`Element ${name} is not a number: "${text}"`);
    return text;
  }),
  choice: (name, texts, options = {}) =>
    custom('choice', (text, n) => {
      if (!texts.includes(text)) throw new SoapFault(`Element ${n} is not one of ${texts.join(', ')}: "${text}"`);
      return text;
    })(name, options),
  // Exactly this text.
  fixed: (name, value) =>
    custom('fixed', (text, n) => {
      if (text !== value) throw new SoapFault(`Element ${n} must be "${value}"`);
      return text;
    })(name),
  strings: (name, options = {}) => ({ name, type: 'list', item: param.string('string'), optional: !!options.optional }),
  nameValues: (name, options = {}) =>
    param.list(name, 'NameAndValue', nameValueFields(), options),
};

function nameValueFields() {
  return [param.string('Name', { optional: true }), param.string('Value', { optional: true }), param.int('Tag')];
}

module.exports = { el, escapeXml, iso, bool, wrap, list, strings, nameValues, wire, nameValueFields };
