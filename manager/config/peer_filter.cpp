/*
 * Parses the allowed list once into pairs of address and prefix length, then admits a peer that
 * falls into one of them; an empty list admits nobody.
 */
#include "config/peer_filter.h"

PeerFilter::PeerFilter(const QString& allow, QStringList* bad) {
    for (QString entry : allow.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.isEmpty()) continue;
        if (entry.contains(u'/')) {
            const auto net = QHostAddress::parseSubnet(entry);
            // parseSubnet reports a text it cannot read with the length -1.
            if (net.second >= 0) {
                networks_.push_back(net);
                continue;
            }
        } else if (QHostAddress a; a.setAddress(entry)) {
            networks_.push_back(
                {Plain(a), a.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128});
            continue;
        }
        if (bad) bad->append(entry);
    }
}

bool PeerFilter::Allows(const QHostAddress& peer) const {
    const QHostAddress p = Plain(peer);
    for (const auto& net : networks_)
        if (p.isInSubnet(net)) return true;
    return false;
}

QHostAddress PeerFilter::Plain(const QHostAddress& peer) {
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    return mapped ? QHostAddress(v4) : peer;
}
