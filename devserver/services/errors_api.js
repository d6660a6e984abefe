'use strict';
// /ErrorsApi.asmx: descriptions of result codes in the user's language.
// Needs no session.

const { defineService, param } = require('../lib/service');
const { PAYMENT_API } = require('../lib/namespaces');

module.exports = defineService({
  path: '/ErrorsApi.asmx',
  namespace: PAYMENT_API,
  operations: {
    GetErrorDesc: {
      params: [param.int('errorCode'), param.int('cultureCode')],
      handle({ errorCode, cultureCode }, { store }) {
        return { result: store.errorDescription(errorCode, cultureCode) };
      },
    },
  },
});
