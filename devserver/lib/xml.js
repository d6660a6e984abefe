'use strict';
// A strict, non-validating XML reader producing a small element tree.
// Document type declarations are refused outright, so no entity (internal or
// external) is ever declared or expanded; only the five predefined entities
// and character references are understood.

const { SaxesParser } = require('saxes');

class XmlError extends Error {}

function parseXml(text) {
  const parser = new SaxesParser({ xmlns: true, position: true });
  const root = { children: [] };
  const stack = [root];
  let failure = null;

  parser.on('error', (err) => {
    if (!failure) failure = new XmlError(err.message);
  });
  parser.on('doctype', () => {
    if (!failure) failure = new XmlError('document type declarations are not accepted');
  });
  parser.on('opentag', (tag) => {
    // Attributes other than namespace declarations, by qualified name and as a
    // list with their namespace.
    const attrs = {};
    const attributes = [];
    for (const a of Object.values(tag.attributes)) {
      if (a.prefix === 'xmlns' || a.name === 'xmlns') continue;
      attrs[a.name] = a.value;
      attributes.push({ name: a.name, local: a.local, uri: a.uri, value: a.value });
    }
    const el = {
      name: tag.name,
      local: tag.local,
      prefix: tag.prefix,
      uri: tag.uri,
      attrs,
      attributes,
      children: [],
      text: '',
    };
    stack[stack.length - 1].children.push(el);
    stack.push(el);
  });
  parser.on('closetag', () => {
    stack.pop();
  });
  const onText = (t) => {
    const top = stack[stack.length - 1];
    if (top !== root) top.text += t;
  };
  parser.on('text', onText);
  parser.on('cdata', onText);

  try {
    parser.write(text).close();
  } catch (err) {
    if (!failure) failure = new XmlError(err.message);
  }
  if (failure) throw failure;
  if (root.children.length !== 1) throw new XmlError('expected one root element');
  return root.children[0];
}

function escapeXml(value) {
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}

// Writes <name>escaped value</name>; an array of elements is joined.
function el(name, value) {
  if (value === undefined || value === null) return '';
  return `<${name}>${escapeXml(value)}</${name}>`;
}

module.exports = { parseXml, escapeXml, el, XmlError };
