'use strict';
// Namespace URIs of the services; the client has the same values as its defaults.
module.exports = {
  MESSENGER: 'https://pelorin.example/api/vcapp',
  PAYMENT_API: 'https://florinex.example/api',
  // The SSO service's own namespace, a bare text.
  SSO_AUTH: 'api4vela',
};
