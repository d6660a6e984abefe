'use strict';
// Every service of the devserver; each .asmx service is a module of its own,
// and the sign-in page is a GET route.
module.exports = [
  require('./errors_api'),
  require('./vc_app_api'),
  require('./app_activation_api'),
  require('./sso_auth_api'),
  require('./global_api'),
  require('./service_api'),
  { routes: require('./face_control').routes },
  require('./sso_page'),
  require('./test_pictures'),
  require('./files_api'),
  require('./downloads_site'),
  require('./call_reports'),
  // The wizard's agreement page.
  { pages: require('./vc_app_wizard_ops').pages },
];
