#pragma once
// The system's share-target activation (AppInstance.GetActivatedEventArgs and
// the share operation's data package view) as a ShareActivationSource. Used on
// the multi-threaded worker of ReadSharePayload, where it waits for the
// asynchronous reads. This build reads the web link and the text; shared
// storage items and a shared bitmap are not read yet (their steps end as
// failures of those steps).

#include <memory>

#include "share_activation.h"
#include "winrt_activation.h"

namespace host {

std::unique_ptr<ShareActivationSource> SystemShareActivation(
    ActivationFactorySource factories = SystemActivationFactories());

}  // namespace host
