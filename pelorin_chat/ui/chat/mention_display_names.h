#pragma once
// The names the composer shows for mention tokens of a text being edited
// again: an app contact's name, else the last six characters of the user id
// (the whole id when shorter). The user-info service is not asked.

#include "models/app_data.h"
#include "utils/mention_parser.h"

namespace app {

UserNameResolver composerMentionNames(const AppData& data);

}  // namespace app
