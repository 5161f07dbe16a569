/*
 * Joins a non-blocking netlink socket to the kernel's link, IPv4 address and IPv4 route groups,
 * and boils whatever has queued up there down to one yes or no. The constructor opens and binds
 * the socket, drain() empties it and the destructor closes it. The descriptor is the only state
 * they share: when setup fails it is -1, and drain() and the destructor then do nothing.
 */
#include "server/InterfaceWatch.h"

#include "base/Log.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vorrata {
namespace {

constexpr std::string_view kComponent = "InterfaceWatch";

bool tellsOfAChange(uint16_t type) {
    switch (type) {
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_NEWLINK:
    case RTM_DELLINK:
    case RTM_NEWROUTE:
    case RTM_DELROUTE:
        return true;
    default:
        return false;
    }
}

} // namespace

InterfaceWatch::InterfaceWatch() {
    mFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (mFd < 0) {
        log(kComponent,
            std::string("no netlink socket; address changes go unheard: ") + std::strerror(errno));
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // The groups decide what arrives at all, before tellsOfAChange looks at the type. No IPv6
    // group is joined.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (::bind(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        log(kComponent, std::string("cannot listen for address changes: ") + std::strerror(errno));
        ::close(mFd);
        mFd = -1;
    }
}

InterfaceWatch::~InterfaceWatch() {
    if (mFd >= 0) {
        ::close(mFd);
    }
}

bool InterfaceWatch::drain() {
    if (mFd < 0) {
        return false;
    }
    bool changed = false;
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(mFd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Too many changes at once: the kernel dropped some, so something changed.
            if (errno == ENOBUFS) {
                // Reading goes on after the loss: messages queued before it may still wait and
                // would keep fd() readable.
                changed = true;
                continue;
            }
            return changed; // EAGAIN: all read
        }
        if (got == 0) {
            return changed;
        }
        int left = static_cast<int>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            // Once true it stays true, so one relevant message among many is enough.
            changed = changed || tellsOfAChange(message->nlmsg_type);
        }
    }
}

} // namespace vorrata
