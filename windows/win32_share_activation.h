#pragma once
// The system's share-target activation (AppInstance.GetActivatedEventArgs and
// the share operation's data package view) as a ShareActivationSource. Used on
// the multi-threaded worker of ReadSharePayload, where it waits for the
// asynchronous reads.

#include <memory>

#include "share_activation.h"
#include "winrt_activation.h"

namespace host {

std::unique_ptr<ShareActivationSource> SystemShareActivation(
    ActivationFactorySource factories = SystemActivationFactories());

}  // namespace host
