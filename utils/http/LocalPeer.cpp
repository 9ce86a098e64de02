#include "utils/http/LocalPeer.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <atomic>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
std::atomic<bool> lookUpsRefused{false};

// The peer's socket is found by its own two ends, which are this socket's
// two ends the other way round.
bool describePeer(const QTcpSocket &socket, inet_diag_req_v2 &request)
{
    const QHostAddress peer = socket.peerAddress();
    const QHostAddress local = socket.localAddress();
    if (!peer.isLoopback() || peer.protocol() != local.protocol())
        return false;
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0U;
    request.id.idiag_sport = htons(socket.peerPort());
    request.id.idiag_dport = htons(socket.localPort());
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (peer.protocol() == QAbstractSocket::IPv4Protocol) {
        request.sdiag_family = AF_INET;
        request.id.idiag_src[0] = htonl(peer.toIPv4Address());
        request.id.idiag_dst[0] = htonl(local.toIPv4Address());
        return true;
    }
    if (peer.protocol() == QAbstractSocket::IPv6Protocol) {
        request.sdiag_family = AF_INET6;
        const Q_IPV6ADDR from = peer.toIPv6Address();
        const Q_IPV6ADDR to = local.toIPv6Address();
        std::memcpy(request.id.idiag_src, from.c, sizeof from.c);
        std::memcpy(request.id.idiag_dst, to.c, sizeof to.c);
        return true;
    }
    return false;
}
} // namespace

qint64 LocalPeer::unreadBytes(const QTcpSocket &socket)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message;
    std::memset(&message, 0, sizeof message);
    if (!describePeer(socket, message.request))
        return -1;
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;

    const int diag = lookUpsRefused ? -1 : ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0)
        return -1;
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    qint64 unread = -1;
    // The kernel answers while it takes the request: the answer is there
    // when sendto returns.
    if (::sendto(diag, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel)
        == static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char answer[4096];
        const ssize_t size = ::recv(diag, answer, sizeof answer, MSG_DONTWAIT);
        const auto *header = reinterpret_cast<const nlmsghdr *>(answer);
        if (size > 0 && NLMSG_OK(header, static_cast<unsigned>(size)) && header->nlmsg_type == SOCK_DIAG_BY_FAMILY
            && header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            const auto *found = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            unread = found->idiag_rqueue;
        }
    }
    ::close(diag);
    return unread;
}

void LocalPeer::refuseLookUps(bool refused)
{
    lookUpsRefused = refused;
}
