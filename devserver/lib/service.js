'use strict';
// The shared frame of every .asmx service: operation tables with strict
// argument validation. A request element that an operation does not expect,
// a missing required element, an attribute on a request element (xsi:nil but
// on an element the table marks nillable), or a value of the wrong form
// (blanks around integers and truth values included, integers outside their
// range) is a SOAP fault, so mistakes of the client show instead of being
// guessed around.

const { SoapFault, NS_XSI } = require('./soap');

const INT_RE = /^-?\d+$/;
const BOOL_VALUES = { true: true, false: false, 1: true, 0: false };
const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

// options: optional (may be left out), nillable (may carry xsi:nil="true", read as null).
function flags(options) {
  return { optional: !!options.optional, nillable: !!options.nillable };
}

function scalar(type, parse) {
  return (name, options = {}) => ({ name, type, parse, ...flags(options) });
}

function integerText(text, name) {
  if (!INT_RE.test(text)) throw new SoapFault(`Element ${name} is not an integer: "${text}"`);
  return BigInt(text);
}

function parseInt32(text, name) {
  const v = integerText(text, name);
  if (v < -2147483648n || v > 2147483647n) throw new SoapFault(`Element ${name} is out of range`);
  return Number(v);
}

function parseInt64(text, name) {
  const v = integerText(text, name);
  if (v < INT64_MIN || v > INT64_MAX) throw new SoapFault(`Element ${name} is out of range`);
  return v;
}

function parseBool(text, name) {
  const v = Object.prototype.hasOwnProperty.call(BOOL_VALUES, text) ? BOOL_VALUES[text] : undefined;
  if (v === undefined) throw new SoapFault(`Element ${name} is not a boolean: "${text}"`);
  return v;
}

const param = {
  int: scalar('int', parseInt32),
  long: scalar('long', parseInt64),
  string: scalar('string', (text) => text),
  bool: scalar('bool', parseBool),
  // An element with fields of its own.
  record: (name, fields, options = {}) => ({ name, type: 'record', fields, ...flags(options) }),
  // A wrapper element holding any number of text items named itemName.
  textList: (name, itemName, options = {}) => ({ name, type: 'list', item: param.string(itemName), ...flags(options) }),
  // A wrapper element holding any number of items of one record type.
  list: (name, itemName, fields, options = {}) => ({
    name,
    type: 'list',
    item: param.record(itemName, fields),
    ...flags(options),
  }),
};

// True when el carries xsi:nil="true" (or "1") and its element is nillable;
// any other attribute is a fault.
function isNil(spec, el) {
  let nil = false;
  for (const a of el.attributes) {
    if (a.uri !== NS_XSI || a.local !== 'nil') {
      throw new SoapFault(`Unexpected attribute ${a.name} on ${spec.name}`);
    }
    if (!spec.nillable) throw new SoapFault(`Element ${spec.name} is not nillable`);
    if (!['true', 'false', '1', '0'].includes(a.value)) {
      throw new SoapFault(`Attribute ${a.name} of ${spec.name} is not a boolean: "${a.value}"`);
    }
    nil = a.value === 'true' || a.value === '1';
  }
  if (nil && (el.text !== '' || el.children.length > 0)) throw new SoapFault(`Nil element ${spec.name} must be empty`);
  return nil;
}

function readValue(spec, el) {
  if (isNil(spec, el)) return null;
  if (spec.type === 'record') return readFields(spec.fields, el, spec.name);
  if (spec.type === 'list') {
    if (el.text.trim() !== '') throw new SoapFault(`Unexpected text in ${spec.name}`);
    return el.children.map((child) => {
      if (child.local !== spec.item.name) {
        throw new SoapFault(`Unexpected element ${child.local} in ${spec.name}`);
      }
      return readValue(spec.item, child);
    });
  }
  if (el.children.length > 0) throw new SoapFault(`Element ${spec.name} must hold text only`);
  return spec.parse(el.text, spec.name);
}

// Reads the children of el in the order the fields give (optional ones may be
// left out); anything else is a fault.
function readFields(fields, el, where) {
  if (el.text.trim() !== '' && fields.length > 0) throw new SoapFault(`Unexpected text in ${where}`);
  const out = {};
  let i = 0;
  for (const spec of fields) {
    const child = el.children[i];
    if (child && child.local === spec.name) {
      if (child.uri !== el.uri) throw new SoapFault(`Element ${spec.name} is in the wrong namespace`);
      out[spec.name] = readValue(spec, child);
      i += 1;
    } else if (!spec.optional) {
      throw new SoapFault(`Missing element ${spec.name} in ${where}`);
    }
  }
  if (i < el.children.length) {
    throw new SoapFault(`Unexpected element ${el.children[i].local} in ${where}`);
  }
  return out;
}

// defineService({ path: '/ErrorsApi.asmx', namespace, operations: {
//   Name: { params: [param.int('x')], handle(args, ctx) { return { result, extra } } } } })
function defineService(definition) {
  const { path, namespace, operations } = definition;
  return {
    path,
    namespace,
    hasOperation(name) {
      return Object.prototype.hasOwnProperty.call(operations, name);
    },
    // The operation's arguments; a request that does not match its table is a SoapFault.
    validate(opElement) {
      const name = opElement.local;
      if (opElement.uri !== namespace) {
        throw new SoapFault(`Operation ${name} must be in the namespace ${namespace}`);
      }
      if (!this.hasOperation(name)) throw new SoapFault(`Unknown operation ${name} on ${path}`);
      const [attribute] = opElement.attributes;
      if (attribute) throw new SoapFault(`Unexpected attribute ${attribute.name} on ${name}`);
      return readFields(operations[name].params, opElement, name);
    },
    async run(name, args, ctx) {
      return operations[name].handle(args, ctx);
    },
  };
}

module.exports = { defineService, param };
