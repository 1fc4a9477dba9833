#include "netsnmp_codec.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

netsnmp_session *Session(void *p) { return static_cast<netsnmp_session *>(p); }

std::string Dotted(const oid *arcs, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += (i ? "." : "") + std::to_string(arcs[i]);
  return text;
}

std::string HexBytes(const unsigned char *p, size_t n) {
  std::string text;
  char digits[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", p[i]);
    text += digits;
  }
  return text;
}

}  // namespace

NetSnmpCodec::NetSnmpCodec(const std::string &community, int32_t requestId, const std::vector<BenchVarbind> &varbinds)
    : session_(new netsnmp_session),
      pdu_(nullptr),
      buffer_(static_cast<unsigned char *>(std::malloc(1536))),
      encoded_(buffer_) {
  netsnmp_session *s = Session(session_);
  snmp_sess_init(s);
  s->version = SNMP_VERSION_1;
  s->community = reinterpret_cast<u_char *>(strdup(community.c_str()));
  s->community_len = community.size();

  netsnmp_pdu *pdu = snmp_pdu_create(SNMP_MSG_RESPONSE);
  pdu->version = SNMP_VERSION_1;
  pdu->reqid = requestId;
  pdu->errstat = 0;
  pdu->errindex = 0;
  pdu->community = reinterpret_cast<u_char *>(strdup(community.c_str()));
  pdu->community_len = community.size();
  for (const BenchVarbind &v : varbinds) {
    std::vector<oid> name(v.name.begin(), v.name.end());
    switch (v.type) {
      case ASN_INTEGER:
      case ASN_COUNTER: {
        long value = v.type == ASN_COUNTER ? static_cast<long>(static_cast<uint32_t>(v.integer)) : v.integer;
        snmp_pdu_add_variable(pdu, name.data(), name.size(), static_cast<u_char>(v.type), &value, sizeof value);
        break;
      }
      case ASN_OBJECT_ID: {
        std::vector<oid> value(v.oidValue.begin(), v.oidValue.end());
        snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OBJECT_ID, value.data(), value.size() * sizeof(oid));
        break;
      }
      default:
        snmp_pdu_add_variable(pdu, name.data(), name.size(), static_cast<u_char>(v.type), v.octets.data(),
                              v.octets.size());
    }
  }
  pdu_ = pdu;
}

NetSnmpCodec::~NetSnmpCodec() {
  snmp_free_pdu(static_cast<netsnmp_pdu *>(pdu_));
  std::free(Session(session_)->community);
  delete Session(session_);
  std::free(buffer_);
}

size_t NetSnmpCodec::Encode() {
  size_t length = 1536;
  size_t offset = 0;
  if (snmp_build(&buffer_, &length, &offset, Session(session_), static_cast<netsnmp_pdu *>(pdu_)) != 0) return 0;
  // The reverse encoder (net-snmp's default) leaves the message at the end
  // of the buffer, offset bytes long; the forward one at its start.
  if (offset > 0) {
    encoded_ = buffer_ + length - offset;
    return offset;
  }
  encoded_ = buffer_;
  return length;
}

bool NetSnmpCodec::Decode(const unsigned char *data, size_t length) {
  netsnmp_pdu *pdu = snmp_pdu_create(0);
  // snmp_parse takes its input as writable but only reads it.
  const bool ok = snmp_parse(nullptr, Session(session_), pdu, const_cast<unsigned char *>(data), length) == 0;
  snmp_free_pdu(pdu);
  return ok;
}

std::string NetSnmpCodec::Describe(const unsigned char *data, size_t length) {
  netsnmp_pdu *pdu = snmp_pdu_create(0);
  std::string text;
  if (snmp_parse(nullptr, Session(session_), pdu, const_cast<unsigned char *>(data), length) == 0) {
    text = "pdu " + std::to_string(pdu->command & 0x1F) + " reqid " + std::to_string(pdu->reqid) + " community " +
           std::string(reinterpret_cast<char *>(pdu->community), pdu->community_len);
    for (netsnmp_variable_list *v = pdu->variables; v; v = v->next_variable) {
      text += "; " + Dotted(v->name, v->name_length) + " " + std::to_string(v->type) + ":";
      switch (v->type) {
        case ASN_INTEGER:
          text += std::to_string(static_cast<int32_t>(*v->val.integer));
          break;
        case ASN_COUNTER:
          text += std::to_string(static_cast<uint32_t>(*v->val.integer));
          break;
        case ASN_OBJECT_ID:
          text += Dotted(v->val.objid, v->val_len / sizeof(oid));
          break;
        default:
          text += HexBytes(v->val.string, v->val_len);
      }
    }
  }
  snmp_free_pdu(pdu);
  return text;
}
