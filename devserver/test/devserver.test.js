'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startServer, request, soapEnvelope, control } = require('../tools/test_client');
const { parseXml } = require('../lib/xml');

let server;
test.before(async () => {
  server = await startServer();
});
test.after(() => server.child.kill('SIGTERM'));

const errorDesc = (code, culture) =>
  soapEnvelope('GetErrorDesc', `<errorCode>${code}</errorCode><cultureCode>${culture}</cultureCode>`);

function resultOf(body, operation) {
  const env = parseXml(body);
  const op = env.children[0].children[0];
  assert.equal(op.local, `${operation}Response`);
  return op.children.find((c) => c.local === `${operation}Result`).text;
}

test('GetErrorDesc answers in the language of the culture code, English otherwise', async () => {
  const cases = [
    [20, 1049, 'Запрошенный объект не найден.'],
    [20, 1033, 'The requested object was not found.'],
    [20, 1055, 'The requested object was not found.'],
    [260, 1033, 'The code is wrong or no longer valid.'],
    [260, 1049, 'Код неверен или больше не действует.'],
    [999, 1033, 'Error 999.'],
  ];
  for (const [code, culture, text] of cases) {
    const res = await request(server, { path: '/ErrorsApi.asmx', body: errorDesc(code, culture) });
    assert.equal(res.status, 200);
    assert.equal(resultOf(res.body, 'GetErrorDesc'), text);
  }
});

test('every result code of the sign-in services has a description of its own in English and Russian', async () => {
  const { CODES } = require('../services/sign_in_store');
  for (const [name, code] of Object.entries(CODES).filter(([, c]) => c !== 0)) {
    const texts = [];
    for (const culture of [1033, 1049]) {
      const res = await request(server, { path: '/ErrorsApi.asmx', body: errorDesc(code, culture) });
      texts.push(resultOf(res.body, 'GetErrorDesc'));
    }
    assert.ok(!texts.includes(`Error ${code}.`), `${name} (${code}) has no description`);
    assert.notEqual(texts[0], texts[1], `${name} (${code}) has no Russian text`);
  }
});

test('requests that do not match the operation are SOAP faults', async () => {
  const ns = require('../lib/namespaces').PAYMENT_API;
  const cases = [
    ['unknown element', soapEnvelope('GetErrorDesc', '<errorCode>1</errorCode><cultureCode>1033</cultureCode><x>1</x>'), /Unexpected element x/],
    ['missing element', soapEnvelope('GetErrorDesc', '<errorCode>1</errorCode>'), /Missing element cultureCode/],
    ['wrong order', soapEnvelope('GetErrorDesc', '<cultureCode>1033</cultureCode><errorCode>1</errorCode>'), /Missing element errorCode|Unexpected/],
    ['not an integer', errorDesc('abc', 1033), /not an integer/],
    ['unknown operation', soapEnvelope('Nope', ''), /Unknown operation Nope/],
    ['wrong namespace', soapEnvelope('GetErrorDesc', '<errorCode>1</errorCode><cultureCode>1</cultureCode>', 'urn:other'), /namespace/],
    ['not xml', 'hello', /Malformed request/],
    ['not an envelope', `<GetErrorDesc xmlns="${ns}"/>`, /Envelope/],
    [
      'a document type declaration',
      '<?xml version="1.0"?><!DOCTYPE e [<!ENTITY x "boom">]>' + errorDesc('&x;', 1033).replace(/^<\?xml[^>]*>/, ''),
      /document type declarations are not accepted/,
    ],
  ];
  for (const [what, body, message] of cases) {
    const res = await request(server, { path: '/ErrorsApi.asmx', body });
    assert.equal(res.status, 500, what);
    assert.match(res.body, /<soap:Fault><faultcode>soap:Client<\/faultcode>/, what);
    assert.match(res.body, message, what);
  }
});

test('paths, methods and content types outside the SOAP endpoints are refused', async () => {
  assert.equal((await request(server, { path: '/Nowhere.asmx', body: errorDesc(1, 1033) })).status, 404);
  assert.equal((await request(server, { path: '/ErrorsApi.asmx', method: 'GET' })).status, 405);
  const json = await request(server, { path: '/ErrorsApi.asmx', body: '{}', headers: { 'Content-Type': 'application/json' } });
  assert.equal(json.status, 415);
});

test('a script answers the next N calls of its operation, then the operation runs again', async () => {
  const scope = 'scripts-n';
  await control(server, 'script', { operation: 'GetErrorDesc', times: 2, result: 'scripted' }, scope);
  const path = `/__scope/${scope}/ErrorsApi.asmx`;
  const texts = [];
  for (let i = 0; i < 3; i += 1) texts.push(resultOf((await request(server, { path, body: errorDesc(20, 1033) })).body, 'GetErrorDesc'));
  assert.deepEqual(texts, ['scripted', 'scripted', 'The requested object was not found.']);

  // Other scopes are not affected, and each scope records its own calls.
  await control(server, 'script', { operation: 'GetErrorDesc', result: 'other' }, 'elsewhere');
  const plain = await request(server, { path: '/ErrorsApi.asmx', body: errorDesc(20, 1033) });
  assert.equal(resultOf(plain.body, 'GetErrorDesc'), 'The requested object was not found.');
  const calls = (await control(server, 'calls', undefined, scope)).json;
  assert.equal(calls.length, 3);
  assert.equal(calls[0].operation, 'GetErrorDesc');
  assert.match(calls[0].body, /<errorCode>20<\/errorCode>/);
});

test('the record keeps the newest calls; their sequence numbers go on past its limit', () => {
  const { Scripts } = require('../lib/scripts');
  const scripts = new Scripts();
  for (let i = 1; i <= 1005; i += 1) scripts.record('s', { operation: `Op${i}` });
  const calls = scripts.calls('s');
  assert.equal(calls.length, 1000);
  assert.deepEqual([calls[0], calls.at(-1)], [{ seq: 6, operation: 'Op6' }, { seq: 1005, operation: 'Op1005' }]);
  scripts.record('t', { operation: 'Other' });
  assert.equal(scripts.calls('t')[0].seq, 1, 'each scope counts its own');
  const upload = { operation: 'FileUpload' };
  scripts.record('t', upload);
  upload.bytes = 16;
  assert.equal(scripts.calls('t').at(-1).bytes, 16, 'fields filled after recording show in the record');
});

test('a request is validated before a script answers it; operations the service lacks only a script answers', async () => {
  const scope = 'scripts-validated';
  const path = `/__scope/${scope}/ErrorsApi.asmx`;
  await control(server, 'script', [
    { operation: 'GetErrorDesc', result: 'scripted' },
    { operation: 'MadeUpOperation', result: '7' },
  ], scope);
  const malformed = await request(server, { path, body: errorDesc(' 20', 1033) });
  assert.equal(malformed.status, 500);
  assert.match(malformed.body, /<faultcode>soap:Client<\/faultcode><faultstring>Element errorCode is not an integer/);
  // The rule is left for the next call that is well formed.
  assert.equal(resultOf((await request(server, { path, body: errorDesc(20, 1033) })).body, 'GetErrorDesc'), 'scripted');
  const madeUp = await request(server, { path, body: soapEnvelope('MadeUpOperation', '<anything/>') });
  assert.equal(resultOf(madeUp.body, 'MadeUpOperation'), '7');
  const unscripted = await request(server, { path, body: soapEnvelope('MadeUpOperation', '') });
  assert.equal(unscripted.status, 500);
  assert.match(unscripted.body, /Unknown operation MadeUpOperation/);
});

test('scripted statuses, raw replies, delays and dropped connections', async () => {
  const scope = 'scripts-kinds';
  const path = `/__scope/${scope}/ErrorsApi.asmx`;
  await control(server, 'script', [
    { operation: 'GetErrorDesc', status: 202, reply: 'accepted body' },
    { operation: 'GetErrorDesc', status: 500 },
    { operation: 'GetErrorDesc', reply: 'not xml at all' },
    { operation: 'GetErrorDesc', delayMs: 300, result: 'late' },
    { operation: 'GetErrorDesc', drop: true },
  ], scope);
  const accepted = await request(server, { path, body: errorDesc(1, 1033) });
  assert.deepEqual([accepted.status, accepted.body], [202, 'accepted body']);
  assert.equal((await request(server, { path, body: errorDesc(1, 1033) })).status, 500);
  assert.equal((await request(server, { path, body: errorDesc(1, 1033) })).body, 'not xml at all');
  const t0 = Date.now();
  const late = await request(server, { path, body: errorDesc(1, 1033) });
  assert.ok(Date.now() - t0 >= 290);
  assert.equal(resultOf(late.body, 'GetErrorDesc'), 'late');
  await assert.rejects(request(server, { path, body: errorDesc(1, 1033) }));

  const bad = await control(server, 'script', { operation: 'GetErrorDesc', times: 0 }, scope);
  assert.equal(bad.status, 400);
  await control(server, 'reset', {}, scope);
  assert.deepEqual((await control(server, 'calls', undefined, scope)).json, []);
});

test('the server stops cleanly on SIGTERM', async () => {
  const other = await startServer();
  const code = await new Promise((resolve) => {
    other.child.on('exit', (c) => resolve(c));
    other.child.kill('SIGTERM');
  });
  assert.equal(code, 0);
});
