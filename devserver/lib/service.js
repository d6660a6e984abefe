'use strict';
// The shared frame of every .asmx service: operation tables with strict
// argument validation. A request element that an operation does not expect,
// a missing required element, or a value of the wrong form is a SOAP fault,
// so mistakes of the client show instead of being guessed around.

const { SoapFault } = require('./soap');

const INT_RE = /^-?\d+$/;
const BOOL_VALUES = { true: true, false: false, 1: true, 0: false };

function scalar(type, parse) {
  return (name, options = {}) => ({ name, type, parse, optional: !!options.optional });
}

function parseInt32(text, name) {
  const t = text.trim();
  if (!INT_RE.test(t)) throw new SoapFault(`Element ${name} is not an integer: "${text}"`);
  const v = Number(t);
  if (v < -2147483648 || v > 2147483647) throw new SoapFault(`Element ${name} is out of range`);
  return v;
}

function parseInt64(text, name) {
  const t = text.trim();
  if (!INT_RE.test(t)) throw new SoapFault(`Element ${name} is not an integer: "${text}"`);
  return BigInt(t);
}

function parseBool(text, name) {
  const v = BOOL_VALUES[text.trim()];
  if (v === undefined) throw new SoapFault(`Element ${name} is not a boolean: "${text}"`);
  return v;
}

const param = {
  int: scalar('int', parseInt32),
  long: scalar('long', parseInt64),
  string: scalar('string', (text) => text),
  bool: scalar('bool', parseBool),
  // An element with fields of its own.
  record: (name, fields, options = {}) => ({ name, type: 'record', fields, optional: !!options.optional }),
  // A wrapper element holding any number of items of one record type.
  list: (name, itemName, fields, options = {}) => ({
    name,
    type: 'list',
    item: param.record(itemName, fields),
    optional: !!options.optional,
  }),
};

function readValue(spec, el) {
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
    async call(opElement, ctx) {
      const name = opElement.local;
      if (opElement.uri !== namespace) {
        throw new SoapFault(`Operation ${name} must be in the namespace ${namespace}`);
      }
      if (!this.hasOperation(name)) throw new SoapFault(`Unknown operation ${name} on ${path}`);
      const op = operations[name];
      const args = readFields(op.params, opElement, name);
      return op.handle(args, ctx);
    },
  };
}

module.exports = { defineService, param };
