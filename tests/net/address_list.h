// Address lists built by hand, in the shape the resolver hands out, to walk
// without a resolver. Give one to a GetHostInfo with Attach; Detach it
// before the GetHostInfo is destroyed (the list is not the resolver's).
#ifndef TARNWICK_TESTS_NET_ADDRESS_LIST_H
#define TARNWICK_TESTS_NET_ADDRESS_LIST_H

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <deque>
#include <vector>

#include "net/get_host_info.h"

namespace tarnwick::test {

struct Entry {
  int family;          // AF_INET, AF_INET6 or another number
  const char *address;  // numeric text of its family (ignored for another family)
  uint16_t port;
  int socketType = SOCK_DGRAM;
};

class AddressList {
 public:
  explicit AddressList(const std::vector<Entry> &entries) {
    for (const Entry &e : entries) {
      addrinfo &node = nodes_.emplace_back();
      sockaddr_storage &storage = addresses_.emplace_back();
      std::memset(&node, 0, sizeof node);
      std::memset(&storage, 0, sizeof storage);
      node.ai_family = e.family;
      node.ai_socktype = e.socketType;
      node.ai_protocol = e.socketType == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP;
      node.ai_addr = reinterpret_cast<sockaddr *>(&storage);
      if (e.family == AF_INET) {
        auto *a = reinterpret_cast<sockaddr_in *>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(e.port);
        inet_pton(AF_INET, e.address, &a->sin_addr);
        node.ai_addrlen = sizeof(sockaddr_in);
      } else if (e.family == AF_INET6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(e.port);
        inet_pton(AF_INET6, e.address, &a->sin6_addr);
        node.ai_addrlen = sizeof(sockaddr_in6);
      } else {
        storage.ss_family = static_cast<sa_family_t>(e.family);
        node.ai_addrlen = sizeof(sockaddr);
      }
    }
    for (size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].ai_next = &nodes_[i + 1];
  }

  addrinfo *head() { return nodes_.empty() ? nullptr : &nodes_[0]; }
  addrinfo *at(size_t i) { return &nodes_[i]; }

  void Attach(GetHostInfo *info) { info->addressList = head(); }
  static void Detach(GetHostInfo *info) { info->addressList = nullptr; }

 private:
  std::deque<addrinfo> nodes_;  // a deque keeps the nodes where they are
  std::deque<sockaddr_storage> addresses_;
};

}  // namespace tarnwick::test

#endif
