'use strict';
// Every service of the devserver; each .asmx service is a module of its own.
module.exports = [require('./errors_api'), require('./vc_app_api')];
