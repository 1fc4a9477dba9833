/* Sets one OCTET STRING object through a request handle, checks every
 * result code, then reads the object back on the same handle.
 *
 *   set_with_handle ADDRESS OID TEXT [WRITE-COMMUNITY]
 *
 * ADDRESS is dotted IPv4 text. */
#include <stdio.h>
#include <string.h>

#include "tarnwick.h"

static const char *describe(int rc) {
    switch (rc) {
    case 0: return "ok";
    case -1: return "no socket, or no answer within the wait";
    case -2: return "request could not be encoded";
    case -3: return "answer could not be decoded";
    case -10: return "answer value longer than the item's buffer";
    case -11: return "answer type differs from the request's";
    case 1: return "tooBig";
    case 2: return "noSuchName";
    case 3: return "badValue";
    case 4: return "readOnly";
    case 5: return "genErr";
    default: return "other error-status";
    }
}

int main(int argc, char **argv) {
    SNMP *handle = NULL;
    OID_VALUE record;
    int rc;

    if (argc < 4) {
        fprintf(stderr, "usage: %s ADDRESS OID TEXT [WRITE-COMMUNITY]\n", argv[0]);
        return 2;
    }
    if (!WinsockStart()) {
        fprintf(stderr, "Windows Sockets did not start\n");
        return 1;
    }
    Init2(argc > 4 ? argv[4] : "private", "public", SNMP_OP_SET, SNMP_PROTOCOL_IP, 0, &handle);
    SetAddress(argv[1], handle);
    SetWaitTime(2, 0, handle);

    memset(&record, 0, sizeof record);
    snprintf(record.oid, sizeof record.oid, "%s", argv[2]);
    record.type = SNMP_TYPE_OCTETS;
    record.length = (int32_t)strlen(argv[3]) > 256 ? 256 : (int32_t)strlen(argv[3]);
    memcpy(record.value, argv[3], (size_t)record.length);
    if (!SetOidMess(&record, 1, handle)) {
        fprintf(stderr, "the record was rejected\n");
        Quit(handle);
        WinsockClose();
        return 1;
    }

    rc = Load(handle);
    printf("set %s: %d (%s)", argv[2], rc, describe(rc));
    if (rc > 0) printf(", error-index %d", GetError_Idx(handle));
    printf("\n");

    if (rc == 0) {
        /* Read it back: a get with a type-5 item accepts any answer kind. */
        OidMessClear(handle);
        SetOperation(SNMP_OP_GET, handle);
        record.type = SNMP_TYPE_NULL;
        record.length = 0;
        SetOidMess(&record, 1, handle);
        rc = Load(handle);
        if (rc == 0 && GetValueEx(0, &record, handle) == 0)
            printf("read back %s: \"%.*s\" (type %d)\n", record.oid, record.length, record.value, record.type);
        else
            printf("read back failed: %d (%s)\n", rc, describe(rc));
    }
    Quit(handle);
    WinsockClose();
    return rc == 0 ? 0 : 1;
}
