'use strict';
// SOAP 1.1 envelopes: strict reading of requests, writing of replies and faults.

const { parseXml, escapeXml, XmlError } = require('./xml');

const NS_SOAP = 'http://schemas.xmlsoap.org/soap/envelope/';
const NS_XSI = 'http://www.w3.org/2001/XMLSchema-instance';
const NS_XSD = 'http://www.w3.org/2001/XMLSchema';

class SoapFault extends Error {
  constructor(message, faultCode = 'soap:Client') {
    super(message);
    this.faultCode = faultCode;
  }
}

function elementChildren(el) {
  return el.children;
}

function assertNoText(el, what) {
  if (el.text.trim() !== '') throw new SoapFault(`Unexpected text in ${what}`);
}

// Reads a request envelope and gives its one operation element.
function readRequest(text) {
  let root;
  try {
    root = parseXml(text);
  } catch (err) {
    if (err instanceof XmlError) throw new SoapFault(`Malformed request: ${err.message}`);
    throw err;
  }
  if (root.local !== 'Envelope' || root.uri !== NS_SOAP) {
    throw new SoapFault('The root element is not a SOAP 1.1 Envelope');
  }
  assertNoText(root, 'Envelope');
  const kids = elementChildren(root);
  if (kids.length !== 1 || kids[0].local !== 'Body' || kids[0].uri !== NS_SOAP) {
    throw new SoapFault('The Envelope must hold exactly one Body and no Header');
  }
  const body = kids[0];
  assertNoText(body, 'Body');
  if (body.children.length !== 1) throw new SoapFault('The Body must hold exactly one operation element');
  return body.children[0];
}

function envelope(inner) {
  return (
    '<?xml version="1.0" encoding="utf-8"?>' +
    `<soap:Envelope xmlns:xsi="${NS_XSI}" xmlns:xsd="${NS_XSD}" xmlns:soap="${NS_SOAP}">` +
    `<soap:Body>${inner}</soap:Body></soap:Envelope>`
  );
}

function faultEnvelope(fault) {
  return envelope(
    '<soap:Fault>' +
      `<faultcode>${escapeXml(fault.faultCode)}</faultcode>` +
      `<faultstring>${escapeXml(fault.message)}</faultstring>` +
      '</soap:Fault>',
  );
}

// <OpResponse xmlns="ns"><OpResult>result</OpResult>extra</OpResponse>
function responseEnvelope(operation, namespace, result, extra = '') {
  return envelope(
    `<${operation}Response xmlns="${escapeXml(namespace)}">` +
      `<${operation}Result>${escapeXml(result)}</${operation}Result>${extra}` +
      `</${operation}Response>`,
  );
}

module.exports = {
  NS_SOAP,
  NS_XSI,
  NS_XSD,
  SoapFault,
  readRequest,
  envelope,
  faultEnvelope,
  responseEnvelope,
};
