'use strict';
// The shared request validation of lib/service.js: each strictness rule on a
// small operation table.
const test = require('node:test');
const assert = require('node:assert/strict');
const { defineService, param } = require('../lib/service');
const { SoapFault, readRequest } = require('../lib/soap');
const { soapEnvelope, NS_PAYMENT } = require('../tools/test_client');

const service = defineService({
  path: '/Test.asmx',
  namespace: NS_PAYMENT,
  operations: {
    Op: {
      params: [
        param.int('count'),
        param.long('amount'),
        param.bool('silent'),
        param.string('note', { optional: true, nillable: true }),
        param.record('options', [param.int('Locale')], { optional: true }),
      ],
      handle: () => ({ result: 0 }),
    },
  },
});

const body = ({ count = '1', amount = '2', silent = 'true', extra = '', attrs = '' } = {}) =>
  `<count${attrs}>${count}</count><amount>${amount}</amount><silent>${silent}</silent>${extra}`;
const validate = (inner, opAttrs = '') =>
  service.validate(readRequest(soapEnvelope(`Op${opAttrs}`, inner).replace(`</Op${opAttrs}>`, '</Op>')));

function faults(inner, message, opAttrs) {
  assert.throws(() => validate(inner, opAttrs), (err) => err instanceof SoapFault && message.test(err.message), inner);
}

test('integers and truth values are read as they stand: blanks around them are faults', () => {
  assert.deepEqual(validate(body({ count: '-7', silent: '0' })), { count: -7, amount: 2n, silent: false });
  for (const count of [' 1', '1 ', '\n1', '\t1\t', '+1', '1.0', '']) faults(body({ count }), /count is not an integer/);
  for (const amount of [' 2', '2\n']) faults(body({ amount }), /amount is not an integer/);
  for (const silent of [' true', 'true ', '\ntrue\n', 'True', 'yes', 'constructor', '']) {
    faults(body({ silent }), /silent is not a boolean/);
  }
});

test('ints and longs outside their range are faults', () => {
  assert.equal(validate(body({ count: '2147483647' })).count, 2147483647);
  assert.equal(validate(body({ count: '-2147483648' })).count, -2147483648);
  assert.equal(validate(body({ amount: '9223372036854775807' })).amount, 9223372036854775807n);
  assert.equal(validate(body({ amount: '-9223372036854775808' })).amount, -9223372036854775808n);
  for (const count of ['2147483648', '-2147483649']) faults(body({ count }), /count is out of range/);
  for (const amount of ['9223372036854775808', '-9223372036854775809', '99999999999999999999999']) {
    faults(body({ amount }), /amount is out of range/);
  }
});

test('attributes on request elements are faults; xsi:nil only where the element is nillable', () => {
  faults(body({ attrs: ' unit="pcs"' }), /Unexpected attribute unit on count/);
  faults(body({ attrs: ' xsi:type="xsd:int"' }), /Unexpected attribute xsi:type on count/);
  faults(body({ attrs: ' xsi:nil="true"' }), /count is not nillable/);
  faults(body({ extra: '<options><Locale xsi:nil="false">1</Locale></options>' }), /Locale is not nillable/);
  faults(body({ extra: '<options nil="true"/>' }), /Unexpected attribute nil on options/);
  faults(body(), /Unexpected attribute id on Op/, ' id="1"');

  assert.equal(validate(body({ extra: '<note xsi:nil="true"/>' })).note, null);
  assert.equal(validate(body({ extra: '<note xsi:nil="1"></note>' })).note, null);
  assert.equal(validate(body({ extra: '<note xsi:nil="false">text</note>' })).note, 'text');
  faults(body({ extra: '<note xsi:nil="true">text</note>' }), /Nil element note must be empty/);
  faults(body({ extra: '<note xsi:nil="yes"/>' }), /not a boolean/);
});
