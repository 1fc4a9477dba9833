/* Finds the devices of a network segment by one broadcast get of sysName.0
 * and sysObjectID.0, and prints every answer that came back.
 *
 *   discover BROADCAST-ADDRESS [SECONDS] [LOCAL-ADDRESS]
 *
 * With LOCAL-ADDRESS the socket is bound to that interface address first
 * (use it with 255.255.255.255). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarnwick.h"

enum { ITEMS = 2 };

int main(int argc, char **argv) {
    static const char *oids[ITEMS] = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.2.0"};
    static OID_VALUE records[ITEMS];
    static DISCOVERY_VALUE values[ITEMS];
    SNMP *handle = NULL;
    int seconds = argc > 2 ? atoi(argv[2]) : 2;
    int i, n, sent;

    if (argc < 2) {
        fprintf(stderr, "usage: %s BROADCAST-ADDRESS [SECONDS] [LOCAL-ADDRESS]\n", argv[0]);
        return 2;
    }
    if (!WinsockStart()) return 1;
    Init2("private", "public", SNMP_OP_GET, SNMP_PROTOCOL_IP, 0, &handle);
    for (i = 0; i < ITEMS; i++) {
        snprintf(records[i].oid, sizeof records[i].oid, "%s", oids[i]);
        records[i].type = SNMP_TYPE_NULL;
    }
    SetOidMess(records, ITEMS, handle);

    sent = argc > 3 ? BroadCastLoadBind(argv[1], argv[3], seconds, handle)
                    : BroadCastLoad(argv[1], seconds, handle);
    if (!sent) {
        fprintf(stderr, "the broadcast socket could not be set up\n");
        Quit(handle);
        WinsockClose();
        return 1;
    }
    n = GetBroadCastSize(handle);
    printf("%d answer(s) within %d s\n", n, seconds);
    for (i = 0; i < n; i++) {
        int v;
        if (GetBroadCastValue(i, values, ITEMS, handle) != 0) continue;
        printf("%-15s", values[0].address);
        for (v = 0; v < ITEMS; v++) {
            if (values[v].type == SNMP_TYPE_INTEGER || values[v].type == SNMP_TYPE_COUNTER32)
                printf("  %s = %d", values[v].oid, values[v].length);
            else
                printf("  %s = %.*s", values[v].oid, values[v].length, values[v].value);
        }
        printf("\n");
    }
    Quit(handle);
    WinsockClose();
    return 0;
}
