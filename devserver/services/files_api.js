'use strict';
// The file store's HTTP side (see file_store.js): /files/upload and
// /files/<upload id> of each scope's world.

const { worldFor } = require('./vc_app_store');
const { handleFiles, FAULT_FIELDS } = require('./file_store');

module.exports = {
  routes: [{ prefix: '/files/', handle: (req, res, ctx, rest) => handleFiles(req, res, ctx, worldFor(ctx), rest) }],
  scriptFields: FAULT_FIELDS,
};
