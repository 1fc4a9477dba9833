// The handle's item operations: records in, items built, answers out.
#include <cstring>
#include <memory>

#include "snmp/snmp.h"

using tarnwick::OID_MESS;

int SNMP::SetItems(const OID_VALUE *records, int count) {
  for (int i = 0; i < count; ++i) {
    if (!AddItem(&records[i])) return 0;
  }
  return 1;
}

int SNMP::AddItem(const OID_VALUE *record) {
  auto item = std::make_unique<OID_MESS>();
  if (!item->InitFromRecord(record)) return 0;
  items.push_back(item.get());
  item.release();
  return 1;
}

void SNMP::ClearItems() {
  for (OID_MESS *item : items) delete item;
  items.clear();
}

int SNMP::GetItemValue(int index, char *buffer, int *length) {
  if (static_cast<unsigned>(index) >= items.size()) return -1;
  const OID_MESS *item = items[index];
  switch (item->answerType) {
    case SNMP_TYPE_INTEGER:
    case SNMP_TYPE_COUNTER32:
    case SNMP_TYPE_GAUGE32:
    case SNMP_TYPE_TIMETICKS:
      return item->answerInteger;
    default:
      break;
  }
  if (!item->answerOctets) return -1;
  if (*length < item->answerOctets->length) return -1;
  std::memcpy(buffer, item->answerOctets->data, item->answerOctets->length);
  *length = item->answerOctets->length;
  return 0;
}

// An index outside the list writes nothing and reports -1, the failure
// code of the other getters.
int SNMP::GetItemRecord(int index, OID_VALUE *record) {
  if (static_cast<unsigned>(index) >= items.size()) return -1;
  items[index]->ToRecord(record);
  return 0;
}

int SNMP::GetItemRecords(OID_VALUE *records, int count) {
  if (count < static_cast<int>(items.size())) return -1;
  for (size_t i = 0; i < items.size(); ++i) items[i]->ToRecord(&records[i]);
  return 0;
}

void SNMP::ConvertHexValue(OID_MESS *item) {
  OID_VALUE record{};
  record.length = -1;  // marks "not filled" below
  item->ToRequestRecord(&record);
  if (record.length < 0) return;
  record.type = SNMP_TYPE_OCTETS;
  const int hexLength = record.length;

  char work[256] = {};
  std::memcpy(work, record.value, hexLength);
  unsigned char bytes[256] = {};
  tarnwick::HexPairsToBytes(work, (hexLength + 1) / 2, bytes);

  std::memcpy(record.value, bytes, hexLength / 2);
  record.length = hexLength / 2;
  item->InitFromRecord(&record);
}
