#include "host_common/register_plugins.h"

#include "linkwell/linkwell_c_api.h"
#include "sharewell/sharewell_c_api.h"
#include "spellwick/spellwick_c_api.h"

namespace host {

const std::vector<PluginRegistration>& PluginList() {
  static const std::vector<PluginRegistration> list = {
      {"LinkwellCApi", &LinkwellCApiRegisterWithRegistrar},
      {"SpellwickCApi", &SpellwickCApiRegisterWithRegistrar},
      {"SharewellCApi", &SharewellCApiRegisterWithRegistrar},
  };
  return list;
}

}  // namespace host
