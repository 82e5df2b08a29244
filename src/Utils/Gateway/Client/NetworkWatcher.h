#pragma once
// Notices changes of the machine's network: a netlink route socket (links, addresses, routes) read
// on the gateway thread. Every burst of kernel messages calls `changed` once, on that thread.
// The fingerprint says whether anything that matters changed.

#include <QString>

#include <functional>
#include <memory>

namespace Lexiwand::Utils::Gateway {

class NetworkWatcher {
public:
    explicit NetworkWatcher(std::function<void()> changed);
    ~NetworkWatcher();  // no call of `changed` starts after this returns
    NetworkWatcher(const NetworkWatcher&) = delete;
    NetworkWatcher& operator=(const NetworkWatcher&) = delete;

    // One line per address ("iface|address") and gateway ("iface|gw|address") of every interface
    // that is up and not loopback, sorted and joined by ";". A fresh random text when the
    // interfaces cannot be listed, so that it never equals an earlier one.
    static QString ComputeNetworkFingerprint();

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

}  // namespace Lexiwand::Utils::Gateway
